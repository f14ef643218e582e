// Device commands of a camera file's mode, with the GenTL utility library (its call trace shows
// what reached the camera), with its copy that lacks ZTGTLNodeClose, and without any.
#include <gtest/gtest.h>

#include <cstring>

#include "ZTgentlFixture.h"
#include "ZTorvikFixture.h"

namespace
{

// One command of a list. The vector holding these rows must live until list() has added the items,
// since phase and interface are handed to AddTDP by address.
struct tCommand {
	tCIU32 phase, interface;
	const char *feature, *value;
};

// A command runs when its phase equals the one passed to DoApplyDeviceCommands. Another number
// such as 7 is accepted too, with a warning, and runs the commands that carry it.
constexpr tCIU32 kBefore = 16, kAfter = 32;
// The interface decides how feature and value are read: kField takes a board field by name, kCXP a
// numeric register address, kGenTL a camera node by name, and kControl words such as debug and
// delay.
constexpr tCIU32 kField = 1, kCXP = 2, kGenTL = 3, kControl = 4;

} // namespace

class DeviceCommands : public cOrvikTest
{
protected:
	// The skip has to come before the base set-up, so that a skipped test opens nothing and has
	// nothing to undo.
	void SetUp() override
	{
		if (const std::string why = cGentlTest::wrongCopy(); !why.empty())
			GTEST_SKIP() << why;
		cOrvikTest::SetUp();
		// The variable belongs to the whole process, so TearDown removes it before the next test.
		setenv("ZENTREL_GENTL_XML", ZT_GENTL_TREE, 1);
		// The library may still be loaded from an earlier test of this program: its trace
		// starts empty.
		if (const auto *c = cGentlTest::controls())
			c->reset();
		// Whatever the opening logs is dropped two lines below, so a test sees only the messages
		// of its own calls.
		board = open(kNode, 2);
		ASSERT_NE(board, nullptr);
		gOrvikPushed.clear();
	}
	void TearDown() override
	{
		// GoogleTest calls TearDown even after a skip in SetUp. The base SetUp did not run then,
		// so its TearDown must not run either.
		if (IsSkipped())
			return;
		unsetenv("ZENTREL_GENTL_XML");
		cOrvikTest::TearDown();
	}
	// The commands as list items, added to `l` (a new list when it is null).
	tCItypedData *list(const std::vector<tCommand> &commands, tCItypedData *l = nullptr)
	{
		// A new list numbers its items from 0 and an extended one from 1000, away from the low
		// numbers. Two commands in a new list take 1 + 2 * 4 = 9 items, numbered 0 to 8.
		tCIU32 id = l ? 1000 : 0, n = tCIU32(commands.size());
		EXPECT_EQ(board->AddTDP(&l, kCItdpU32, id++, "DeviceCommandCount", &n), 0);
		for (size_t k = 0; k < commands.size(); ++k) {
			// The longest name, DEV_CMD_INTERFACE_ with four digits, needs 23 bytes with its end.
			// The index is hexadecimal, so the eleventh command is 000a.
			char name[32];
			std::snprintf(name, sizeof name, "DEV_CMD_INVOKE_%04x", unsigned(k));
			EXPECT_EQ(board->AddTDP(&l, kCItdpU32, id++, name, &commands[k].phase), 0);
			std::snprintf(name, sizeof name, "DEV_CMD_INTERFACE_%04x", unsigned(k));
			EXPECT_EQ(board->AddTDP(&l, kCItdpU32, id++, name, &commands[k].interface), 0);
			std::snprintf(name, sizeof name, "DEV_CMD_FEATURE_%04x", unsigned(k));
			EXPECT_EQ(board->AddTDP(&l, kCItdpStrz, id++, name, commands[k].feature), 0);
			std::snprintf(name, sizeof name, "DEV_CMD_VALUE_%04x", unsigned(k));
			EXPECT_EQ(board->AddTDP(&l, kCItdpStrz, id++, name, commands[k].value), 0);
		}
		// The caller owns the list and must release it with FreeTDP, also when it passed one in.
		return l;
	}
	// Runs the commands of one phase; the result.
	tCIRC run(const std::vector<tCommand> &commands, tCIU32 phase, tCIU32 flags = 0,
	          void *context = nullptr)
	{
		// Each run builds and frees its own list. With a null context the device is opened and
		// closed within the call; a pointer to a ZTGTLDev keeps it open afterwards.
		tCItypedData *l = list(commands);
		const tCIRC rc = board->DoApplyDeviceCommands(l, phase, flags, context);
		cZTVFG::FreeTDP(l);
		return rc;
	}
	bool said(const std::string &text) const { return pushed(text); }

