// The request layer: ZTioctl, status refresh, driver state, debug level, driver log, node probe.
#include "ZTboardFixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/ZTclock.h"

namespace {

using DriverRequests = BoardCore;

// The fake device fails one request with a chosen errno, and ZTioctl turns it into its result:
// ENOMEM and EPERM become library codes, while EBUSY and EIO come back unchanged. A busy
// ZT_DESC_GET stays silent, but the same errno on ZT_CLEAR_EVENTS is logged.
TEST_F(DriverRequests, FailuresMapTheirErrno)
{
	cTestVFG board(1, 0);
	const int fd = board.VFGfileDescriptor();
	struct {
		uint32_t code;
		int error;
		tCIRC result;
		std::string text;  // empty: no message
	} const cases[] = {
		{ZT_DESC_GET, EBUSY, 16, ""},
		{ZT_CLEAR_EVENTS, EBUSY, 16,
			"0x400456E3 (ZT_CLEAR_EVENTS) failed 'Device or resource busy'/'Device or resource busy'"},
		{ZT_SET_MODE, ENOMEM, kCIEmemoryErr, "0x400456E8 (ZT_SET_MODE) failed 'Cannot allocate memory'/'could not allocate memory'"},
		{ZT_DESC_SET, EPERM, kCIEnoWrPermission,
			"0x401856E1 (ZT_DESC_SET) failed 'Operation not permitted'/'do not have write permission'"},
		{ZT_REGISTER_READ, EIO, EIO, "0xC00856D7 (ZT_REGISTER_READ) of CON0 failed 'Input/output error'/'Input/output error'"},
		{ZT_EOF_POLLING, EIO, EIO, "0x400856DC (rr 0xC00856D7) failed 'Input/output error'/'Input/output error'"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.code);
		// Assigning the whole map drops the failure of the row before, so exactly one request code
		// fails in each row.
		dev->failWith = {{c.code, c.error}};
		gLog.clear();
		// Zeroed because a register request reads its register number from here, which is why the
		// expected text says CON0. The 64 bytes leave room for the larger records, such as the 24
		// bytes encoded in 0x401856E1.
		uint64_t record[8] = {};
		EXPECT_EQ(board.ZTioctl(int(c.code), record), c.result);
		if (c.text.empty()) {
			EXPECT_TRUE(gLog.empty());
		} else {
			ASSERT_EQ(gLog.size(), 1u);
			EXPECT_EQ(gLog[0].text, "cZTVFG::ZTioctl: " + std::to_string(fd) + " " + c.text);
			EXPECT_EQ(gLog[0].title, "LDB Message");
		}
	}
	// A non-zero register number shows that the CON part of the text comes from the caller's
	// record: 42 gives CON42.
	dev->failWith = {{ZT_REGISTER_WRITE, EIO}};
	gLog.clear();
	tZTreqRegWrite write = {42, 1, 1};
	EXPECT_EQ(board.ZTioctl(int(ZT_REGISTER_WRITE), &write), EIO);
	EXPECT_NE(gLog.at(0).text.find("(ZT_REGISTER_WRITE) of CON42 failed"), std::string::npos);
}

TEST_F(DriverRequests, SuccessIsTracedUnderTheRequestBit)
{
	setenv("ZENTREL_DEBUG_PRIVATE", "2", 1);
	cTestVFG board(6, 0);
	gLog.clear();
	uint32_t word = 0;
	EXPECT_EQ(board.ZTioctl(int(ZT_CLEAR_EVENTS), &word), 0);
	char want[128];
	std::snprintf(want, sizeof want, "cZTVFG::ZTioctl(IOC): 6 had %d %d/0x400456e3 rqst, %p", board.VFGfileDescriptor(),
		int(ZT_CLEAR_EVENTS), static_cast<void *>(&word));
	// Comparing the whole list also proves that the successful request left just one message under
	// this title.
	EXPECT_EQ(LogTexts("DIOC_LDB Message"), std::vector<std::string>{want});
}

// The clock hook receives nothing but the time, so the recorded sleeps have to live in a global.
// The test clears it before use.
std::vector<uint64_t> gSleeps;
void recordSleep(uint64_t us) { gSleeps.push_back(us); }
double fixedTime() { return 1.0; }
uint64_t zeroNs() { return 0; }

TEST_F(DriverRequests, EveryRequestSleepsTheDelayOption)
{
	// Must be set before the board is built, since construction already issues two requests that
	// have to be delayed.
	setenv("ZENTREL_PER_IOCTL_DELAY", "250", 1);
	const tZTclockSource clock = {fixedTime, zeroNs, recordSleep};
	ZTclock::install(&clock);
	gSleeps.clear();
	{
		cTestVFG board(1, 0);  // capability query and static status
		// The third request is made to fail, which shows that the delay does not depend on
		// success. Two requests from construction plus this one give three sleeps of 250.
		dev->failWith[ZT_DESC_GET] = EBUSY;
		uint64_t record[4] = {};
		board.ZTioctl(int(ZT_DESC_GET), record);
	}
	// The recorder is taken out again before the check, so that later tests do not run on the
	// fixed clock.
	ZTclock::install(nullptr);
	EXPECT_EQ(gSleeps, (std::vector<uint64_t>{250, 250, 250}));
}

// The setup level is not a simple threshold: 3 passes level 1, yet 4 fails it as not initialized.
// Level 2 needs setup 6 or 7, and level 3 needs mapped frames on top of that. At setup 3 the
// higher levels report a user DMA error instead of a missing configuration.
TEST_F(DriverRequests, StatusRefreshChecksTheSetupLevel)
{
	// Rows: setup level; results of SetGSD(1), (2), (3 unmapped), (3 mapped).
	struct {
		uint32_t setup;
		tCIRC level1, level2, level3, level3mapped;
	} const cases[] = {
		{0, kCIEnotInitialized, kCIEnotInitialized, kCIEnotInitialized, kCIEnotInitialized},
		{2, kCIEnotInitialized, kCIEnotInitialized, kCIEnotInitialized, kCIEnotInitialized},
		{3, 0, kCIEuserDMAerr, kCIEuserDMAerr, kCIEuserDMAerr},
		{4, kCIEnotInitialized, kCIEnotInitialized, kCIEnotInitialized, kCIEnotInitialized},
		{5, 0, kCIEnotConfigured, kCIEnotConfigured, kCIEnotConfigured},
		{6, 0, 0, kCIEnotConfigured, 0},
		{7, 0, 0, kCIEnotConfigured, 0},
	};
	cTestVFG board(1, 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.setup);
		dev->statusDynamic.setupLevel = c.setup;
		board.SetFramesMapped(false);
		// Level 0 only refreshes the status, so it succeeds at every setup level in the table.
		EXPECT_EQ(board.SetGSD(0), 0);
		EXPECT_EQ(board.SetGSD(1), c.level1);
		// The board keeps the last result, so this has to be read before the next SetGSD call
		// replaces it.
		EXPECT_EQ(board.VFGcirc(), c.level1);
		EXPECT_EQ(board.SetGSD(2), c.level2);
		EXPECT_EQ(board.SetGSD(3), c.level3);
		board.SetFramesMapped(true);
		EXPECT_EQ(board.SetGSD(3), c.level3mapped);
	}
	board.SetFramesMapped(false);
}

