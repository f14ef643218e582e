// Loading on simulated boards: configuration files by path, name and default, the default
// firmware of a board without a switch setting, the descriptor slots, the camera file and the
// firmware it asks for.
#include <fstream>

#include "ZTgen1Fixture.h"
#include "board/gen1/ZTciLibDMAQ1.h"
#include "tools/ztm52/ZTgen1Samples.h"

namespace
{

// Descriptor slot that records the path of the flashed firmware. A slave board's path is found in
// its master's slot, not in its own.
constexpr uint32_t kFirmwarePathSlot = 4;

// Builds the text of a small firmware file from three header lines. The tests pass the selector
// that a camera file's FLASHMUX names, and write() puts the text on disk.
std::string firmware(const char *selector)
{
	tFirmwareText fw;
	fw.header = {";FileFormat: 1", ";Product: test", std::string(";Selector: ") + selector};
	return fw.Build();
}

// Expected form of a string row read back from a slot; the id is the row's number within its list,
// from 0.
tRow text(uint32_t id, const char *name, const std::string &value)
{
	return {kCItdpStrz, id, name, value};
}

// Adds access to the DMA layer and camera lists made by hand, so the firmware step can be tested
// without loading a camera file.
class Loading : public cGen1Test
{
protected:
	// DoLoadFirmware is called on the cZTVFGDMAQ1 part. The cast yields null for a board that does
	// not derive from it.
	cZTVFGDMAQ1 *engine(tCIp h) { return dynamic_cast<cZTVFGDMAQ1 *>(board(h)); }
	// A camera list that asks for the firmware of this FLASHMUX.
	tCItypedData *asking(const char *flashMux)
	{
		// The id and name match the FLASHMUX row of the entry table. The fixture keeps the list
		// and frees it in TearDown, so a test must not free it too.
		tCItypedData *list = nullptr;
		EXPECT_EQ(CiAddTDP(&list, kCItdpStrz, 11, const_cast<char *>("FLASHMUX"),
		                   const_cast<char *>(flashMux)),
		          kCIEnoErr);
		lists_.push_back(list);
		return list;
	}
	void TearDown() override
	{
		for (tCItypedData *list : lists_)
			CiFreeTDP(list);
		cGen1Test::TearDown();
	}
	std::vector<tCItypedData *> lists_;
};

TEST_F(Loading, ConfigurationFilesByPathByNameAndByDefault)
{
	write("cam.m52", ZTgen1Camera());
	TempDir elsewhere;
	const std::string absolute = elsewhere.file("absolute.cfg");
	std::ofstream(absolute) << "CameraFile cam.m52\n";
	// A default name is the family's stem, the switch setting and the camera number: the second
	// Tessel camera at switch 2 asks for cfgTessel.2.1. Names are searched below the install
	// directory without regard to case, while an absolute path skips the search.
	const struct {
		const char *what;
		unsigned node;
		const char *name;         // as the caller gives it
		const char *created;      // in the install directory
		std::string expectedPath; // "": the created file
	} cases[] = {
	    {"default of a Pilar, found ignoring case below the directory", 0, nullptr,
	     "boards/CFGPILAR.0.0", ""},
	    {"default of a PilarDIF with switch 1", 1, nullptr, "cfgPilarDIF.1.0", ""},
	    {"default of the second Tessel camera", 3, nullptr, "cfgTessel.2.1", ""},
	    {"an empty pair of quotes is no name", 2, "''", "cfgTessel.2.0", ""},
	    {"a name, found ignoring case", 0, "myboard.cfg", "deep/er/MyBoard.CFG", ""},
	    {"an absolute path, used as it is", 0, absolute.c_str(), nullptr, absolute},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string path = c.expectedPath;
		// write() returns the full path of the file it creates, which is what slot 0 has to show.
		if (c.created)
			path = write(c.created, "CameraFile cam.m52\n");
		tCIp h = open(c.node);
		ASSERT_NE(h, nullptr);
		// The C call takes a writable string. A null name and a pair of quotes are different
		// arguments, and both must lead to the default file.
		std::string name = c.name ? c.name : "";
		EXPECT_EQ(CiVFGloadConfig(h, c.name ? name.data() : nullptr), kCIEnoErr);
		// The slot holds the path that was found, with the case of the file on disk, not the name
		// the caller typed.
		EXPECT_EQ(slot(c.node, 0), (std::vector<tRow>{text(0, "ConfigFilePath", path)}));
		EXPECT_TRUE(
		    ZTgen1Logged("cZTVFGDMAQ1::VFGloadConfig: config file is '" + path + "'"));
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::VFGloadConfig: user specified 'myboard.cfg'"));
}

TEST_F(Loading, ALoadFillsTheSlotsAndMarksTheCameraDataNotApplied)
{
	const std::string camera = write("cam.m52", ZTgen1Camera());
	const std::string config =
	    write("cfgPilar.0.0", "CameraFile cam.m52\nFrameBuffers 4\nOwner someone\n");
	tCIp h = open(0);
	ASSERT_NE(h, nullptr);
	tCItypedData *list = nullptr;
	// With a list pointer given, ownership of the parsed camera list passes to the caller, who
	// frees it.
	ASSERT_EQ(board(h)->VFGloadConfig(nullptr, &list), kCIEnoErr);
	ASSERT_NE(list, nullptr) << "the caller receives the camera list";
	EXPECT_EQ(ZTrows(list).size(), 47u);
	CiFreeTDP(list);

	EXPECT_EQ(slot(0, 0), (std::vector<tRow>{text(0, "ConfigFilePath", config)}));
	// Values from the configuration file are stored as text, including the number of buffers.
	EXPECT_EQ(slot(0, 1),
	          (std::vector<tRow>{text(0, "CameraFile", "cam.m52"), text(1, "FrameBuffers", "4"),
	                             text(2, "Owner", "someone")}));
	EXPECT_EQ(slot(0, 2), (std::vector<tRow>{text(0, "CameraFilePath", camera)}));
	const std::vector<tRow> parsed = slot(0, 3);
	// An assertion, since element 13 is read next. 47 is the entry table without its end row.
	ASSERT_EQ(parsed.size(), 47u);
	EXPECT_EQ(parsed[13], (tRow{kCItdpU32, 14, "XSIZE", "0x00000280"}));
	// 0 means the data is with the driver but has not been applied to the board; a load by itself
	// does not apply it.
	EXPECT_EQ(slot(0, 8), (std::vector<tRow>{{kCItdpU32, 0, "CameraDataValid", "0x00000000"}}));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::VFGloadCameraFile: will use 4 buffers"));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::VFGloadCameraFile: camera data w/driver"));
}

