// Private pieces of the board core: the log client entry, diagnostic types and titles, option indices.
#pragma once

#include <cstdint>

#include "ZTLogClientApi.h"

// Where the board objects push their diagnostics; tests may redirect it (nullptr restores).
using tZTlogPushFn = int (*)(unsigned type, unsigned source, const char *title, const char *text);
tZTlogPushFn ZTlogPush();
void ZTsetLogPush(tZTlogPushFn fn);

// Message types and the source of the board library.
constexpr unsigned kZTlogDebug = 1;
constexpr unsigned kZTlogNotification = 2;
constexpr unsigned kZTlogWarning = 4;
constexpr unsigned kZTlogError = 8;
constexpr unsigned kZTlogFatal = 16;
constexpr unsigned kZTsourceUser = 1;

constexpr char kZTtitleLDB[] = "LDB Message";
constexpr char kZTtitleError[] = "ELDB Error";
constexpr char kZTtitleWarning[] = "WLDB Warning";
constexpr char kZTtitleDIOC[] = "DIOC_LDB Message";
constexpr char kZTtitleVerbose[] = "VERB_LDB Message";
constexpr char kZTtitlePoll[] = "POLL_LDB Message";

// Bits of the library debug option.
constexpr int32_t kZTdebugFields = 0x01;
constexpr int32_t kZTdebugRequests = 0x02;
constexpr int32_t kZTdebugPoll = 0x04;
constexpr int32_t kZTdebugParser = 0x08;
constexpr int32_t kZTdebugVerbose = 0x10;

// Integer option indices with a name of their own.
enum tZTintOption : int {
	kZTioCXP = 0,
	kZTioGen2 = 1,
	kZTioDMAgen = 2,
	kZTioDecimate = 3,
	kZTioDecimateGuard = 4,
	kZTioCXPmaster = 5,
	kZTioDrvrIOflags = 6,
	kZTioCustomUser = 10,
	kZTioFormatPPC = 11,
	kZTioIoctlDelay = 12,
	kZTioCXPretry = 14,
	kZTioCXPioDelay = 15,
	kZTioFWnoValidate = 16,
	kZTioAllowTCXP = 17,
	kZTioDebug = 18,
	kZTioShowSASD = 19,
	kZTintOptions = 20,
};

enum tZTstrOption : int {
	kZTsoInstallDirs = 0,
	kZTsoOverrideCamFN = 1,
	kZTsoLieSynthetic = 2,
	kZTsoLibLog = 4,
	kZTsoCLlog = 5,
	kZTstrOptions = 6,
};
