// A debug callback for tests: every text it is given, formatted, in the order it came.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> gPrinted;
int ZTtestPrint(const char *format, ...);