// The number in the text is not always the requested level: level 3 reports fail (4). Setup 5 at
// level 2 still returns an error, but without a message.
TEST_F(DriverRequests, StatusRefreshTexts)
{
	cTestVFG board(1, 0);
	struct {
		uint32_t setup;
		int level;
		const char *text;  // nullptr: no message
	} const cases[] = {
		{4, 1, "cZTVFG::SetGSD: fail (1)"},
		{3, 2, "cZTVFG::SetGSD: fail (2)"},
		{5, 2, nullptr},
		{6, 3, "cZTVFG::SetGSD: fail (4)"},
	};
	for (const auto &c : cases) {
		dev->statusDynamic.setupLevel = c.setup;
		gLog.clear();
		board.SetGSD(c.level);
		if (c.text) {
			EXPECT_EQ(LogTexts("LDB Message"), std::vector<std::string>{c.text});
		} else {
			EXPECT_TRUE(gLog.empty());
		}
	}
	dev->failWith[ZT_GET_STATUS_DYNAMIC] = EIO;
	gLog.clear();
	EXPECT_EQ(board.SetGSD(0), EIO);
	EXPECT_EQ(board.VFGcirc(), EIO);
	// The failing request logs its own message first, and SetGSD adds the second one.
	ASSERT_EQ(gLog.size(), 2u);
	EXPECT_EQ(gLog[1].text, "cZTVFG::SetGSD(ERR:): get status dynamic failed");
	EXPECT_EQ(gLog[1].type, 8u);
	EXPECT_EQ(gLog[1].title, "ELDB Error");
	// The status request is still set to fail here, yet the result is the range error, so an
	// unknown level wins over EIO.
	EXPECT_EQ(board.SetGSD(7), kCIErangeErr);
}

