// What the test controls set, as the entries ask it: failure rules, block shapes, the trace.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "ZTGTLFields.h"
#include "ZTGTLUtilTest.h"

namespace ztgtl
{

// All of these expect the library lock held.

// True when a failure rule takes this call of `entry` (the call then counts against it).
// Entries without a field selector pass ZTGTEST_ANY_FIELD.
bool injectedFailure(std::string_view entry, uint32_t field);
tBlockShape blockShape(uint32_t field);
// True, with the code, when ZTGTestNodeType gives the node of that name another type code.
bool typeOverride(std::string_view node, uint32_t &code);
// Numbers the record and keeps it.
void traceCall(tZTGTestCall &call);

// Copies a text into a fixed record room, cut to fit, always NUL-terminated.
template <size_t N> void copyText(char (&room)[N], std::string_view text)
{
	const size_t n = text.size() < N - 1 ? text.size() : N - 1;
	std::memcpy(room, text.data(), n);
	room[n] = '\0';
}

} // namespace ztgtl
