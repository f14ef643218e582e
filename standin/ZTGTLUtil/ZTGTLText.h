// Value texts of the node tree: the forms the tree file and the VALUE_STR field share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ztgtl
{

// Whole-text parses; false for anything else (blanks, trailing characters, overflow).
// Integers: decimal with an optional sign, or 0x hex.
bool parseInteger(std::string_view text, int64_t &value);
// Finite decimal floats only.
bool parseFloat(std::string_view text, double &value);
// "1", "0", "true", "false" in any case.
bool parseBoolean(std::string_view text, bool &value);
// Two hex digits a byte, optionally after 0x; `bytes` gets exactly that many.
bool parseHex(std::string_view text, size_t bytes, std::vector<uint8_t> &value);

// The shortest text that reads back as the same double: plain digits from 1e-6 to 1e16, an
// exponent beyond.
std::string formatFloat(double value);
std::string formatHex(const std::vector<uint8_t> &bytes);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace ztgtl
