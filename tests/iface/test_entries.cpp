// Every exported per-board entry: reachable with a good handle, its fixed answer for a NULL or bad
// one.
#include <cstdint>
#include <functional>
#include <vector>

#include "CifaceFixture.h"

namespace
{

// Arguments shared by the entry table below. Its lambdas capture nothing, so whatever they pass
// besides the handle must have static storage. Entries may write here, and the contents carry over
// to the next entry and the next test, so the table tests judge return values and not these
// contents.
tCIU32 u[64];
tCIU64 q[8];
int n;
tCIU8 bytes[256];
tCIU8 *framePtr;
tCIU8 **frameList;
tCItypedData *lists[10];
char *formatName;
char text[1024];
char fieldName[] = "TEST_FIELD";
tCItrigConfig trig[2];
tCIsignalEventData event;
tCIextraFrameInfo xinfo;
tCIdmaInfo dma[4];
tCIsgInfo sg[4];
tCIU64 *phys;
tZTioctl_ZT_SPECIAL_TEST special;
tZTioctl_ZT_SPECIAL_DRVR_IO drvrIO;

// Brings every return type to one comparable 64-bit number. Signedness survives: an unsigned
// 0xFFFFFFFF becomes 4294967295 and not -1, which is why the table writes 0xFFFFFFFFll for
// CiVFGindex but -1 for CiFieldWidth. Pointers go through intptr_t, so a null pointer compares as
// 0.
template <typename T> int64_t value(T v)
{
	if constexpr (std::is_pointer_v<T>)
		return int64_t(reinterpret_cast<intptr_t>(v));
	else
		return int64_t(v);
}

// What a failed handle check gives: the check's code, or the entry's fixed value.
constexpr int64_t kCheck = INT64_MIN;

// With bad left at kCheck, a null handle must give kCIEnullArg and a bad one kCIEbadToken; any
// other value is expected for both. INT64_MIN serves as the mark because no 32-bit code or field
// width can equal it.
struct tEntry {
	const char *name;
	std::function<int64_t(tCIp)> call;
	int64_t bad = kCheck;
	int64_t good = kCheck; // kCheck: anything but a check failure
};

// For entries that return a check code; both expectations keep their defaults. The ## before
// __VA_ARGS__ drops the comma when the handle is the only argument, as in CiAqStop.
#define E(name, ...)                                                                               \
	{                                                                                          \
#name, [](tCIp h) { return value(name(h, ##__VA_ARGS__)); }                        \
	}
// For entries whose failure answer is a fixed value; the two expectations come before the name.
#define EV(bad, good, name, ...)                                                                   \
	{                                                                                          \
#name, [](tCIp h) { return value(name(h, ##__VA_ARGS__)); }, bad, good             \
	}

// One row per entry, run in this order on the same board. CiVFGclose is left out because it would
// end the board before the later rows; the closed-handle test covers it separately. Two rows are
// written out by hand because they pass the handle twice.
const tEntry kEntries[] = {
    EV(0xFFFFFFFFll, 0, CiVFGindex),
    E(CiVFGfileDescriptor, &n),
    E(CiVFGqueryInfo, &u[0], &u[1], &u[2], text, &u[3], &u[4], text + 512, &u[5]),
    E(CiGetOpenCount, &n),
    E(CiVFGqueryState, &u[0]),
    E(CiVFGinitialize, text),
    E(CiVFGapplyCameraFile, text),
    E(CiVFGloadConfig, text),
    E(CiVFGloadCameraFile, text),
    E(CiVFGapplyCurrent, 0),
    E(CiVFGinquire, &lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5], &lists[6]),
    E(CiVFGinquire2, &lists[0], &lists[1], &lists[2], &lists[3], &lists[4], &lists[5], &lists[6],
      &lists[7], &lists[9], &formatName),
    E(CiCamFileInquire, 0, &u[0]),
    E(CiPollClear, 0),
    E(CiTrigInterruptEnable),
    E(CiTrigInterruptDisable),
    E(CiEncInterruptEnable, 0),
    E(CiEncInterruptDisable, 0),
    E(CiGetIntCounts, u),
    E(CiSignalSetup, 0, 255, nullptr),
    E(CiSignalQueueOp, nullptr, 3, nullptr),
    E(CiSignalWait, nullptr, sizeof event, &event, 0),
    E(CiSignalExec, 0, nullptr, 0, nullptr, 0),
    E(CiSignalWaitCancel, nullptr),
    E(CiSignalCleanup, nullptr, 0, nullptr),
    E(CiGPOUTCONset, 0, 0),
    E(CiCCnCONset, 0, 0),
    E(CiGPOUTset, 0, 0),
    E(CiGPOUTget, &u[0]),
    E(CiGPINget, &u[0]),
    E(CiDrvrBuffConfigure, 0, 0, 0, 0, 0),
    E(CiUserBuffConfigure, 0, nullptr, 0, 0, 0, 0, 0),
    E(CiUserBuffConfigureSG, 0, nullptr, 0, 0, 0, 0),
    {"CiUserBuffConfigureSplit",
     [](tCIp h) {
	     // The handle under test fills both handle positions, so a null or bad one is wrong in
	     // each.
	     return value(CiUserBuffConfigureSplit(h, 0, 0, 0, 0, h, 0, 0, 0, 0, 0, nullptr, 0, 0));
     }},
    {"CiUserBuffConfigureEvenOdd",
     [](tCIp h) { return value(CiUserBuffConfigureEvenOdd(h, h, 0, 0, 0, 0, 0, nullptr, 0)); }},
    E(CiBufferInterrogate, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6]),
    E(CiMapFrameBuffers, 0, &u[0], &frameList),
    E(CiUnmapFrameBuffers),
    E(CiTrigConfigure, trig[0], trig[1]),
    E(CiTrigConfigGet, &trig[0], &trig[1], &u[0]),
    E(CiTrigModeSet, 0),
    E(CiTSsequenceGet, 0, &u[0], nullptr, &u[1], &u[2], &u[3], &u[4], &u[5]),
    E(CiTSsequenceSet, 0, 0, nullptr, 0, 0, 0, 0, 0),
    E(CiAqStart, 0),
    E(CiAqStartSIP, 0),
    E(CiAqStartHiFrameRate, 0),
    E(CiAqStop),
    E(CiAqAbort),
    E(CiAqSWtrigEnc, 0, 0),
    E(CiAqSWreset),
    E(CiAqGetStatus, &u[0], &u[1], &u[2]),
    E(CiWaitNextUndeliveredFrame, 0),
    E(CiGetMostRecentFrame, &u[0], &framePtr),
    E(CiGetOldestNotDeliveredFrame, &u[0], &framePtr),
    E(CiResetDelivered, 0),
    E(CiResetHWOVSTEP),
    E(CiGetUndeliveredCount, &u[0]),
    E(CiGetExtraFrameInfo, sizeof xinfo, &xinfo),
    E(CiSetBufferMode, 0),
    E(CiGetBufferMode, &u[0]),
    E(CiGetBufferID, 0, &u[0]),
    E(CiGetBufferStatus, 0, &u[0]),
    E(CiReleaseBuffer, 0),
    E(CiRegGetCount, &u[0]),
    E(CiRegPeek, 5, &u[0]),
    E(CiRegPoke, 5, 0, 0),
    EV(0, kCheck, CiRegName, 5),
    E(CiRegGetFields, 5, u, &u[40]),
    EV(-1, 1, CiFieldNdxFromStr, fieldName),
    EV(-1, 8, CiFieldWidth, 1),
    EV(0, kCheck, CiFieldNameFromNdx, 1),
    E(CiFieldPeek, 1, &u[0]),
    E(CiFieldPoke, 1, 0),
    E(CiCLinit, 0, 0, 0, 0),
    E(CiCLgetBytesAvail, &u[0]),
    E(CiCLreadBytes, 0, &u[0], bytes),
    E(CiCLwriteBytesToFIFO, 0, bytes),
    E(CiCLwriteBytes, 0, bytes),
    E(CiCLgetOutputFIFOstatus, &u[0]),
    E(CiCLinfo, &u[0], &u[1], &u[2], &u[3]),
    E(CiCLloopback, 0),
    E(CiSetDebugCL, nullptr),
    E(CiCLterm),
    E(CiCXPwriteReg, 0, 0, 0),
    E(CiCXPreadReg, 0, 0, &u[0]),
    E(CiCXPwriteData, 0, 0, bytes, 4),
    E(CiCXPreadData, 0, 0, bytes, 4, &u[0]),
    E(CiCXPgetLink, &u[0]),
    E(CiCXPsetLink, 0),
    E(CiCXPgetHostTime, 0, &q[0]),
    E(CiCXPgetLastHeartbeat, 0, 0, nullptr),
    E(CiCXPreadEventPacket, 0, 0, nullptr),
    E(CiCXPparseEventPacket, 0, 0, nullptr, 0, nullptr),
    E(CiLUTcount, &u[0], &u[1]),
    E(CiLUTsize, 0, 0, &u[0], &u[1]),
    E(CiLUTwrite, 0, 0, 0, u),
    E(CiLUTread, 0, 0, 0, u),
    E(CiGetModes, &lists[0]),
    E(CiDriverLog, 0, fieldName),
    E(CiReadHWrev, text),
    E(CiReadSerialNo, text),
    E(CiLoadFirmware, text),
    E(CiGetDiag, nullptr),
    E(CiReadCTABcompressed, 0, u),
    E(CiWriteCTABcompressed, 0, u),
    E(CiDGMAbuffConfigure, 0, nullptr, 0, 0, 0, 0, 0),
    E(CiGPUDbuffConfigure, 0, nullptr, 0, 0, 0, 0, 0),
    EV(0, kCheck, CiGetActiveRegList),
    E(CiGetPhysicalAddr, bytes, &q[0]),
    E(CiGetDMAinfo, &u[0], &q[0], dma, sizeof dma),
    E(CiGetSGinfo, &u[0], &q[0], sg, sizeof sg),
    E(CiGetNodeForPhys, 0x1000, &u[0]),
    E(CiGetNodeForVirt, 0x1000, &u[0]),
    E(CiGetDrvrPhys, &phys, &q[0]),
    E(CiWrrdDPM, 0, 0, 0, u, 0, 0, 0, u),
    E(CiSpecialTest, &special),
    E(CiSpecialDrvrIO, &drvrIO),
    E(CiGPD, 2, &u[0]),
    E(CiSlowHCTAB, 0),
    E(CiReadFirmware, 0, 0, bytes),
};