TEST_F(DriverRequests, RefreshResetsTheDecimationFactor)
{
	setenv("ZENTREL_OVERRIDE_FORMAT", "9", 1);
	setenv("ZENTREL_DEBUG_PRIVATE", "16", 1);
	cTestVFG board(1, 0);
	EXPECT_EQ(board.IntOption(3), 9);
	ASSERT_EQ(board.SetGSD(0), 0);
	EXPECT_EQ(board.IntOption(3), 1);
	// First-generation DMA asks the family for its factor.
	board.SetIntOpt(2, 1);
	gLog.clear();
	ASSERT_EQ(board.SetGSD(0), 0);
	EXPECT_TRUE(Logged("cZTVFG::GetISRdecimate: rtns '1' here"));
	EXPECT_TRUE(Logged("cZTVFG::SetGSD(VERB): afpdf is 1"));
}

// A request for the current state succeeds without reaching the driver, and the comparison covers
// the whole word, as 0x40000004 shows. Otherwise both the current state and the argument decide: 1
// to 2 needs a non-zero argument, and 4 to 6 accepts 1 but not 2. Refused requests send nothing.
TEST_F(DriverRequests, StateRequestsByCurrentState)
{
	struct {
		uint32_t current;
		unsigned state, argument;
		tCIRC result;
		bool sent;
	} const cases[] = {
		{1, 1, 0, 0, false},  // already there
		{0x40000004, 0x40000004, 0, 0, false},
		{4, 1, 0, 0, true},
		{5, 1, 9, 0, true},
		{1, 2, 0, kCIErangeErr, false},
		{1, 2, 3, 0, true},
		{3, 2, 3, 0, true},
		{4, 2, 3, kCIEinvalidStateErr, false},
		{7, 4, 0, 0, true},
		{2, 4, 0, kCIEinvalidStateErr, false},
		{6, 4, 0, kCIEinvalidStateErr, false},
		{4, 6, 1, 0, true},
		{4, 6, 2, kCIErangeErr, false},
		{1, 6, 1, kCIEinvalidStateErr, false},
		{1, 3, 0, kCIEinvalidStateErr, false},
		{1, 7, 0, kCIEinvalidStateErr, false},
		{1, 5, 0, kCIEinvalidStateErr, false},
		{1, 0, 0, kCIEinvalidStateErr, false},
		{1, 9, 0, kCIEinvalidStateErr, false},
	};
	cTestVFG board(1, 1);
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.current << " -> " << c.state << " w/" << c.argument);
		// Every row sets the state and sequence anew, because an accepted transition changes the
		// fake's status.
		dev->statusDynamic.stateWord = c.current;
		dev->statusDynamic.transitionSeq = 40;
		dev->transitions.clear();
		gLog.clear();
		EXPECT_EQ(board.SetDriverState(c.state, c.argument), c.result);
		// Has to be an ASSERT, since the checks below index the first transition.
		ASSERT_EQ(dev->transitions.size(), c.sent ? 1u : 0u);
		if (c.sent) {
			EXPECT_EQ(dev->transitions[0].sequence, 40u);
			EXPECT_EQ(dev->transitions[0].state, c.state);
			EXPECT_EQ(dev->transitions[0].argument, c.argument);
			char text[128];
			std::snprintf(text, sizeof text, "cZTVFG::SetDriverState: going from 0x%08X to 0x%08X w/%d (0/40)",
				c.current, c.state, c.argument);
			EXPECT_TRUE(Logged(text));
		}
	}
	// Only the structurally invalid requests say so.
	for (unsigned state : {3u, 5u}) {
		dev->statusDynamic.stateWord = 1;
		gLog.clear();
		board.SetDriverState(state, 0);
		EXPECT_EQ(Logged("cZTVFG::SetDriverState: " + std::to_string(state) + " is an invalid request!"), state == 5);
	}
}