TEST_F(Loading, DriverDebugAndFrameBuffersMustBeNumbers)
{
	write("cam.m52", ZTgen1Camera());
	// The two keys are checked at different times. A bad DriverDebug stops the load before the
	// configuration is stored, so slot 1 stays empty. A bad FrameBuffers is found later, while the
	// camera file is loaded, when slot 1 is already filled.
	const struct {
		const char *config;
		tCIRC rc;
		bool slotOne; // the configuration reached the driver
		const char *logged;
	} cases[] = {
	    {"CameraFile cam.m52\nDriverDebug x\n", kCIEbadFileFormat, false,
	     "cZTVFGDMAQ1::VFGloadConfig: 'DriverDebug'/'x' is invalid"},
	    {"CameraFile cam.m52\nDriverDebug 3\n", kCIEnoErr, true,
	     "CiBrdInitialize: will use 3 driver debug"},
	    {"CameraFile cam.m52\nFrameBuffers many\n", kCIEbadFileFormat, true,
	     "cZTVFGDMAQ1::VFGloadCameraFile(ERR:): 'FrameBuffers'/'many' is invalid"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.config);
		const std::string config = write("cfgPilar.0.0", c.config);
		tCIp h = open(0);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(CiVFGloadConfig(h, nullptr), c.rc);
		// The path is stored before the contents are judged, so it is present in the failing rows
		// too.
		EXPECT_EQ(slot(0, 0), (std::vector<tRow>{text(0, "ConfigFilePath", config)}));
		EXPECT_EQ(slotEmpty(0, 1), !c.slotOne);
		EXPECT_TRUE(ZTgen1Logged(c.logged));
		if (c.rc == kCIEnoErr) {
			// The level reached the driver's debug bits of the board.
			ASSERT_EQ(board(h)->SetGSD(0), kCIEnoErr);
			EXPECT_EQ(board(h)->DynamicStatus().deviceFlags & 0xFu, 3u);
		}
		// Closing and resetting the simulator empties the slots; otherwise the slotEmpty check of
		// a later row could see what this one stored.
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
		opened_.clear();
		ASSERT_EQ(ZTSimReset(), 0);
	}
}