class Entries : public CifaceTest
{
};

TEST_F(Entries, EveryEntryAnswersItsFixedValueForNullAndBadHandles)
{
	tCIinterface *bad[] = {hBroken, &foreign, &orphan};
	for (const tEntry &e : kEntries) {
		SCOPED_TRACE(e.name);
		// CiRegPeek, for example, gives kCIEnullArg here and kCIEbadToken in the loop below, while
		// CiFieldWidth gives -1 in both places.
		EXPECT_EQ(e.call(nullptr), e.bad == kCheck ? int64_t(kCIEnullArg) : e.bad);
		for (tCIinterface *b : bad)
			EXPECT_EQ(e.call(b), e.bad == kCheck ? int64_t(kCIEbadToken) : e.bad);
	}
}

TEST_F(Entries, EveryEntryReachesTheBoardWithAGoodHandle)
{
	// Without this, a broken fixture handle would show up as a failure of nearly every row.
	ASSERT_EQ(CiVerifyCIP(h), kCIEnoErr);
	for (const tEntry &e : kEntries) {
		SCOPED_TRACE(e.name);
		const int64_t got = e.call(h);
		if (e.good != kCheck) {
			EXPECT_EQ(got, e.good);
		} else if (e.bad == kCheck) {
			// Only the bad-token code is ruled out. Other errors are accepted, kCIEnullArg among
			// them, because several rows pass null arguments on purpose, such as CiGetDiag.
			EXPECT_NE(got, kCIEbadToken);
		} else {
			// No exact answer is fixed, only that it differs from the failure value: CiRegName
			// must not return null.
			EXPECT_NE(got, e.bad);
		}
	}
	// CiGetDrvrPhys allocated this list for the caller. The pointer is reset because it outlives
	// the test and would otherwise dangle.
	if (phys)
		CiFree(phys);
	phys = nullptr;
}

