// ztsim cxp: the CoaXPress commands of the tool.
#pragma once

extern const char kCXPUsage[];

// A decimal or 0x number, the whole text.
bool toNumber(const char *text, long long &out);

// Whether `value`, the WHAT of COMMAND, lies from `low` to `high`; else says so, on stderr. Every
// number goes through it before it is narrowed, so that none wraps round to another one.
bool within(const char *command, const char *what, long long value, long long low,
            long long high);
// The ranges of the commands' numbers: a node, a count of frames, a 32-bit register value.
inline constexpr long long kMaxNode = 0xFFFFFFFFLL, kMaxCount = 0xFFFFFFFFLL;
inline constexpr long long kLeastWord = -0x80000000LL, kMostWord = 0xFFFFFFFFLL;

// Whether `wanted` is one of the names `name` lists from index 0 until it answers NULL.
bool knownName(const char *(*name)(unsigned), const char *wanted);

// Whether a fault's COUNT is -1, 0 or a count that fits an int; else says so as WHAT, on stderr.
bool faultCount(long long count, const char *what);

// "ztsim: WHAT: " and why `e` failed, on stderr; 1 for a failure, 0 for e == 0.
int report(int e, const char *what);

// Runs "cxp ..." from argv[i] on; 0 done, 1 failed (said on stderr), 2 a usage error.
int cxpCommand(int argc, char **argv, int i);
