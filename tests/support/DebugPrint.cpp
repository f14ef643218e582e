// A debug callback for tests that keeps what it prints.
#include "support/DebugPrint.h"

#include <cstdarg>
#include <cstdio>

std::vector<std::string> gPrinted;

int ZTtestPrint(const char *format, ...)
{
	char text[1024];
	va_list args;
	va_start(args, format);
	std::vsnprintf(text, sizeof text, format, args);
	va_end(args);
	gPrinted.emplace_back(text);
	return 0;
}