// A closed handle used to be read after its object was freed, and once the memory was reused it
// could pass the guard words and act on another board.
TEST_F(Entries, EveryEntryRefusesAClosedHandleAndTheOtherBoardStillWorks)
{
	// Boards made with new are handed over to their handles: CiVFGclose destroys the object, so
	// nothing here calls delete.
	tCIp closed = (new cIfaceBoard(0))->GetCIP();
	auto *other = new cIfaceBoard(0);
	tCIp live = other->GetCIP();
	ASSERT_EQ(CiVerifyCIP(closed), kCIEnoErr);
	ASSERT_EQ(CiVFGclose(closed), kCIEnoErr);
	// Objects made afterwards get handles of their own, never the closed one.
	std::vector<cIfaceBoard *> later;
	// Eight new boards make it likely that the closed board's memory is in use again, which is
	// when a stale handle could be mistaken for a live one.
	for (int i = 0; i < 8; ++i) {
		later.push_back(new cIfaceBoard(0));
		EXPECT_NE(later.back()->GetCIP(), closed);
	}
	for (const tEntry &e : kEntries) {
		SCOPED_TRACE(e.name);
		EXPECT_EQ(e.call(closed), e.bad == kCheck ? int64_t(kCIEbadToken) : e.bad);
	}
	// The closed handle also has to be refused in second place, behind a live first one.
	EXPECT_EQ(CiUserBuffConfigureEvenOdd(live, closed, 0, 640, 0, 240, 1, bytes, 1), kCIEbadToken);
	EXPECT_EQ(CiSetDebug(closed, 0, nullptr), kCIEbadToken);
	// CiVFGtest reports a closed handle with 0 instead of an error code.
	EXPECT_EQ(CiVFGtest(closed, 0, 0), 0);
	EXPECT_EQ(CiVFGclose(closed), kCIEbadToken);

	tCIU32 value = 0;
	EXPECT_EQ(CiVerifyCIP(live), kCIEnoErr);
	EXPECT_EQ(CiRegPeek(live, 5, &value), kCIEnoErr);
	for (cIfaceBoard *board : later)
		EXPECT_EQ(CiVFGclose(board->GetCIP()), kCIEnoErr);
	EXPECT_EQ(CiVFGclose(live), kCIEnoErr);
	EXPECT_EQ(CiVFGclose(live), kCIEbadToken);
}