	cTestOrvik *board = nullptr;
};

// The common start of the messages. As a string literal it joins the literal that follows it, so
// DC ": x" is one text.
#define DC "cZTVFGDMAQ2::DoApplyDeviceCommands"

using DeviceCommandsWithLibrary = DeviceCommands;

TEST_F(DeviceCommandsWithLibrary, EachCommandGivesItsResultAndReachesTheCameraAsTraced)
{
	// The trace in calls must match completely, so an empty one means that no device was opened.
	// The messages only have to be present, and other lines may stand beside them.
	const struct {
		const char *what;
		std::vector<tCommand> commands;
		tCIU32 phase, flags;
		// With 1, the first command of a start and stop pair brings one write of TLParamsLocked: 0
		// after a leading stop, 1 before a leading start. The second command of the pair brings
		// none.
		uint32_t locked;
		tCIRC expected;
		std::string calls;
		std::vector<std::string> messages;
	} rows[] = {
	    {"the phase's commands only",
	     {{kAfter, kGenTL, "ExposureTime", "100"}, {kBefore, kControl, "debug", "hello"}},
	     kBefore, 0, 0, kCIEnoErr, "", {DC ": ZTML says: hello"}},
	    {"a feature",
	     {{kBefore, kGenTL, "ExposureTime", "100"}},
	     kBefore, 0, 0, kCIEnoErr,
	     "DevOpenEx NodeOpen:ExposureTime NodeWrite:100/3 NodeClose DevClose",
	     {DC ": loaded ZTGTLUtil", DC ": opened ZTGTLUtil Device",
	      DC ": ZTGTL node set ('ExposureTime'/'100')"}},
	    {"warnings go on",
	     {{kBefore, kField, "NO_SUCH_FIELD", "1"}, {kBefore, kCXP, "0x4014", "0x1"},
	      {kBefore, kGenTL, "NoSuchFeature", "1"}, {kBefore, kGenTL, "DeviceVendorName", "x"},
	      {kBefore, kControl, "reboot", "1"}, {kBefore, kControl, "Delay", "5"}},
	     kBefore, 0, 0, kCIEnoErr,
	     "DevOpenEx NodeOpen:NoSuchFeature NodeOpen:DeviceVendorName NodeWrite:x/1 NodeClose "
	     "DevClose",
	     {DC "(WARN:): cannot get ndx for 'NO_SUCH_FIELD'",
	      DC "(WARN:): cannot set CxpReg 0x00004014 to 0x00000001",
	      DC "(WARN:): cannot open ZTGTL node 'NoSuchFeature'",
	      DC "(WARN:): ZTGTL node set failed ('DeviceVendorName'/'x')",
	      DC "(WARN:): unknown ZTctrl command 'reboot'", DC ": will delay 5 mSec"}},
	    {"a bad board-field value stops",
	     {{kBefore, kField, "Y_OPEN", "abc"}, {kBefore, kGenTL, "ExposureTime", "100"}},
	     kBefore, 0, 0, kCIEfailureErr, "", {DC "(ERR:): bad ZTReg value 'abc'"}},
	    {"a CoaXPress address off 4 stops",
	     {{kBefore, kCXP, "0x6002", "1"}}, kBefore, 0, 0, kCIEfailureErr, "",
	     {DC "(ERR:): bad CxpReg address 0x00006002"}},
	    {"a CoaXPress feature not a number stops",
	     {{kBefore, kCXP, "Width", "1"}}, kBefore, 0, 0, kCIEfailureErr, "",
	     {DC "(ERR:): bad CxpReg feature 'Width'"}},
	    {"a bad delay stops",
	     {{kBefore, kControl, "delay", "abc"}}, kBefore, 0, 0, kCIEfailureErr, "",
	     {DC "(ERR:): bad delay value 'abc'"}},
	    {"stop then start under the lock",
	     {{kAfter, kGenTL, "AcquisitionStop", "1"}, {kAfter, kGenTL, "AcquisitionStart", "1"}},
	     kAfter, 0, 1, kCIEnoErr,
	     "DevOpenEx NodeOpen:AcquisitionStop NodeWrite:1/1 NodeClose NodeOpen:TLParamsLocked "
	     "NodeWrite:0/2 NodeClose NodeOpen:AcquisitionStart NodeWrite:1/1 NodeClose DevClose",
	     {DC ": ZTGTL node set ('TLParamsLocked'/'0') for 'AcquisitionStop'"}},
	    {"start alone under the lock",
	     {{kAfter, kGenTL, "AcquisitionStart", "1"}, {kAfter, kGenTL, "AcquisitionStop", "1"}},
	     kAfter, 0, 1, kCIEnoErr,
	     "DevOpenEx NodeOpen:TLParamsLocked NodeWrite:1/2 NodeClose "
	     "NodeOpen:AcquisitionStart NodeWrite:1/1 NodeClose NodeOpen:AcquisitionStop "
	     "NodeWrite:1/1 NodeClose DevClose",
	     {DC ": ZTGTL node set ('TLParamsLocked'/'1') for 'AcquisitionStart'"}},
	    // The name is compared ignoring case; the camera's node is not found by it.
	    {"start in other case under the lock",
	     {{kAfter, kGenTL, "acquisitionSTART", "1"}},
	     kAfter, 0, 1, kCIEnoErr,
	     "DevOpenEx NodeOpen:TLParamsLocked NodeWrite:1/2 NodeClose NodeOpen:acquisitionSTART "
	     "DevClose",
	     {DC "(WARN:): cannot open ZTGTL node 'acquisitionSTART'"}},
	    {"flags bit 0 skips GenTL",
	     {{kBefore, kGenTL, "ExposureTime", "100"}}, kBefore, 1, 0, kCIEnoErr, "",
	     {DC "(WARN:): skipping CamGenTL set 'ExposureTime' to '100'"}},
	    {"an unknown phase runs its own commands",
	     {{7, kControl, "debug", "seven"}}, 7, 0, 0, kCIEnoErr, "",
	     {DC "(WARN:): unknown INVOKE (7). will proceed", DC ": ZTML says: seven"}},
	};
	// One board serves all the rows, so the log, the trace and the lock are set anew for each.
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		gOrvikPushed.clear();
		if (const auto *c = cGentlTest::controls())
			c->reset();
		// Set for every row, since a 1 left from a lock row would add TLParamsLocked writes to the
		// rows after it.
		board->SetTLParamsLocked(r.locked);
		EXPECT_EQ(run(r.commands, r.phase, r.flags), r.expected);
		// The board keeps the same code as the call returns. Rows that succeed after a failing one
		// show that an old failure does not stay.
		EXPECT_EQ(board->VFGcirc(), r.expected);
		// In the bad board-field row this also proves the stop: the ExposureTime command behind
		// the bad value leaves no trace.
		EXPECT_EQ(cGentlTest::calls(), r.calls);
		for (const std::string &m : r.messages)
			EXPECT_TRUE(said(m)) << m;
	}
}