TEST_F(Loading, CameraFileNamesAndTheForgottenConfiguration)
{
	const std::string camera = write("cam.m52", ZTgen1Camera());
	tCIp h = open(0);
	ASSERT_NE(h, nullptr);
	// Arrays rather than literals, because the C call takes a writable string.
	char mode[] = "cam.m52@mode", missing[] = "missing.m52";
	// cam.m52 exists, so it is the "@mode" part that is refused, and with a different code than a
	// file that cannot be found.
	EXPECT_EQ(CiVFGloadCameraFile(h, mode), kCIEinvalidArg);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::VFGloadCameraFile(ERR:): no mode (cam.m52@mode)"));
	EXPECT_EQ(CiVFGloadCameraFile(h, missing), kCIEfileError);
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGDMAQ1::VFGloadCameraFile(ERR:): no find 'missing.m52' cam file"));
	EXPECT_EQ(CiVFGloadCameraFile(h, nullptr), kCIEnullArg);

	// The C entry forgets the configuration: both of its slots hold the placeholder.
	std::string path = camera;
	EXPECT_EQ(CiVFGloadCameraFile(h, path.data()), kCIEnoErr);
	// A camera file loaded on its own has no configuration behind it, so the placeholder replaces
	// whatever slots 0 and 1 described before.
	const std::vector<tRow> placeholder = {text(0, "--mt_key--", "--mt_data--")};
	EXPECT_EQ(slot(0, 0), placeholder);
	EXPECT_EQ(slot(0, 1), placeholder);
	EXPECT_EQ(slot(0, 2), (std::vector<tRow>{text(0, "CameraFilePath", camera)}));
}

TEST_F(Loading, ACameraListWithoutYSIZEIsStoredButNotHandedOut)
{
	// PIXBITDEPTH and XSIZE, then nothing.
	const std::string overridePath =
	    ZTwriteWords(dir_.file("override.tdp"), {{13, "PIXBITDEPTH", 8}, {14, "XSIZE", 640}});
	// The variable makes the loader take its camera data from this file, and tScopedEnv keeps it
	// set until the end of the test.
	tScopedEnv env("ZENTREL_OVERRIDE_CAMFN", overridePath.c_str());

	const std::string camera = write("cam.m52", ZTgen1Camera());
	tCIp h = open(0);
	ASSERT_NE(h, nullptr);
	// Starts as a non-null mark, so the null seen afterwards must have been written by the call.
	tCItypedData *list = reinterpret_cast<tCItypedData *>(1);
	char name[] = "cam.m52";
	EXPECT_EQ(board(h)->VFGloadCameraFile(name, 0, &list), kCIEnoErr);
	EXPECT_EQ(list, nullptr);
	// The call itself reports success; the missing YSIZE shows in VFGcirc and in the null list, so
	// a caller has to look at those.
	EXPECT_EQ(board(h)->VFGcirc(), kCIEfailureErr);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoGetCamInfo(ERR:): cannot get YSIZE"));
	// Slot 2 names the camera file that was asked for, although the rows in slot 3 come from the
	// override.
	EXPECT_EQ(slot(0, 2), (std::vector<tRow>{text(0, "CameraFilePath", camera)}));
	EXPECT_EQ(slot(0, 3), (std::vector<tRow>{{kCItdpU32, 13, "PIXBITDEPTH", "0x00000008"},
	                                         {kCItdpU32, 14, "XSIZE", "0x00000280"}}));
}

// ---- The firmware a camera file asks for ----

TEST_F(Loading, TheSameFirmwareTwiceIsFlashedOnce)
{
	// The file name is the board's prefix, the FLASHMUX text and ".fsh": "Tsl2D" + "Base" +
	// ".fsh".
	const std::string base = write("Tsl2DBase.fsh", firmware("Base"));
	tCIp master = open(2);
	ASSERT_NE(master, nullptr);
	EXPECT_EQ(engine(master)->DoLoadFirmware(asking("Base")), kCIEnoErr);
	EXPECT_EQ(engine(master)->DoLoadFirmware(asking("Base")), kCIEnoErr);
	// One flash write for two successful calls: the second finds the same path already recorded
	// and stops there.
	EXPECT_EQ(ZTsimRequestsOf(ZT_FLASH_WRITE).size(), 1u);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoLoadFirmware: '" + base + "' already loaded"));
	EXPECT_EQ(slot(2, kFirmwarePathSlot),
	          (std::vector<tRow>{text(0, "FirmwareFilePath", base)}));
}