// The fake refuses the first attempt and moves its sequence from 7 to 8. The retry must read the
// status again, because resending 7 would be just as stale.
TEST_F(DriverRequests, StaleSequenceIsRetriedOnAFreshStatus)
{
	cTestVFG board(1, 1);
	dev->statusDynamic.stateWord = 1;
	dev->statusDynamic.transitionSeq = 7;
	dev->staleTransitions = 1;
	EXPECT_EQ(board.SetDriverState(4, 0), 0);
	ASSERT_EQ(dev->transitions.size(), 2u);
	EXPECT_EQ(dev->transitions[0].sequence, 7u);
	EXPECT_EQ(dev->transitions[1].sequence, 8u);
	EXPECT_EQ(dev->statusDynamic.stateWord, 4u);
}

// After the refusal the fresh status already shows state 1, the one asked for, so the call
// succeeds without a second transition.
TEST_F(DriverRequests, StaleSequenceEndsWhenTheDriverGotThereMeanwhile)
{
	cTestVFG board(1, 1);
	dev->statusDynamic.stateWord = 4;
	dev->staleTransitions = 1;
	dev->stateWhenStale = 1;  // another user stopped it
	EXPECT_EQ(board.SetDriverState(1, 0), 0);
	EXPECT_EQ(dev->transitions.size(), 1u);
}

// 1000 refusals exceed the attempt limit, so the loop must give up by itself with a busy result
// after exactly kMaxStateAttempts sends.
TEST_F(DriverRequests, EndlessStaleSequenceIsBounded)
{
	cTestVFG board(1, 1);
	dev->statusDynamic.stateWord = 1;
	dev->staleTransitions = 1000;
	EXPECT_EQ(board.SetDriverState(4, 0), kCIEresourceBusy);
	EXPECT_EQ(int(dev->transitions.size()), cZTVFG::kMaxStateAttempts);
}

TEST_F(DriverRequests, TransitionFailures)
{
	cTestVFG board(1, 1);
	dev->statusDynamic.stateWord = 4;
	dev->failWith[ZT_STATE_TRANSITION] = EPERM;
	EXPECT_EQ(board.SetDriverState(1, 0), kCIEnoWrPermission);
	dev->failWith[ZT_STATE_TRANSITION] = EIO;
	gLog.clear();
	EXPECT_EQ(board.SetDriverState(1, 0), EIO);
	EXPECT_TRUE(Logged("cZTVFG::SetDriverState: 5 is unknown return code"));
	// Replacing the map lets transitions work again, so the only obstacle is the status read. The
	// count stays at 2 because SetDriverState stops before sending when it cannot learn the
	// current state.
	dev->failWith = {{ZT_GET_STATUS_DYNAMIC, ENODEV}};
	EXPECT_EQ(board.SetDriverState(1, 0), ENODEV);
	EXPECT_EQ(dev->count(ZT_STATE_TRANSITION), 2);
}

// The level sits in the low bits of the device flags and the higher bits survive: 0x10 with level
// 3 becomes 0x13, and 0x2F with level 0x21 becomes 0x21. Nothing is sent when the word would stay
// the same or the level is -1, but the callback is installed either way.
TEST_F(DriverRequests, SetDebugSendsTheLevelOnlyWhenItChanges)
{
	cTestVFG board(1, 0);
	// Only the object's own handle cell is a live board.
	tCIinterface &handle = *board.GetCIP();
	handle = {1, static_cast<cZTVFG *>(&board)};
	struct {
		uint32_t flags;
		int level;
		std::vector<uint32_t> sent;
	} const cases[] = {
		{0x13, 3, {}},
		{0x10, 3, {0x13}},
		{0x10, -1, {}},
		{0x2F, 0x21, {0x21}},
	};
	for (const auto &c : cases) {
		dev->statusDynamic.deviceFlags = c.flags;
		dev->deviceFlagsSent.clear();
		EXPECT_EQ(cZTVFG::SetDebug(&handle, c.level, ZTcaptureCallback), 0);
		EXPECT_EQ(dev->deviceFlagsSent, c.sent);
		EXPECT_EQ(board.DebugCallback(), &ZTcaptureCallback);
		EXPECT_EQ(cZTVFG::GetStaticDB(), &ZTcaptureCallback);
	}
	dev->failWith[ZT_GET_STATUS_DYNAMIC] = EIO;
	EXPECT_EQ(cZTVFG::SetDebug(&handle, 2, nullptr), EIO);
	// The callback is replaced even though the call returned EIO, so a failed status read does not
	// keep the old one.
	EXPECT_EQ(board.DebugCallback(), nullptr);
}

