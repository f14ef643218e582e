// Names, values and texts of the status codes.
#include "board/core/ZTciLibBase.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Pins the status codes to fixed numbers and texts, so that a renumbered code or a changed message
// fails here. A table holds each code with its expected value, name and text, and one test walks
// it through cZTVFG::ErrStr. The other tests cover what lies beyond the table: errno values,
// unknown codes, and the buffer in which a later text replaces an earlier one.
struct tCodeRow {
	int code;
	int value;
	const char *name;
	const char *text;
};
// Uses the name twice, as the library's constant and as a string for the trace, while the value is
// written out by hand. Comparing the two numbers is thus a real check.
#define ZT_ROW(name, value, text) {name, value, #name, text}

// The values rise by one from row to row, so a new code goes at the end and existing ones keep
// their numbers.
const tCodeRow kCodes[] = {
	ZT_ROW(kCIEnoAccessibleVideo, -30000, "no access to Zentrel /dev/video<n>"),
	ZT_ROW(kCIErangeErr, -29999, "parameter out of range"),
	ZT_ROW(kCIEmemoryErr, -29998, "could not allocate memory"),
	ZT_ROW(kCIEbadToken, -29997, "invalid tCIp"),
	ZT_ROW(kCIEnullArg, -29996, "unexpected NULL argument"),
	ZT_ROW(kCIEinvalidArg, -29995, "arg not valid for frame grabber"),
	ZT_ROW(kCIEnotInitialized, -29994, "camera not initialized"),
	ZT_ROW(kCIEnotConfigured, -29993, "DMA, poll, mmap, etc. not configured"),
	ZT_ROW(kCIEexclusiveFail, -29992, "board not or already open w/exclusive write"),
	ZT_ROW(kCIEexclusiveAlready, -29991, "board already open w/write access"),
	ZT_ROW(kCIEuserDMAnoWrite, -29990, "no write access to DMA buffers"),
	ZT_ROW(kCIEnoWrPermission, -29989, "do not have write permission"),
	ZT_ROW(kCIEfileError, -29988, "error opening/reading file"),
	ZT_ROW(kCIEfailureErr, -29987, "could not flash, mmap(), etc."),
	ZT_ROW(kCIEbadFileFormat, -29986, "bad file format"),
	ZT_ROW(kCIEbadCRC, -29985, "file has bad CRC"),
	ZT_ROW(kCIEparseErr, -29984, "error parsing file"),
	ZT_ROW(kCIEfileNotFound, -29983, "could not find file"),
	ZT_ROW(kCIEnoEnvVar, -29982, "no ZENTREL_INSTALL_DIRS in environment"),
	ZT_ROW(kCIEversionErr, -29981, "driver/library version mismatch"),
	ZT_ROW(kCIEbadInstallErr, -29980, "invalid install directory tree"),
	ZT_ROW(kCIEnotSupported, -29979, "operation not supported on hardware"),
	ZT_ROW(kCIEinvalidStateErr, -29978, "operation invalid in this state"),
	ZT_ROW(kCIEnoDataErr, -29977, "no such data"),
	ZT_ROW(kCIEdmaOverrunErr, -29976, "possible DMA into undelivered frame"),
	ZT_ROW(kCIEdataErr, -29975, "HW and OVSTEP detected"),
	ZT_ROW(kCIEdmaErr, -29974, "DMA aborted and did not terminate"),
	ZT_ROW(kCIEuserDMAerr, -29973, "user-allocated DMA buffer gone"),
	ZT_ROW(kCIEnoNewData, -29972, "no undelivered data"),
	ZT_ROW(kCIEbufferUnderrunErr, -29971, "not enough released buffers"),
	ZT_ROW(kCIEinfoAgedOut, -29970, "bufferID not on history list"),
	ZT_ROW(kCIEwrongMode, -29969, "consume buffers not configured"),
	ZT_ROW(kCIEbadID, -29968, "invalid bufferID or frameID"),
	ZT_ROW(kCIEtimeoutErr, -29967, "timeout expired error"),
	ZT_ROW(kCIEaqAbortedErr, -29966, "acquisition was aborted"),
	ZT_ROW(kCIEresourceBusy, -29965, "resource in use"),
	ZT_ROW(kCIEnotOpen, -29964, "resource not initialized"),
	ZT_ROW(kCIEnotMaster, -29963, "only master VFG can do this"),
	ZT_ROW(kCIEnotCompatibleWithMaster, -29962, "incompatible master VFG setting"),
	ZT_ROW(kCIEdeviceRevisionErr, -29961, "device revision unsupported by this board"),
	ZT_ROW(kCIEdataHWerr, -29960, "HW error detected"),
	ZT_ROW(kCIEdataOVSTEPerr, -29959, "OVSTEP error detected"),
	ZT_ROW(kCIEplatformFail, -29958, "platform error (no DirectGMA/GPUDirect support)"),
	ZT_ROW(kCIEcfgNotLoaded, -29957, "no config data in driver store"),
	ZT_ROW(kCIEcfgNotApplied, -29956, "no init or config not applied"),
	ZT_ROW(kCIEcanceledErr, -29955, "operation canceled"),
	ZT_ROW(kCIEnotImplemented, -29954, "function not available"),
};
#undef ZT_ROW

TEST(ErrorCodes, EveryCodeHasItsValueAndText)
{
	// From -30000 to -29954 there are 47 codes; a row lost from the table would otherwise go
	// unnoticed.
	ASSERT_EQ(std::size(kCodes), 47u);
	for (const tCodeRow &row : kCodes) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(row.code, row.value);
		EXPECT_STREQ(cZTVFG::ErrStr(row.code), row.text);
	}
	EXPECT_EQ(kCIEfirstEC, -30000);
	// One past the last real code, -29954, so it marks the end and has no text of its own.
	EXPECT_EQ(kCIEerrCodeLast, -29953);
	EXPECT_STREQ(cZTVFG::ErrStr(kCIEnoErr), "no error");
}

TEST(ErrorCodes, PositiveErrnoGivesTheSystemText)
{
	// Compared with strerror itself, so the test does not depend on the platform's wording.
	EXPECT_STREQ(cZTVFG::ErrStr(ENOENT), std::strerror(ENOENT));
	EXPECT_STREQ(cZTVFG::ErrStr(EBUSY), std::strerror(EBUSY));
}

TEST(ErrorCodes, CodesOutsideTheTableAreNamedUnknown)
{
	// Just past each end of the table: no table entry may be read for them.
	EXPECT_STREQ(cZTVFG::ErrStr(kCIEerrCodeLast), "-29953 is unknown err code");
	EXPECT_STREQ(cZTVFG::ErrStr(-30001), "-30001 is unknown err code");
	// A positive number that is no errno value gets the same form of text as an unknown negative
	// code.
	EXPECT_STREQ(cZTVFG::ErrStr(100000), "100000 is unknown err code");
}

TEST(ErrorCodes, TheBufferHoldsOnlyTheLatestText)
{
	const char *first = cZTVFG::ErrStr(ENOENT);
	// The copy is needed because the next call writes over the memory that first points to.
	std::string kept = first;
	const char *second = cZTVFG::ErrStr(EPERM);
	// Compares addresses, not texts: both calls return the same buffer.
	EXPECT_EQ(first, second);
	EXPECT_NE(kept, second);
}

} // namespace