// Commands are read and run one at a time, so the first has reached the camera before the gap is
// found, and the device it opened still has to be closed.
TEST_F(DeviceCommandsWithLibrary, AMissingItemStopsAndTheDeviceIsClosed)
{
	tCItypedData *l = list({{kBefore, kGenTL, "ExposureTime", "100"}});
	const tCIU32 two = 2;
	// One command more counted than given.
	tCItdpEntry *count = const_cast<tCItdpEntry *>(cZTVFG::FindInTDP(l, "DeviceCommandCount"));
	// Overwrites the 32-bit count inside the list, from 1 to 2. The lookup returns a const entry,
	// hence the cast above.
	std::memcpy(count->value, &two, 4);
	EXPECT_EQ(board->DoApplyDeviceCommands(l, kBefore, 0, nullptr), kCIEfailureErr);
	// Indexes start at 0, so the missing second command is named 0001.
	EXPECT_TRUE(said(DC "(ERR:): cannot get 'DEV_CMD_INVOKE_0001' of 2"));
	EXPECT_EQ(cGentlTest::calls(),
	          "DevOpenEx NodeOpen:ExposureTime NodeWrite:100/3 NodeClose DevClose");
	// The list was built without run(), so it is released here.
	cZTVFG::FreeTDP(l);
}

