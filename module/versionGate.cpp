// The import gate, kept free of the interpreter so that it can be tested on its own.
#include "module/versionGate.h"

namespace ZTpy
{

std::string versionMismatch(std::string_view built, std::string_view running)
{
	const bool same = running.substr(0, built.size()) == built;
	const bool longer = running.size() > built.size() && running[built.size()] >= '0' &&
	                    running[built.size()] <= '9';
	if (same && !longer)
		return {};
	return "Python version mismatch: module was compiled for Python " + std::string(built) +
	       ", but the interpreter version is incompatible: " + std::string(running) + ".";
}

} // namespace ZTpy
