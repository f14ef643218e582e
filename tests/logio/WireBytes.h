// Helpers for tests of the log wire form: building token streams and splitting packed bytes.
#pragma once

#include "logio/ZTLogIOMessageClass.h"

#include <string>
#include <vector>

using Bytes = ZTLogIOMessageClass::ByteArray;

// The bytes of s, without a NUL.
inline Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Each token followed by one NUL, the way the sender writes them.
inline Bytes tokens(const std::vector<std::string> &list)
{
	Bytes out;
	for (const std::string &t : list) {
		out.insert(out.end(), t.begin(), t.end());
		out.push_back(0);
	}
	return out;
}

// The NUL-ended tokens of packed bytes, in order; a tail without NUL is ignored.
inline std::vector<std::string> splitTokens(const Bytes &bytes)
{
	std::vector<std::string> out;
	std::string cur;
	for (uint8_t b : bytes) {
		if (b == 0) {
			out.push_back(cur);
			cur.clear();
		} else {
			cur += char(b);
		}
	}
	return out;
}
