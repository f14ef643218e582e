// The base board object cZTVFG: device node, driver requests, options and library services.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "ZTciTypes.h"

class cZTVFG {
public:
	// Library services; they need no board object.
	static int StrIcmp(const char *a, const char *b);  // 0 when equal ignoring case, else 1
	static const char *StrIstr(const char *text, const char *pattern);
	static int StrIbegin(const char *text, const char *prefix);
	static double GetTOD();
	static void DoDelay(unsigned microseconds);  // at most 10.999999 s
	static uint16_t CRCcompute(const unsigned char *data, unsigned length, uint16_t start);
	static const std::array<uint16_t, 256> CRC_Table;  // reflected, polynomial 0x8408
	static void *Malloc(unsigned size);
	static void Free(void *p);
	static int64_t Outstanding() { return sNoutstanding; }

	// The library log file: the first path opened serves every later user.
	static void LogInit(const char *path, const char *prefix, const char *suffix);
	static int LogDisplay(const char *format, ...) __attribute__((format(printf, 1, 2)));
	static int LogTerm();

	// Text of a status; codes outside the table share one buffer per thread.
	static const char *ErrStr(int code);

private:
	static int64_t sNoutstanding;
	static FILE *sFP;
	static char sFN[4096];
	static char sPrefix[1024];
	static char sSuffix[1024];
	static int32_t sInitCount;
};
