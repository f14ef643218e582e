// The import gate: does the running interpreter match the Python version the module was built for?
#pragma once

#include <string>
#include <string_view>

namespace ZTpy
{

// Empty when `running` (the interpreter's whole version string, as Py_GetVersion gives it)
// begins with `built` ("3.12") and no further digit follows, so that 3.120 does not pass for
// 3.12; otherwise the import error's text.
std::string versionMismatch(std::string_view built, std::string_view running);

} // namespace ZTpy