TEST_F(Entries, PresetOutputsStayForABadHandleAndNullOutputsAreRefusedUnchecked)
{
	int fd = 7, count = 7;
	tCIU32 state = 7;
	EXPECT_EQ(CiVFGfileDescriptor(nullptr, &fd), kCIEnullArg);
	// The entry writes its failure value before it checks the handle, so the 7 is gone although
	// the call failed; the open count and the state behave alike, with -1 and 9999.
	EXPECT_EQ(fd, -1);
	EXPECT_EQ(CiGetOpenCount(hBroken, &count), kCIEbadToken);
	EXPECT_EQ(count, -1);
	EXPECT_EQ(CiVFGqueryState(nullptr, &state), kCIEnullArg);
	EXPECT_EQ(state, 9999u);
	// Both arguments are wrong here, and the null output wins over the bad handle: it is tested
	// first.
	EXPECT_EQ(CiVFGqueryState(hBroken, nullptr), kCIEnullArg);
	EXPECT_EQ(CiVFGfileDescriptor(h, &fd), kCIEnoErr);
	EXPECT_EQ(fd, good->VFGfileDescriptor());
	EXPECT_GE(fd, 0);
}

TEST_F(Entries, SplitAndEvenOddCheckTheSecondHandleBeforeAnything)
{
	// The first handle is good in both calls, so the code can only come from the second: null
	// gives kCIEnullArg, broken gives kCIEbadToken.
	EXPECT_EQ(
	    CiUserBuffConfigureSplit(h, 0, 640, 0, 480, nullptr, 0, 640, 0, 480, 1, bytes, 1, 0),
	    kCIEnullArg);
	EXPECT_EQ(CiUserBuffConfigureEvenOdd(h, hBroken, 0, 640, 0, 240, 1, bytes, 1),
	          kCIEbadToken);
}

TEST_F(Entries, PollConversionsNeedNoBoard)
{
	EXPECT_EQ(CiPollConfigure(kCIPEintEOF), cZTVFG::PollConfigure(kCIPEintEOF));
	EXPECT_EQ(CiPollResult(1), cZTVFG::PollResult(1));
}

TEST_F(Entries, ConfigROIOfAnUnknownDeviceIndexIsARangeError)
{
	EXPECT_EQ(CiConfigROI(77, 0, 640, 0, 480), kCIErangeErr);
	EXPECT_EQ(CiConfigROI2(77, 0, 640, 0, 480, 0), kCIErangeErr);
}