TEST_F(DriverRequests, SetDebugRefusesABadHandle)
{
	cTestVFG board(1, 0);
	cZTVFG *self = &board;
	// The object's live cell with contents no board answers to, and a copy that is no cell.
	// Kind 7 is a registered family: the cell naming a plain core object must not pass for one.
	tCIinterface &cell = *board.GetCIP();
	const tCIinterface bad[] = {{5, self}, {1, nullptr}, {6, self}, {7, self}, {10, self}};
	for (const tCIinterface &contents : bad) {
		cell = contents;
		EXPECT_EQ(cZTVFG::SetDebug(&cell, 1, ZTcaptureCallback), kCIEbadToken) << contents.kind;
	}
	// The contents are valid here, so the refusal rests on the address alone.
	tCIinterface copy = {1, self};
	EXPECT_EQ(cZTVFG::SetDebug(&copy, 1, ZTcaptureCallback), kCIEbadToken);
	// Valid contents are restored first, leaving the broken guard as the only reason for the
	// refusal.
	cell = {1, self};
	board.BreakGuard();
	EXPECT_EQ(cZTVFG::SetDebug(&cell, 1, ZTcaptureCallback), kCIEbadToken);
	board.MendGuard();
	EXPECT_EQ(board.DebugCallback(), nullptr);
	EXPECT_TRUE(dev->deviceFlagsSent.empty());
	// A null handle names no board and is not an error: the call returns 0 and the static callback
	// holds the function passed in.
	EXPECT_EQ(cZTVFG::SetDebug(nullptr, 1, ZTcaptureCallback), 0);
	EXPECT_EQ(cZTVFG::GetStaticDB(), &ZTcaptureCallback);
}

TEST_F(DriverRequests, DriverLogSendsTheTextAndItsLength)
{
	cTestVFG board(1, 0);
	EXPECT_EQ(board.DriverLog(2, nullptr), kCIEnullArg);
	EXPECT_EQ(board.DriverLog(2, "hello driver"), 0);
	// A single entry also shows that the null text before it was never sent.
	EXPECT_EQ(dev->driverLog, std::vector<std::string>{"hello driver"});
}

TEST_F(DriverRequests, ProbeKeepsOnlyOurDriversNodes)
{
	uint32_t version = 0;
	int fd = cZTVFG::TryToOpen(3, &version);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(version, kZTdriverIfaceVersion);
	// A successful probe hands the open descriptor to its caller. It is removed from the fake's
	// set so that the empty checks below concern only refused nodes, which the probe must close
	// itself.
	dev->openFds.erase(fd);

	// The last name has 16 characters and fills the driver field of the V4L2 capability record
	// without a terminator, so the comparison must stay inside the field. The last two also show
	// that a shared beginning is not a match.
	for (const char *other : {"uvcvideo", "zentrel2", "zentrelXXXXXXXXX"}) {
		dev->driverName = other;
		EXPECT_EQ(cZTVFG::TryToOpen(3, &version), -1) << other;
		EXPECT_TRUE(dev->openFds.empty());
	}
	dev->driverName = kZTdriverName;
	dev->failWith[ZT_VIDIOC_QUERYCAP] = ENOTTY;
	EXPECT_EQ(cZTVFG::TryToOpen(3, nullptr), -1);
	dev->openErrno = ENOENT;
	EXPECT_EQ(cZTVFG::TryToOpen(3, nullptr), -1);
}

// Several board types share a family: 4 and 5 give 6, 6 to 10 give 7, and 12 to 18 give 9. Types 0
// and 19 lie just outside the known range and give -1.
TEST_F(DriverRequests, BoardTypesMapToFamilies)
{
	const int expected[20] = {-1, 1, 2, 3, 6, 6, 7, 7, 7, 7, 7, 8, 9, 9, 9, 9, 9, 9, 9, -1};
	tZTstatusStatic status{};
	for (uint32_t type = 0; type < 20; ++type) {
		status.boardType = type;
		EXPECT_EQ(cZTVFG::GetIfaceType(&status), expected[type]) << type;
	}
	// The largest unsigned value must be refused too, neither wrapping to a negative index nor
	// reading past a table.
	status.boardType = 0xFFFFFFFFu;
	EXPECT_EQ(cZTVFG::GetIfaceType(&status), -1);
	EXPECT_EQ(cZTVFG::GetIfaceType(nullptr), -1);
}

} // namespace
