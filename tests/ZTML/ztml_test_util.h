// Small helpers shared by the camera-file tests: printing documents and reading latest errors.
#ifndef ZTML_TEST_UTIL_H
#define ZTML_TEST_UTIL_H

#include <string>

#include "ZTML/ZTML_CamFile.h"
#include "ZTML_C_Interface.h"

namespace ztml_test {

// The document as the camera file prints it into a buffer.
inline std::string Printed(const ZTML::CamFile& cam)
{
	size_t len = 0;
	cam.write(nullptr, len);
	std::string out(len, '\0');
	cam.write(out.data(), len);
	out.resize(len ? len - 1 : 0);
	return out;
}

inline std::string Printed(ZTMLCam cam)
{
	size_t len = 0;
	ZTMLCamWriteData(cam, nullptr, &len);
	std::string out(len, '\0');
	ZTMLCamWriteData(cam, out.data(), &len);
	out.resize(len ? len - 1 : 0);
	return out;
}

inline ZTMLErr LatestCode(ZTMLH h, size_t depth = 0)
{
	ZTMLErr code = ZTMLErr_ErrorCodeCount;
	ZTMLHLatestError(h, depth, &code, nullptr, nullptr);
	return code;
}

inline std::string ValueText(ZTMLProp p)
{
	char buf[256] = {};
	size_t len = sizeof buf;
	return ZTMLPropGetStr(p, buf, &len) == ZTMLErr_NoError ? std::string(buf) : std::string("<error>");
}

inline std::string NameOf(ZTMLProp p)
{
	char buf[256] = {};
	size_t len = sizeof buf;
	ZTMLPropName(p, buf, &len);
	return buf;
}

// The comment of an error without its "(file, function, line)" part.
inline std::string CommentText(const ZTML::Error& e)
{
	std::string c = e.comment();
	const size_t open = c.rfind(" (");
	return open == std::string::npos ? c : c.substr(0, open);
}

} // namespace ztml_test

#endif
