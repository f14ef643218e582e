// ztsim cxp: the CoaXPress commands of the tool.
#pragma once

extern const char kCXPUsage[];

// A decimal or 0x number, the whole text.
bool toNumber(const char *text, long long &out);

// "ztsim: WHAT: " and why `e` failed, on stderr; 1 for a failure, 0 for e == 0.
int report(int e, const char *what);

// Runs "cxp ..." from argv[i] on; 0 done, 1 failed (said on stderr), 2 a usage error.
int cxpCommand(int argc, char **argv, int i);