// A caller's handle takes the device opened here and keeps it open; an open one is used.
TEST_F(DeviceCommandsWithLibrary, ACallersDeviceIsKeptOpenAndUsed)
{
	// Null tells the call to open a device and store its handle here.
	ZTGTLDev device = nullptr;
	EXPECT_EQ(run({{kBefore, kGenTL, "ExposureTime", "100"}}, kBefore, 0, &device), kCIEnoErr);
	ASSERT_NE(device, nullptr);
	// No DevClose at the end: the device now outlives the call.
	EXPECT_EQ(cGentlTest::calls(), "DevOpenEx NodeOpen:ExposureTime NodeWrite:100/3 NodeClose");
	cGentlTest::clearTrace();
	// Flag bit 0 is set, which skips GenTL commands when no device is handed in. With an open one
	// the feature is still written.
	EXPECT_EQ(run({{kAfter, kGenTL, "ExposureTime", "200"}}, kAfter, 1, &device), kCIEnoErr);
	// Neither an open nor a close appears, so the second run worked on the stored handle.
	EXPECT_EQ(cGentlTest::calls(), "NodeOpen:ExposureTime NodeWrite:200/3 NodeClose");
	ASSERT_NE(cGentlTest::controls(), nullptr);
	cGentlTest::clearTrace();
}

TEST_F(DeviceCommandsWithLibrary, CommandsWithoutGenTLLoadNoLibrary)
{
	// Once loaded in a program the library stays: an earlier test may have loaded it.
	const bool loadedBefore = cGentlTest::libraryLoaded();
	EXPECT_EQ(run({{kBefore, kControl, "debug", "x"}, {kBefore, kField, "Y_OPEN", "1"}}, kBefore),
	          kCIEnoErr);
	// The shift binds tighter than the mask, so this reads bits 20 to 23, where the value 1 of
	// Y_OPEN must have arrived.
	EXPECT_EQ(reg(592) >> 20 & 0xF, 1u);
	EXPECT_TRUE(loadedBefore || !cGentlTest::libraryLoaded()) << "nothing to open";
	EXPECT_FALSE(said(DC ": loaded ZTGTLUtil"));
	EXPECT_EQ(cGentlTest::calls(), "") << "no device opened, none closed";
}

using DeviceCommandsNoLibrary = DeviceCommands;

// A library that cannot be loaded is no error of the commands: the call still returns kCIEnoErr,
// and only warnings tell that nothing was set.
TEST_F(DeviceCommandsNoLibrary, TheFirstFeatureWarnsAndTheOthersAreSkipped)
{
	EXPECT_EQ(run({{kBefore, kGenTL, "ExposureTime", "100"}, {kBefore, kGenTL, "Width", "64"}},
	              kBefore),
	          kCIEnoErr);
	EXPECT_TRUE(said(DC "(WARN:): cannot load libZTGTLUtil.so"));
	EXPECT_TRUE(said(DC "(WARN:): ZTGTLUtil exception: ZTGTLUtil library load failure."));
	EXPECT_TRUE(said(DC "(WARN:): skipping CamGenTL set 'Width' to '64'"));
	size_t loadErrors = 0;
	// Searching backwards from position 0 can match only at the start of the line, so this counts
	// lines with that prefix.
	for (const std::string &line : gOrvikPushed)
		loadErrors += line.rfind("ZTGTLUtil load error: ", 0) == 0;
	// A second load attempt for Width would have made this 4.
	EXPECT_EQ(loadErrors, 2u) << "both paths tried once";
}