// A CoaXPress kind (7) built for the test until the family lands.
class LinkWrap : public CifaceTest
{
protected:
	void SetUp() override
	{
		CifaceTest::SetUp();
		// A second board on device 0, next to the fixture's own. The unique_ptr owns it, so tests
		// must not pass hc to CiVFGclose, which would destroy it as well.
		cxp = std::make_unique<cIfaceBoard>(0, 7);
		hc = cxp->GetCIP();
		ASSERT_EQ(CiVerifyCIP(hc), kCIEnoErr);
	}
	void TearDown() override
	{
		cxp.reset();
		CifaceTest::TearDown();
	}
	std::unique_ptr<cIfaceBoard> cxp;
	tCIp hc = nullptr;
};

TEST_F(LinkWrap, AnExplicitLinkSetsTheFlagForTheCallAndPutsItBack)
{
	// before is the flag ahead of the call, seen the flag during the read, and switches the number
	// of changes. Link 0x100 has the low byte 0, so the flag goes from 5 to 1 and back: two
	// switches. Link 0x1FF has the low byte 255, so the read sees the untouched 4 and nothing
	// switches.
	struct tCase {
		tCIU32 link;
		int before;
		tCIRC answer;
		int seen;
		int switches;
	} cases[] = {
	    {0, 0, kCIEnoErr, 1, 2},     {3, 0, kCIEtimeoutErr, 1, 2}, // also when the read fails
	    {0x100, 5, kCIEnoErr, 1, 2}, // only the low byte is the link
	    {255, 0, kCIEnoErr, 0, 0},   // the master link is never wrapped
	    {0x1FF, 4, kCIEnoErr, 4, 0},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.link);
		cxp->mNakedIO = c.before;
		cxp->mNakedSwitches = 0;
		cxp->mReadAnswer = c.answer;
		tCIU32 v = 0;
		EXPECT_EQ(CiCXPreadReg(hc, c.link, 0, &v), c.answer);
		EXPECT_EQ(cxp->mNakedSeenByRead, c.seen);
		EXPECT_EQ(cxp->mNakedSwitches, c.switches);
		// The former value has to return, not simply 0, and also after the timeout case.
		EXPECT_EQ(cxp->mNakedIO, c.before);
	}
}

TEST_F(LinkWrap, SignalEntriesWrapOnTheHandlesLinkAndNotWithoutAHandle)
{
	// A null signal handle carries no link, so the call must answer just as the board's own method
	// does, without touching the flag.
	EXPECT_EQ(CiSignalQueueOp(hc, nullptr, 3, nullptr),
	          cZTVFG::FromHandle(hc)->SignalQueueOp(nullptr, 3, nullptr));
	EXPECT_EQ(cxp->mNakedSwitches, 0);
	EXPECT_EQ(CiSignalCleanup(hc, nullptr, 0, nullptr), kCIEnullArg);
	EXPECT_EQ(cxp->mNakedSwitches, 0);
	tCIsignalHandle s = nullptr;
	ASSERT_EQ(CiSignalSetup(hc, 0, 2, &s), kCIEnoErr);
	// Cleared after the setup, so that only the switches of the calls below count: two for the
	// queue operation, then two more for the cleanup.
	cxp->mNakedSwitches = 0;
	CiSignalQueueOp(hc, s, 3, nullptr);
	EXPECT_EQ(cxp->mNakedSwitches, 2);
	EXPECT_EQ(cxp->mNakedIO, 0);
	EXPECT_EQ(CiSignalCleanup(hc, s, 0, nullptr), kCIEnoErr);
	EXPECT_EQ(cxp->mNakedSwitches, 4);
	// A handle that is no live one of the board is never read: no wrap, a bad token.
	tPrivateSignalHandle made{};
	// A record with a plausible link that the board never issued. Had its link been used, the
	// switch count would rise above 4.
	made.link = 2;
	EXPECT_EQ(CiSignalQueueOp(hc, &made, 3, nullptr), kCIEbadToken);
	// After its cleanup s is stale; it is passed only to be refused.
	EXPECT_EQ(CiSignalCleanup(hc, s, 0, nullptr), kCIEbadToken);
	EXPECT_EQ(cxp->mNakedSwitches, 4);
}

TEST_F(LinkWrap, OtherKindsAreNeverWrapped)
{
	tCIU32 v = 0;
	// Link 0 would be wrapped on the kind 7 board, as the first case of the explicit-link test
	// shows, so only the kind of h makes the difference.
	EXPECT_EQ(CiCXPreadReg(h, 0, 0, &v), kCIEnoErr);
	EXPECT_EQ(good->mNakedSeenByRead, 0);
	EXPECT_EQ(good->mNakedSwitches, 0);
}

} // namespace
