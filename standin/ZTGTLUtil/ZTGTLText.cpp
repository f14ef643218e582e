// Value texts of the node tree.
#include "ZTGTLText.h"

#include <charconv>
#include <cmath>

namespace ztgtl
{

// The digits are read as an unsigned magnitude and the sign is applied last, so the full int64_t
// range can be reached. `value` is written only on success, so a caller's default survives a
// refused text.
bool parseInteger(std::string_view text, int64_t &value)
{
	bool negative = false;
	std::string_view digits = text;
	if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
		negative = digits[0] == '-';
		digits.remove_prefix(1);
	}
	int base = 10;
	// A bare "0x" stays decimal: the parse then stops at the x and the text is refused.
	if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
		base = 16;
		digits.remove_prefix(2);
	}
	// A sign belongs to the whole text, not to the digits after it.
	if (digits.empty() || digits[0] == '-' || digits[0] == '+')
		return false;
	uint64_t magnitude = 0;
	const char *end = digits.data() + digits.size();
	auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude, base);
	if (ec != std::errc() || ptr != end)
		return false;
	if (negative) {
		// The negative side reaches one further: a magnitude of 9223372036854775808 is INT64_MIN
		// here but refused without the minus. Subtracting in unsigned arithmetic avoids the signed
		// overflow of negating it.
		if (magnitude > uint64_t(INT64_MAX) + 1)
			return false;
		value = int64_t(0 - magnitude);
	} else {
		if (magnitude > uint64_t(INT64_MAX))
			return false;
		value = int64_t(magnitude);
	}
	return true;
}

bool parseFloat(std::string_view text, double &value)
{
	if (text.empty() || text[0] == '+')
		return false;
	const char *end = text.data() + text.size();
	auto [ptr, ec] = std::from_chars(text.data(), end, value);
	// from_chars also accepts "inf" and "nan", hence the isfinite test. Unlike parseInteger,
	// `value` may already be overwritten when this returns false.
	return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool parseBoolean(std::string_view text, bool &value)
{
	if (text == "1" || equalsIgnoringCase(text, "true")) {
		value = true;
		return true;
	}
	if (text == "0" || equalsIgnoringCase(text, "false")) {
		value = false;
		return true;
	}
	return false;
}

bool parseHex(std::string_view text, size_t bytes, std::vector<uint8_t> &value)
{
	if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
		text.remove_prefix(2);
	if (text.size() != 2 * bytes)
		return false;
	// Decoded apart from `value`, which keeps its old bytes if a later pair is bad.
	std::vector<uint8_t> out(bytes);
	for (size_t i = 0; i < bytes; ++i) {
		const char *first = text.data() + 2 * i;
		auto [ptr, ec] = std::from_chars(first, first + 2, out[i], 16);
		// Both characters must be consumed: "1g" parses as 1 but stops early.
		if (ec != std::errc() || ptr != first + 2)
			return false;
	}
	value = std::move(out);
	return true;
}

std::string formatFloat(double value)
{
	// Plain digits where a camera's values live ("1000000", not "1e+06"), exponents beyond.
	const double magnitude = std::fabs(value);
	// Zero is named separately, since it lies below 1e-6 and would otherwise print as "0e+00".
	const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16);
	char text[64];
	auto [ptr, ec] =
	    std::to_chars(text, text + sizeof text, value,
	                  plain ? std::chars_format::fixed : std::chars_format::scientific);
	return ec == std::errc() ? std::string(text, ptr) : std::string();
}

std::string formatHex(const std::vector<uint8_t> &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	text.reserve(2 * bytes.size());
	for (uint8_t b : bytes) {
		// High nibble first, as parseHex reads it: 0x5A becomes "5a".
		text.push_back(digits[b >> 4]);
		text.push_back(digits[b & 15]);
	}
	return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); ++i) {
		char x = a[i], y = b[i];
		// Only ASCII letters are folded, whatever the locale; other bytes must match exactly.
		if (x >= 'A' && x <= 'Z')
			x = char(x - 'A' + 'a');
		if (y >= 'A' && y <= 'Z')
			y = char(y - 'A' + 'a');
		if (x != y)
			return false;
	}
	return true;
}

} // namespace ztgtl