using DeviceCommandsNoNodeClose = DeviceCommands;

// The missing symbol shows only when a node is to be closed, after the value has been written.
// Both features therefore reach the camera and the result stays kCIEnoErr.
TEST_F(DeviceCommandsNoNodeClose, EveryNodeCloseThrowsItsSymbol)
{
	EXPECT_EQ(run({{kBefore, kGenTL, "ExposureTime", "100"}, {kBefore, kGenTL, "Width", "64"}},
	              kBefore),
	          kCIEnoErr);
	size_t thrown = 0;
	// The comparison binds before the addition, so each fully equal line adds 1.
	for (const std::string &line : gOrvikPushed)
		thrown += line == DC "(WARN:): ZTGTLUtil exception: ZTGTLNodeClose load failure.";
	EXPECT_EQ(thrown, 2u);
	EXPECT_TRUE(said(DC "(ERR:): ZTGTLNodeClose load failure.")) << "the clean-up tries once";
	// NodeClose is absent from the trace, while the device itself is still closed.
	EXPECT_EQ(cGentlTest::calls(), "DevOpenEx NodeOpen:ExposureTime NodeWrite:100/3 "
	                               "NodeOpen:Width NodeWrite:64/2 DevClose");
}

using DeviceCommandsNoDevClose = DeviceCommands;

// The GenTL device of a setup phase is closed by the application itself: a close that throws
// ends it there with kCIEfailureErr, before the link bring-up or the applied mark.
TEST_F(DeviceCommandsNoDevClose, AFailedDeviceCloseEndsTheApplication)
{
	// The link bring-up after the first phase reads its calibration file from the install
	// folder, which a board takes from the environment when it is made.
	close(board);
	setenv("ZENTREL_INSTALL_DIRS", ZT_INSTALL_FIXTURES, 1);
	board = open(kNode, 2);
	// The board has taken the folder by now, so later opens do not see it.
	unsetenv("ZENTREL_INSTALL_DIRS");
	ASSERT_NE(board, nullptr);
	const struct {
		const char *what;
		tCIU32 phase;
	} rows[] = {{"before setup", kBefore}, {"after setup", kAfter}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		tCItypedData *camera = nullptr; // a copy of the loaded camera file's list
		ASSERT_EQ(board->TDPfromDriver(&camera, 3), kCIEnoErr);
		// The loaded list must hold no commands yet, or list() would add a second count.
		ASSERT_EQ(cZTVFG::FindInTDP(camera, "DeviceCommandCount"), nullptr);
		// The new items follow the camera's own. The result is assigned back because AddTDP takes
		// the list by address and may change it.
		camera = list({{r.phase, kGenTL, "ExposureTime", "100"}}, camera);
		gOrvikPushed.clear();
		EXPECT_EQ(board->DoApplyCamFile(camera, 0), kCIEfailureErr);
		cZTVFG::FreeTDP(camera);
		EXPECT_TRUE(said("cZTVFGDMAQ2::DoApplyCamFile(ERR:): ZTGTLDevClose load failure."));
		// The missing close leaves no DevClose at the end, though the feature was written.
		EXPECT_EQ(cGentlTest::calls(), "DevOpenEx NodeOpen:ExposureTime NodeWrite:100/3 NodeClose");
		// Nothing clears the trace at the top of the loop, so it is emptied here for the next row.
		cGentlTest::clearTrace();
		bool broughtUp = false, finished = false;
		for (const std::string &line : gOrvikPushed) {
			broughtUp |= line.rfind("cZTVFGOrvCL::AfterCONinit", 0) == 0;
			finished |= line.rfind("cZTVFGDMAQ2::DoApplyCamFile: exit", 0) == 0;
		}
		// The link bring-up lies between the two phases: a failed close before it prevents it, and
		// one in the later phase comes too late to.
		EXPECT_EQ(broughtUp, r.phase == kAfter);
		EXPECT_FALSE(finished);
	}
}
