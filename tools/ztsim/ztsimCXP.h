// ztsim cxp: the CoaXPress commands of the tool.
#pragma once

extern const char kCXPUsage[];

// A decimal or 0x number, the whole text.
bool toNumber(const char *text, long long &out);

// Runs "cxp ..." from argv[i] on; 0 done, 1 failed, 2 a usage error.
int cxpCommand(int argc, char **argv, int i);
