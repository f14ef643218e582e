// The library's trace texts, formatted without the C library's printf for the conversions they
// use; every other form goes to snprintf, so a text is always what snprintf would make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

// One value of a trace, as printf's variable arguments would carry it.
struct tZTtraceArg {
	enum tKind : uint8_t { kInt32, kInt64, kText, kOther };
	tKind kind = kOther;
	uint64_t bits = 0;          // integers: their bits as passed (after promotion)
	const char *text = nullptr; // kText
};

template <typename T> tZTtraceArg ZTtraceArg(T value)
{
	using tValue = std::remove_cv_t<T>;
	if constexpr (std::is_enum_v<tValue>) {
		return ZTtraceArg(static_cast<std::underlying_type_t<tValue>>(value));
	} else if constexpr (std::is_integral_v<tValue>) {
		// Narrower types arrive promoted to int: their 32 bits are the same.
		if constexpr (sizeof(tValue) <= 4)
			return {tZTtraceArg::kInt32, uint64_t(uint32_t(value)), nullptr};
		else
			return {tZTtraceArg::kInt64, uint64_t(value), nullptr};
	} else if constexpr (std::is_same_v<tValue, const char *> || std::is_same_v<tValue, char *>) {
		return {tZTtraceArg::kText, 0, value};
	} else {
		return {};
	}
}

// Formats `format` with `args` into `out` (`capacity` bytes, at least 1) and returns the
// length, for %d %i %u %x %X %s %% with the flags '-' and '0', a width, and l or ll on
// integers, each matched by a value of its size; -1 (nothing promised in `out`) for any other
// form, a null text, a missing value or a text that does not fit.
int ZTtraceFormatArgs(char *out, size_t capacity, const char *format, const tZTtraceArg *args,
                      size_t count);

// What snprintf(out, capacity, "%s", text) makes, and its result.
int ZTtraceCopy(char *out, size_t capacity, const char *text);

// What snprintf(out, capacity, format, args...) makes, and its result.
template <typename... tArgs>
int ZTtraceFormat(char *out, size_t capacity, const char *format, tArgs... args)
{
	if constexpr (sizeof...(tArgs) == 0) {
		return ZTtraceCopy(out, capacity, format);
	} else {
		const tZTtraceArg list[] = {ZTtraceArg(args)...};
		const int length = ZTtraceFormatArgs(out, capacity, format, list, sizeof...(tArgs));
		return length >= 0 ? length : std::snprintf(out, capacity, format, args...);
	}
}
