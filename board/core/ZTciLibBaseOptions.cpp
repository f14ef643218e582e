// The board object's options read from the environment, with their verbose traces.
#include "board/core/ZTciLibBase.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Reads an integer like a C literal (decimal, 0x hexadecimal, leading-0 octal, optional sign,
// trailing text ignored); false when no number starts the text.
bool parseInteger(const char *text, int32_t &value)
{
	char *end = nullptr;
	errno = 0;
	// Base 0 picks the notation from the prefix: "0x10" gives 16 and "010" gives 8. The wide
	// result is then clamped, so "4294967295" becomes 2147483647 instead of wrapping to -1.
	long long parsed = std::strtoll(text, &end, 0);
	if (end == text)
		return false;
	if (parsed > INT_MAX)
		parsed = INT_MAX;
	if (parsed < INT_MIN)
		parsed = INT_MIN;
	value = int32_t(parsed);
	return true;
}

} // namespace

void cZTVFG::SetIntOption(int n, int32_t value, const char *variable)
{
	mIntOpt[n] = value;
	if (DebugBit(kZTdebugVerbose))
		Report(kZTlogDebug, kZTtitleVerbose, "ZTO_SETn(%d/%s)(VERB): is %d", n, variable, value);
}

// A fallback of -1 means no default, and the option then keeps the value it had. Text that does
// not start with a number counts as unset, while a -1 written in the environment is stored like
// any other value.
void cZTVFG::ReadIntOption(int n, const char *variable, int32_t fallback)
{
	mLastKey = variable;
	mLastEnv = std::getenv(variable);
	int32_t value = 0;
	if (mLastEnv && parseInteger(mLastEnv, value))
		SetIntOption(n, value, variable);
	else if (fallback != -1)
		SetIntOption(n, fallback, variable);
}

void cZTVFG::ReadStrOption(int n, const char *variable)
{
	mLastKey = variable;
	mLastEnv = std::getenv(variable);
	if (!mLastEnv)
		return;
	size_t length = std::strlen(mLastEnv);
	// Malloc takes an unsigned size, so the length is checked first to keep length + 1 from
	// wrapping to 0.
	char *copy = length < UINT_MAX ? static_cast<char *>(Malloc(unsigned(length + 1))) : nullptr;
	if (!copy)
		return;
	std::memcpy(copy, mLastEnv, length + 1);
	// The old string is freed after its replacement exists, so a failed allocation leaves the
	// option unchanged.
	Free(mStrOpt[n]);
	mStrOpt[n] = copy;
	if (DebugBit(kZTdebugVerbose))
		Report(kZTlogDebug, kZTtitleVerbose, "ZTO_SETns(%d,%s)(VERB): now '%s'", n, variable, copy);
}

void cZTVFG::ReadOptions()
{
	ReadIntOption(kZTioCustomUser, "ZENTREL_CUSTOM_USER_FLAGS", -1);
	ReadIntOption(kZTioFormatPPC, "ZENTREL_FORMAT_PPC", -1);
	ReadIntOption(kZTioIoctlDelay, "ZENTREL_PER_IOCTL_DELAY", -1);
	ReadIntOption(kZTioFWnoValidate, "ZENTREL_FW_NO_VALIDATE", -1);
	ReadIntOption(kZTioAllowTCXP, "ZENTREL_ALLOW_TCXP", -1);
	ReadIntOption(kZTioDebug, "ZENTREL_DEBUG_PRIVATE", -1);
	ReadIntOption(kZTioDecimate, "ZENTREL_OVERRIDE_FORMAT", -1);
	ReadIntOption(kZTioShowSASD, "ZENTREL_SHOW_SASD", -1);
	ReadIntOption(kZTioCXPretry, "ZENTREL_CXP_RETRY", 0);
	ReadIntOption(kZTioCXPioDelay, "ZENTREL_CXP_IO_DELAY", 0);
	ReadStrOption(kZTsoInstallDirs, "ZENTREL_INSTALL_DIRS");
	ReadStrOption(kZTsoOverrideCamFN, "ZENTREL_OVERRIDE_CAMFN");
	ReadStrOption(kZTsoLieSynthetic, "ZENTREL_LIE_SYNTHETIC");
	ReadStrOption(kZTsoCLlog, "ZENTREL_FORCE_CL_LOG");
	// Replaces the pointer getenv() returned, which later changes to the environment could
	// invalidate.
	mLastEnv = " - no env -";
	mLastKey = " - no key -";
	SetIntOption(kZTioDecimateGuard, 0, mLastKey);
}