TEST_F(Loading, ASlaveFollowsItsMastersFirmware)
{
	const std::string base = write("Tsl2DBase.fsh", firmware("Base"));
	const std::string other = write("Tsl2DOther.fsh", firmware("Other"));
	// Nodes 2 and 3 are the two cameras of one Tessel board, and the first is the master.
	tCIp master = open(2), slave = open(3);
	ASSERT_NE(master, nullptr);
	ASSERT_NE(slave, nullptr);
	// Nothing loaded yet: the slave may not load it itself.
	EXPECT_EQ(engine(slave)->DoLoadFirmware(asking("Base")), kCIEnotMaster);
	ASSERT_EQ(engine(master)->DoLoadFirmware(asking("Base")), kCIEnoErr);
	// The master's own flash write is removed from the log, so the last check speaks for the slave
	// alone.
	ZTSimRequestLogClear();
	EXPECT_EQ(engine(slave)->DoLoadFirmware(asking("Base")), kCIEnoErr);
	// Asking for what the master has succeeds without flashing; asking for anything else is
	// refused even though the file exists.
	EXPECT_EQ(engine(slave)->DoLoadFirmware(asking("Other")), kCIEnotCompatibleWithMaster);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoLoadFirmware(ERR:): master has '" + base +
	                         "', slave wants '" + other + "'"));
	EXPECT_TRUE(ZTsimRequestsOf(ZT_FLASH_WRITE).empty());
}

TEST_F(Loading, FirmwareNamesFromCameraFilesStayInTheInstallDirectories)
{
	// A file of that path exists, but the name holds a directory part.
	write("Tsl2D../x.fsh", firmware("x"));
	// A second bait: the plain name is also present, so dropping the directory part and searching
	// for the rest would find a file.
	write("x.fsh", firmware("x"));
	tCIp master = open(2);
	ASSERT_NE(master, nullptr);
	EXPECT_EQ(engine(master)->DoLoadFirmware(asking("../x")), kCIEfileError);
	EXPECT_TRUE(ZTgen1Logged(
	    "cZTVFGDMAQ1::DoLoadFirmware(ERR:): cannot find 'Tsl2D../x.fsh' firmware file"));
	EXPECT_EQ(engine(master)->DoLoadFirmware(asking("/../../x")), kCIEfileError);
	tCItypedData *none = nullptr;
	// A null list has no FLASHMUX row, which is reported as a failure and not as a missing file.
	EXPECT_EQ(engine(master)->DoLoadFirmware(none), kCIEfailureErr);
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGDMAQ1::DoLoadFirmware(ERR:): impossible! no FLASHMUX in cam data"));
	EXPECT_TRUE(ZTsimRequestsOf(ZT_FLASH_WRITE).empty());
}

// ---- Boards whose firmware still has to report a switch setting ----

class NoSwitch : public Loading
{
protected:
	// Picks a simulated set whose boards report no switch setting until firmware is loaded.
	std::string boardSet() const override { return "gen1-noswitch"; }
};

TEST_F(NoSwitch, AMasterLoadsItsDefaultFirmwareThenTheConfigurationOfItsSwitch)
{
	const std::string mux = write("PlrMux.fsh", firmware("Mux"));
	const std::string config = write("cfgPilar.0.0", "CameraFile cam.m52\n");
	write("cam.m52", ZTgen1Camera());
	tCIp h = open(0);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(CiVFGloadConfig(h, nullptr), kCIEnoErr);
	// The load runs twice over the switch: it reads -1, flashes the default firmware, reads 0, and
	// then looks for cfgPilar.0.0. Without a switch value the default name could not be formed.
	EXPECT_EQ(ZTsimRequestsOf(ZT_FLASH_WRITE).size(), 1u);
	EXPECT_EQ(slot(0, kFirmwarePathSlot),
	          (std::vector<tRow>{text(0, "FirmwareFilePath", mux)}));
	EXPECT_EQ(slot(0, 0), (std::vector<tRow>{text(0, "ConfigFilePath", config)}));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::VFGloadConfig: -1 switches"));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::VFGloadConfig: 0 switches"));
}

