// The trace formatter's own conversions.
#include "board/core/ZTtraceFormat.h"

#include <cstring>

namespace
{

// Appends to a buffer that must not fill: a text that would not fit is left to snprintf.
class cTraceText
{
public:
	// One byte is set aside for the terminator, so capacity must be at least 1; a capacity of 0
	// would wrap to a huge room.
	cTraceText(char *out, size_t capacity) : mOut(out), mRoom(capacity - 1) {}
	bool put(const char *bytes, size_t n)
	{
		// mLength never passes mRoom, so the subtraction can't wrap, as adding n to mLength could.
		if (n > mRoom - mLength)
			return false;
		std::memcpy(mOut + mLength, bytes, n);
		mLength += n;
		return true;
	}
	bool fill(char c, size_t n)
	{
		if (n > mRoom - mLength)
			return false;
		std::memset(mOut + mLength, c, n);
		mLength += n;
		return true;
	}
	int end()
	{
		mOut[mLength] = '\0';
		return int(mLength);
	}

private:
	char *mOut;
	size_t mRoom, mLength = 0;
};

// The digits of `value` in `base`, written backwards from `end`; returns their start.
char *digits(uint64_t value, unsigned base, bool upper, char *end)
{
	const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
	// The body runs once even for 0, which therefore gives "0" and not an empty text.
	do {
		*--end = set[value % base];
		value /= base;
	} while (value);
	return end;
}

} // namespace

int ZTtraceCopy(char *out, size_t capacity, const char *text)
{
	const size_t length = std::strlen(text);
	if (capacity) {
		const size_t n = length < capacity ? length : capacity - 1;
		std::memcpy(out, text, n);
		out[n] = '\0';
	}
	// The full length is returned also when the text was cut: "abcdef" into 4 bytes leaves "abc"
	// and returns 6.
	return int(length);
}

int ZTtraceFormatArgs(char *out, size_t capacity, const char *format, const tZTtraceArg *args,
                      size_t count)
{
	if (!out || !capacity || !format)
		return -1;
	cTraceText text(out, capacity);
	size_t next = 0;
	for (const char *p = format; *p;) {
		const char *plain = std::strchr(p, '%');
		const size_t run = plain ? size_t(plain - p) : std::strlen(p);
		if (!text.put(p, run))
			return -1;
		p += run;
		if (!*p)
			break;
		++p; // past '%'
		if (*p == '%') {
			if (!text.put("%", 1))
				return -1;
			++p;
			continue;
		}
		bool left = false, zero = false;
		for (;; ++p) {
			if (*p == '-')
				left = true;
			else if (*p == '0')
				zero = true;
			else
				break;
		}
		size_t width = 0;
		// Giving up above 4096 also keeps a long run of digits from overflowing width.
		for (; *p >= '0' && *p <= '9'; ++p)
			if ((width = width * 10 + size_t(*p - '0')) > 4096)
				return -1;
		int longs = 0;
		for (; *p == 'l'; ++p)
			++longs;
		const char conversion = *p;
		// Catches a format that ends inside a conversion, before p steps over its terminator.
		if (!conversion || longs > 2 || next >= count)
			return -1;
		++p;
		const tZTtraceArg &arg = args[next++];
		// The longest number, 64 bits in decimal, has 20 digits; the sign is put separately and no
		// terminator is stored.
		char number[24];
		const char *body = nullptr;
		size_t length = 0;
		bool negative = false;
		if (conversion == 's') {
			if (longs || zero || arg.kind != tZTtraceArg::kText || !arg.text)
				return -1;
			body = arg.text;
			length = std::strlen(body);
		} else {
			const tZTtraceArg::tKind kind = longs ? tZTtraceArg::kInt64 : tZTtraceArg::kInt32;
			if (arg.kind != kind)
				return -1;
			uint64_t value = arg.bits;
			switch (conversion) {
			case 'd':
			case 'i': {
				// A 32-bit value is cut to 32 bits and sign-extended: bits 0xFFFFFFFF become -1,
				// not 4294967295.
				const int64_t signedValue =
				    kind == tZTtraceArg::kInt32 ? int64_t(int32_t(uint32_t(value))) : int64_t(value);
				negative = signedValue < 0;
				// Negated as unsigned, because the lowest int64_t has no positive counterpart.
				value = negative ? 0 - uint64_t(signedValue) : uint64_t(signedValue);
				body = digits(value, 10, false, number + sizeof number);
				break;
			}
			case 'u':
				body = digits(value, 10, false, number + sizeof number);
				break;
			case 'x':
			case 'X':
				body = digits(value, 16, conversion == 'X', number + sizeof number);
				break;
			default:
				return -1;
			}
			length = size_t(number + sizeof number - body);
		}
		const size_t used = length + (negative ? 1 : 0);
		const size_t pad = width > used ? width - used : 0;
		bool fits = true;
		// '-' wins over '0', as in printf. For -5 in width 4 the three branches give "-5  ",
		// "-005" and "  -5": only zeros go between sign and digits.
		if (left) {
			fits = (!negative || text.put("-", 1)) && text.put(body, length) && text.fill(' ', pad);
		} else if (zero && conversion != 's') {
			fits = (!negative || text.put("-", 1)) && text.fill('0', pad) && text.put(body, length);
		} else {
			fits = text.fill(' ', pad) && (!negative || text.put("-", 1)) && text.put(body, length);
		}
		if (!fits)
			return -1;
	}
	return text.end();
}