TEST_F(NoSwitch, ASlaveWithoutSwitchTouchesNothing)
{
	write("PlrDMux.fsh", firmware("Mux"));
	tCIp h = open(2);
	ASSERT_NE(h, nullptr);
	ZTSimRequestLogClear();
	// A slave may not flash, so it cannot obtain a switch setting. The load ends before a slot is
	// written, although the firmware file is there.
	EXPECT_EQ(CiVFGloadConfig(h, nullptr), kCIEnotMaster);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::VFGloadConfig: not a master VFG"));
	EXPECT_TRUE(ZTsimRequestsOf(ZT_DESC_SET).empty());
	EXPECT_TRUE(ZTsimRequestsOf(ZT_FLASH_WRITE).empty());
}

TEST_F(NoSwitch, AMissingDefaultFirmwareIsAnInstallFault)
{
	tCIp h = open(1);
	ASSERT_NE(h, nullptr);
	// PlrDMux.fsh is not written in this test, so the load fails at the default firmware before
	// any configuration file is looked for.
	EXPECT_EQ(CiVFGloadConfig(h, nullptr), kCIEbadInstallErr);
	EXPECT_TRUE(ZTgen1Logged(
	    "cZTVFGDMAQ1::VFGloadConfig(ERR:): cannot find default fw (PlrDMux.fsh)!"));
}

class SwitchStaysUnset : public Loading
{
protected:
	// A single master board described in full. Its switch is all ones, the "no setting" value, and
	// stays so after the firmware is loaded.
	std::string boardSet() const override
	{
		return "video0 zentrel board=0 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 "
		       "master=1 "
		       "switch=0xFFFFFFFF registers=64 name=\"PLR-PCE-CLB\"\n";
	}
};

TEST_F(SwitchStaysUnset, TheDefaultFirmwareIsLoadedOnceThenTheLoadEnds)
{
	write("PlrMux.fsh", firmware("Mux"));
	tCIp h = open(0);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(CiVFGloadConfig(h, nullptr), kCIEbadInstallErr);
	// Exactly one flash write: a switch still unset after the default firmware ends the load
	// instead of starting another attempt.
	EXPECT_EQ(ZTsimRequestsOf(ZT_FLASH_WRITE).size(), 1u);
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGDMAQ1::VFGloadConfig(ERR:): no switch setting after default fw"));
}

// ---- The sample files of the build ----

TEST_F(Loading, TheSampleFilesLoadOnTheirBoards)
{
	for (const ZTgen1Samples::tCamera &c : ZTgen1Samples::cameras())
		write(c.file, ZTgen1Samples::cameraFile(c));
	for (const auto &files : {ZTgen1Samples::configFiles(), ZTgen1Samples::firmwareFiles()})
		for (const auto &[name, bytes] : files)
			write(name, bytes);
	// Each board at the switch the set gives it, then every board at switch 0. The Tessel's
	// firmware is the board's: its master's store keeps the path.
	const struct {
		unsigned node;
		const char *xsize, *firmware;
		// Node whose slot holds the firmware path: node 3 points to its master, node 2.
		unsigned store;
	} cases[] = {{0, "0x00000280", "PlrBase.fsh", 0},
	             {1, "0x00000400", "PlrDifBase.fsh", 1},
	             {2, "0x00000500", "Tsl2DBase.fsh", 2},
	             {3, "0x00000500", "Tsl2DBase.fsh", 2}};
	// The order of the rows matters: node 3 comes after node 2, because a slave is refused until
	// its master has loaded the firmware.
	for (int pass = 0; pass < 2; ++pass) {
		for (const auto &c : cases) {
			SCOPED_TRACE(testing::Message() << "node " << c.node << " pass " << pass);
			if (pass == 1) {
				ASSERT_EQ(ZTSimSetStatusField(c.node, 1, 4, 0), 0);
			}
			tCIp h = open(c.node);
			ASSERT_NE(h, nullptr);
			tCItypedData *list = nullptr;
			ASSERT_EQ(board(h)->VFGloadConfig(nullptr, &list), kCIEnoErr);
			// Row 13 is XSIZE, id 14, so a wrong camera file for the board shows here: 0x280 is
			// 640, 0x400 is 1024 and 0x500 is 1280.
			EXPECT_EQ(ZTrows(list)[13].value, c.xsize);
			EXPECT_EQ(engine(h)->DoLoadFirmware(list), kCIEnoErr);
			CiFreeTDP(list);
			EXPECT_EQ(slot(c.store, kFirmwarePathSlot),
			          (std::vector<tRow>{text(0, "FirmwareFilePath", dir_.file(c.firmware))}));
		}
	}
}

} // namespace
