// Loading configuration and camera files into the driver's slots, and the camera inquiry.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ZTorvikFixture.h"

namespace
{

std::string install(const std::string &name)
{
	return std::string(ZT_INSTALL_FIXTURES) + "/" + name;
}

std::string textItem(tCItypedData *list, const char *name)
{
	const tCItdpEntry *e = cZTVFG::FindInTDP(list, name);
	return e && e->type == kCItdpStrz ? static_cast<const char *>(e->value) : "<none>";
}

// The wider result leaves room for -1 as "missing or not a tCIU32": even the stored value
// 0xFFFFFFFF comes back as 4294967295 and cannot be mistaken for it.
int64_t u32Item(tCItypedData *list, const char *name)
{
	const tCItdpEntry *e = cZTVFG::FindInTDP(list, name);
	if (!e || e->type != kCItdpU32)
		return -1;
	// The value is reached through an untyped pointer; copying its bytes needs no assumption about
	// its alignment.
	tCIU32 v = 0;
	std::memcpy(&v, e->value, sizeof v);
	return v;
}

} // namespace

// Boards of the default set with the fixture install directory.
class CamFileLoad : public cOrvikTest
{
protected:
	// The variable is set before a test opens a board, and a child process made by fork inherits
	// it. The earlier state is kept because the environment outlives the test.
	void SetUp() override
	{
		cOrvikTest::SetUp();
		const char *old = std::getenv("ZENTREL_INSTALL_DIRS");
		hadDirs_ = old != nullptr;
		// Copied at once, since setenv below may make the pointer from getenv invalid.
		oldDirs_ = old ? old : "";
		setenv("ZENTREL_INSTALL_DIRS", ZT_INSTALL_FIXTURES, 1);
	}
	void TearDown() override
	{
		if (hadDirs_)
			setenv("ZENTREL_INSTALL_DIRS", oldDirs_.c_str(), 1);
		else
			unsetenv("ZENTREL_INSTALL_DIRS");
		cOrvikTest::TearDown();
	}
	// A file of the test's directory.
	std::string write(const std::string &name, const std::string &text)
	{
		const std::string path = dir_->file(name);
		// The temporary stream closes the file at the end of the statement. Writing a name a
		// second time replaces the old text, which the sync-mode test relies on.
		std::ofstream(path) << text;
		return path;
	}
	tCIU32 inquire(tCIp h, tCIU32 code, tCIRC *rc)
	{
		// A value no inquiry here answers with. Tests expect it back when a failed inquiry must
		// leave the output alone.
		tCIU32 value = 0xDEADBEEFu;
		*rc = CiCamFileInquire(h, code, &value);
		return value;
	}

	bool hadDirs_ = false;
	std::string oldDirs_;
};

// Slots 0 and 1 hold placeholders, slot 2 the parse name, slot 3 the list; another process that
// opens the board reads them from the driver.
TEST_F(CamFileLoad, CameraFileSlotsAreReadBackByASecondProcess)
{
	const std::string orvik = install("orvikCL.ztml");
	// The rows show what the slots keep: a name without '@' gets the mode "Default", and a name in
	// the wrong case is stored with the spelling of the real file. For a failing row the slot
	// texts are empty because they are not compared.
	const struct {
		std::string name;
		tCIRC rc;
		std::string slot2, mode, error;
	} rows[] = {
	    {"orvikCL.ztml", kCIEnoErr, "Default@" + orvik, "Default", ""},
	    {"ORVIKcl.ZTML", kCIEnoErr, "Default@" + orvik, "Default", ""},
	    {"Triggered@orvikCL.ztml", kCIEnoErr, "Triggered@" + orvik, "Triggered", ""},
	    {orvik, kCIEnoErr, "Default@" + orvik, "Default", ""},
	    {"Serial@" + orvik, kCIEnoErr, "Serial@" + orvik, "Serial", ""},
	    {"nothere.ztml", kCIEfileError, "", "",
	     "cZTVFGDMAQ2::VFGloadCameraFile(ERR:): cannot find 'nothere.ztml' camera file"},
	    {"Nope@orvikCL.ztml", kCIEbadFileFormat, "", "", ""},
	    {"", kCIEinvalidArg, "", "", ""},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		ASSERT_EQ(ZTSimReset(), 0);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		gOrvikPushed.clear();
		// The call takes a writable char pointer, so the row's constant name is copied.
		std::string name = r.name;
		ASSERT_EQ(CiVFGloadCameraFile(handle(board), name.data()), r.rc);
		if (!r.error.empty()) {
			EXPECT_TRUE(pushed(r.error));
		}
		// Nothing is read back after a failed load, so no child is started; the board is closed
		// here because `continue` skips the close at the end of the loop.
		if (r.rc != kCIEnoErr) {
			close(board);
			continue;
		}

		int out[2];
		ASSERT_EQ(pipe(out), 0);
		// The child opens the board itself, so its object has loaded no file. What it reports can
		// only have come from the driver's slots.
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		// The global close and write need their "::", because the fixture's close() and this
		// class's write() hide them inside a test.
		if (child == 0) {
			::close(out[0]);
			// Sent unchanged when the open or the inquiry fails, so that the comparison in the
			// parent shows a readable reason.
			std::string report = "no board";
			tCIp h = nullptr;
			if (CiVFGopen(kNode, 0, &h) == kCIEnoErr) {
				tCItypedData *s[4] = {};
				cZTVFG *other = cZTVFG::FromHandle(h);
				if (other->VFGinquire2(&s[0], &s[1], &s[2], &s[3], nullptr, nullptr,
				                       nullptr, nullptr, nullptr,
				                       nullptr) == kCIEnoErr)
					report = textItem(s[0], "--mt_key--") + "|" +
					         textItem(s[1], "--mt_key--") + "|" +
					         textItem(s[2], "CameraFilePath") + "|" +
					         textItem(s[3], "mode_name") + "|" +
					         std::to_string(u32Item(s[3], "xsize"));
				CiVFGclose(h);
			}
			(void)!::write(out[1], report.data(), report.size());
			// Leaves at once, without running exit handlers, static destructors or the rest of the
			// test in the copy of the parent. It also closes the child's end of the pipe.
			_exit(0);
		}
		::close(out[1]);
		std::string got;
		char buffer[4096];
		// Reads until end of file. That comes only because the parent has closed its own write end
		// above; with it open, read would wait forever after the child is gone.
		for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
			got.append(buffer, size_t(n));
		::close(out[0]);
		int status = 0;
		// Collects the child, so that none is left behind as a zombie while the next rows run.
		ASSERT_EQ(waitpid(child, &status, 0), child);
		EXPECT_EQ(got, "--mt_data--|--mt_data--|" + r.slot2 + "|" + r.mode + "|640");
		close(board);
	}
}

TEST_F(CamFileLoad, ConfigurationFileIsFoundParsedAndNamesTheCameraFile)
{
	const std::string dir = dir_->path();
	// Four files with one point each: a valid debug level, a bad one, no camera file named, and a
	// buffer count that is not a number.
	write("debug3.cfg", "CameraFile Triggered@orvikCL.ztml\nDriverDebug 3\n");
	write("debugx.cfg", "CameraFile orvikCL.ztml\nDriverDebug x\n");
	write("nocamera.cfg", "FrameBuffers 4\n");
	write("buffers.cfg", "CameraFile orvikCL.ztml\nFrameBuffers many\n");
	// The default name follows the node: node 8 takes the file ending in 4.0 and node 9 the one
	// ending in 4.1. The row with debug level "x" fails and yet has slot 0 filled, because the
	// path is stored before that value is refused.
	const struct {
		unsigned node;
		const char *name; // nullptr: the default name
		bool absolute;
		tCIRC rc;
		std::string slot0; // "" when slot 0 is not checked
		std::string line;
	} rows[] = {
	    {kNode, nullptr, false, kCIEnoErr, install("cfgOrvCL.4.0"),
	     "cZTVFGDMAQ2::VFGloadConfig: config file is '" + install("cfgOrvCL.4.0") + "' on 8"},
	    {9, nullptr, false, kCIEnoErr, install("cfgOrvCL.4.1"),
	     "cZTVFGDMAQ2::VFGloadConfig: config file is '" + install("cfgOrvCL.4.1") + "' on 9"},
	    {kNode, "CFGORVCL.4.1", false, kCIEnoErr, install("cfgOrvCL.4.1"),
	     "cZTVFGDMAQ2::VFGloadConfig: user specified 'CFGORVCL.4.1'"},
	    {kNode, "debug3.cfg", true, kCIEnoErr, dir + "/debug3.cfg",
	     "cZTVFGDMAQ2::VFGloadConfig: will use 3 driver debug"},
	    {kNode, "debugx.cfg", true, kCIEbadFileFormat, dir + "/debugx.cfg",
	     "cZTVFGDMAQ2::VFGloadConfig: 'DriverDebug'/'x' is invalid"},
	    {kNode, "nocamera.cfg", true, kCIEbadFileFormat, "", ""},
	    {kNode, "buffers.cfg", true, kCIEbadFileFormat, "",
	     "cZTVFGDMAQ2::VFGloadCameraFile(ERR:): 'FrameBuffers'/'many' is invalid"},
	    {kNode, "nothere.cfg", false, kCIEfileNotFound, "", ""},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name ? r.name : "default");
		ASSERT_EQ(ZTSimReset(), 0);
		cTestOrvik *board = openBare(r.node, 2);
		ASSERT_NE(board, nullptr);
		gOrvikPushed.clear();
		// A name marked absolute is put behind the test's directory; others are left bare for the
		// search. The empty string for the default is not passed on, since the call below gets a
		// null pointer in that case.
		std::string name = r.name ? (r.absolute ? dir + "/" + r.name : r.name) : "";
		EXPECT_EQ(CiVFGloadConfig(handle(board), r.name ? name.data() : nullptr), r.rc);
		if (!r.line.empty()) {
			EXPECT_TRUE(pushed(r.line)) << r.line;
		}
		if (r.absolute) {
			// The search writes a line with the name it looks for. A line holding both the search
			// function and this name would mean that a complete path was searched for all the
			// same.
			for (const std::string &line : gOrvikPushed) {
				EXPECT_FALSE(line.find("FindFileFromEnvCI") != std::string::npos &&
				             line.find(r.name) != std::string::npos)
				    << "a '/' name is not searched: " << line;
			}
		}
		tCItypedData *s[4] = {};
		ASSERT_EQ(board->VFGinquire2(&s[0], &s[1], &s[2], &s[3], nullptr, nullptr, nullptr,
		                             nullptr, nullptr, nullptr),
		          kCIEnoErr);
		if (!r.slot0.empty()) {
			EXPECT_EQ(textItem(s[0], "ConfigFilePath"), r.slot0);
		}
		if (r.rc == kCIEnoErr) {
			EXPECT_NE(textItem(s[1], "CameraFile"), "<none>")
			    << "the configuration is kept";
			// The width can only come from the camera file, so loading a configuration has also
			// loaded the camera file it names.
			EXPECT_EQ(u32Item(s[3], "xsize"), 640);
		}
		close(board);
	}
	// The debug level of a configuration reaches the board's driver flags.
	ASSERT_EQ(ZTSimReset(), 0);
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	std::string name = dir + "/debug3.cfg";
	ASSERT_EQ(CiVFGloadConfig(handle(board), name.data()), kCIEnoErr);
	tCIU32 flags = 0;
	// Read from the simulated driver's status and not from the board object, to show that the
	// level has left the process's own data.
	ASSERT_EQ(ZTSimGetStatusField(kNode, 1, offsetof(tZTstatusDynamic, deviceFlags), &flags),
	          0);
	// The level is held in the low four bits; the mask keeps other flags in the word from
	// disturbing the comparison.
	EXPECT_EQ(flags & 0xF, 3u);
}

TEST_F(CamFileLoad, DefaultConfigurationNeedsASwitchSetting)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	// All bits set is what the load takes as "no switch setting". It is written after the open, so
	// only the load meets it.
	ASSERT_EQ(
	    ZTSimSetStatusField(kNode, 1, offsetof(tZTstatusDynamic, switchSetting), 0xFFFFFFFFu),
	    0);
	// The null name matters: the switch setting is needed to form the default file name.
	EXPECT_EQ(CiVFGloadConfig(handle(board), nullptr), kCIEfailureErr);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::VFGloadConfig: invalid sw value!"));
}

// The inquiry codes on three modes: mode-level items win over the camera's, absent optional
// values have their defaults, "infinite" is answered as it is stored.
TEST_F(CamFileLoad, InquiryCodesTakeTheModeOverTheCamera)
{
	constexpr tCIU32 kInf = 0xFFFFFFFFu;
	const struct {
		const char *file;
		// The position is the inquiry code: 1 is packed, 2 and 4 are the offsets, 3 and 5 width
		// and height, 7 the time-out. Kitchen has 1024 at code 3 from its mode, while First sets
		// nothing of its own there and shows the camera's 640.
		std::vector<tCIU32> values; // codes 0 to 11
	} rows[] = {
	    {"orvikCL.ztml", {8, 0, 0, 640, 0, 480, 1, 5000, 0, kInf, 0, 0}},
	    {"Triggered@orvikCL.ztml", {8, 0, 0, 640, 0, 480, 1, kInf, 0, kInf, 0, 0}},
	    // Camera level: packed, RGBSwap, offsets 4 and 8, 640 x 480; mode level: not packed,
	    // normal, offsets 16 and 2, 1024 x 768, a time-out of 250.
	    {"Kitchen@kitchen.ztml", {10, 0, 16, 1024, 2, 768, 34, 250, 0, kInf, 0, 0}},
	    {"First@kitchen.ztml", {10, 1, 4, 640, 8, 480, 34, 5000, 0, kInf, 1, 0}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.file);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		tCIp h = handle(board);
		std::string name = r.file;
		ASSERT_EQ(CiVFGloadCameraFile(h, name.data()), kCIEnoErr);
		for (tCIU32 code = 0; code < 12; ++code) {
			SCOPED_TRACE(code);
			tCIRC rc;
			EXPECT_EQ(inquire(h, code, &rc), r.values[code]);
			EXPECT_EQ(rc, kCIEnoErr);
			// No value is auto on an Orvik board.
			EXPECT_EQ(inquire(h, code | 0x80000000u, &rc), 0u);
			EXPECT_EQ(rc, kCIEnoErr);
		}
		tCIRC rc;
		gOrvikPushed.clear();
		// 12 is the first code behind the table.
		inquire(h, 12, &rc);
		EXPECT_EQ(rc, kCIErangeErr);
		EXPECT_TRUE(pushed("cZTVFGDMAQ2::CamFileInquireTDP(ERR:): do not know 0x0000000C"));
		// The auto flag in the top bit does not get round the range check: with it removed the
		// code is 12 again.
		inquire(h, 0x8000000Cu, &rc);
		EXPECT_EQ(rc, kCIErangeErr);
		close(board);
	}
}

// The mode's time-out text: a number, "infinite", or nothing set by the mode.
TEST_F(CamFileLoad, AcquisitionTimeOutOfTheModeFallsBackToTheCamera)
{
	// Builds a small valid file in which only the camera's time-out and the mode's io element
	// vary, so a different result can be traced to these two.
	auto file = [&](const char *camera, const char *io) {
		return std::string("<?xml version=\"1.0\"?><zentrel_config><camera><features>"
		                   "<standard>cameralink</standard><make>Z</make><model>T</model>"
		                   "<xsize>64</xsize><ysize>4</ysize><bitdepth>8</bitdepth>"
		                   "<acquisition_timeout>") +
		       camera +
		       "</acquisition_timeout><format>1X-1Y</format><scan_type>Area "
		       "Scan</scan_type>"
		       "</features><modes><mode name=\"Default\"><comments>c</comments>" +
		       io + "</mode></modes></camera></zentrel_config>";
	};
	// The mode wins when it has a text: 0x40 is read as hexadecimal and gives 64, not the camera's
	// 700. An empty element counts as not set and falls back to 700. "soon" is not a fall-back
	// case: it is an error, and the output keeps its start value.
	const struct {
		const char *what, *camera, *io;
		tCIRC rc;
		tCIU32 value;
	} rows[] = {
	    {"no io", "700", "", kCIEnoErr, 700},
	    {"io without a time-out", "700", "<io><cc1_src source=\"High\"/></io>", kCIEnoErr, 700},
	    {"empty time-out", "700", "<io><acquisition_timeout></acquisition_timeout></io>",
	     kCIEnoErr, 700},
	    {"mode number", "700", "<io><acquisition_timeout>0x40</acquisition_timeout></io>",
	     kCIEnoErr, 64},
	    {"mode infinite", "700", "<io><acquisition_timeout>Infinite</acquisition_timeout></io>",
	     kCIEnoErr, 0xFFFFFFFFu},
	    {"camera infinite", "infinite", "", kCIEnoErr, 0xFFFFFFFFu},
	    {"mode text", "700", "<io><acquisition_timeout>soon</acquisition_timeout></io>",
	     kCIEbadFileFormat, 0xDEADBEEFu},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimReset(), 0);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		// The distance of the row from the start of the array is its index, so the files are
		// t0.ztml, t1.ztml and so on.
		std::string path = write(std::string("t") + std::to_string(&r - rows) + ".ztml",
		                         file(r.camera, r.io));
		// A time-out that cannot be read fails the load's camera data, not the parse.
		const tCIRC load = CiVFGloadCameraFile(handle(board), path.data());
		// The load reports the general failure; the precise code, bad file format, comes from the
		// inquiry below, which still finds the parsed list.
		EXPECT_EQ(load, r.rc == kCIEnoErr ? kCIEnoErr : kCIEfailureErr);
		tCIRC rc;
		EXPECT_EQ(inquire(handle(board), 7, &rc), r.value);
		EXPECT_EQ(rc, r.rc);
		if (r.rc == kCIEnoErr) {
			// The value cached in the board object at load time must agree with the one the
			// inquiry works out.
			EXPECT_EQ(board->AcqTimeout(), r.value);
		}
		close(board);
	}
}

TEST_F(CamFileLoad, LoadedAndAppliedCodesFollowTheAppliedRecord)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	tCIRC rc;
	// Before a load the two codes differ: "is it loaded" can be answered with 0, while "is it
	// applied" has no data to speak of and is an error.
	EXPECT_EQ(inquire(h, 4096, &rc), 0u);
	EXPECT_EQ(rc, kCIEnoErr);
	inquire(h, 4097, &rc);
	EXPECT_EQ(rc, kCIEcfgNotLoaded);
	tCItypedData *none = nullptr;
	EXPECT_EQ(board->CamFileInquire(nullptr, 3, nullptr, 0), kCIEnullArg);
	EXPECT_EQ(board->CamFileGetTDP(nullptr, "xsize", 0, nullptr,
	                               reinterpret_cast<tCItdpEntry **>(&none), 0),
	          kCIEnotConfigured);

	std::string name = "orvikCL.ztml";
	ASSERT_EQ(CiVFGloadCameraFile(h, name.data()), kCIEnoErr);
	EXPECT_EQ(inquire(h, 4096, &rc), 1u);
	EXPECT_EQ(rc, kCIEnoErr);
	// Loading alone fills the slots without touching the applied state, hence 0 with no error.
	EXPECT_EQ(inquire(h, 4097, &rc), 0u);
	EXPECT_EQ(rc, kCIEnoErr);
	ASSERT_EQ(CiVFGapplyCameraFile(h, name.data()), kCIEnoErr);
	EXPECT_EQ(inquire(h, 4097, &rc), 1u);
	EXPECT_EQ(rc, kCIEnoErr);
	// At this point both plain codes answer 1, so the 0 shows that the top bit turns the question
	// into "is this value auto", which these two are not.
	for (tCIU32 code : {4096u, 4097u}) {
		EXPECT_EQ(inquire(h, code | 0x80000000u, &rc), 0u);
		EXPECT_EQ(rc, kCIEnoErr);
	}
	// Loading again marks the data as not applied.
	ASSERT_EQ(CiVFGloadCameraFile(h, name.data()), kCIEnoErr);
	EXPECT_EQ(inquire(h, 4097, &rc), 0u);
}

namespace
{

// An engine object of the Hollis kind on a simulated node, with stand-ins for what the
// CoaXPress feature answers: the synthetic-data field, the revision test and the camera.
class cCXPkindBoard : public cZTVFGDMAQ2
{
public:
	// The virtual base cZTVFG is constructed by the most derived class, so it is named here and
	// not left to cZTVFGDMAQ2.
	explicit cCXPkindBoard(unsigned index) : cZTVFG(index, 2), cZTVFGDMAQ2(index, 2)
	{
		// The object is built directly and not through CiVFGopen, so the handle that leads back to
		// it is filled in by hand.
		mHandle = {7, this};
	}
	tCIU8 DataIsSynthetic() override { return synthetic; }
	tCIRC CXPtestRevision(int, int) override { return revision; }
	// Stands in for the camera and notes each question. The width, code 3 on link 255, is answered
	// with 4096 and anything else with 16, so a value in the wrong place is noticed.
	tCIRC CXPautoInquire(tCIU32 link, tCIU32 code, tCIU32 *value) override
	{
		asked.push_back(code);
		*value = link == 255 && code == 3 ? 4096 : 16;
		return kCIEnoErr;
	}
	uint32_t Width() const { return mCamWidth; }
	uint32_t Bits() const { return mCamBits; }
	int32_t LinkResetWO() const { return mLinkResetWO; }
	// Lets a test plant a value before a load, to see whether the load writes the member at all.
	void PokeLinkResetWO(int32_t value) { mLinkResetWO = value; }

	tCIU8 synthetic = 0;
	tCIRC revision = 0;
	std::vector<tCIU32> asked;
};

} // namespace

// "Default" values of a CoaXPress file are asked of the camera, never while the file loads.
TEST_F(CamFileLoad, CoaXPressAutoValuesAskTheCameraOutsideTheLoad)
{
	const struct {
		const char *what;
		tCIU8 synthetic;
		tCIRC revision;
		tCIRC rc;
		tCIU32 width;
		const char *line;
	} rows[] = {
	    {"camera answers", 0, 0, kCIEnoErr, 4096, nullptr},
	    {"synthetic data", 1, 0, kCIEnotSupported, 0,
	     "cZTVFGDMAQ2::CamFileInquire(ERR:): 0x00000003 (xsize) auto unsupported for synthetic "
	     "data"},
	    {"old camera", 0, -1, kCIEnotSupported, 0,
	     "cZTVFGDMAQ2::CamFileInquire(ERR:): 0x00000003 (xsize) auto unsupported for CXP "
	     "version"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimReset(), 0);
		cCXPkindBoard board(kNode);
		board.synthetic = r.synthetic;
		board.revision = r.revision;
		std::string name = "Auto@cxp.ztml";
		tCItypedData *list = nullptr;
		ASSERT_EQ(board.VFGloadCameraFile(name.data(), 1, &list), kCIEnoErr);
		// The caller owns the list it gets back. The calls below pass a null list and must
		// therefore work from what the load has stored.
		cZTVFG::FreeTDP(list);
		EXPECT_TRUE(board.asked.empty()) << "the load never asks the camera";
		// The width is auto and the camera was not asked, so it is still unknown and held as 0;
		// DoGetCamInfo fills it in at the end of the loop.
		EXPECT_EQ(board.Width(), 0u);
		EXPECT_EQ(board.GetCXPtimeout(), 1000u) << "no cxp_timeout: the parser's default";
		EXPECT_EQ(board.LinkResetWO(), 1);

		gOrvikPushed.clear();
		tCIU32 value = 0xDEADBEEFu;
		EXPECT_EQ(board.CamFileInquire(nullptr, 3, &value, 1), r.rc);
		if (r.rc == kCIEnoErr) {
			EXPECT_EQ(value, r.width);
		}
		if (r.line) {
			EXPECT_TRUE(pushed(r.line)) << r.line;
		}
		// The flag asks whether the value is auto; fixed values and time-outs never are.
		for (auto [code, isAuto] : {std::pair{3u, 1u}, {0u, 1u}, {5u, 0u}, {7u, 0u}}) {
			// This succeeds in all three rows, also where the value itself is refused, because
			// telling whether a value is auto takes the file alone.
			EXPECT_EQ(board.CamFileInquire(nullptr, code | 0x80000000u, &value, 0),
			          kCIEnoErr);
			EXPECT_EQ(value, isAuto) << code;
		}
		EXPECT_EQ(board.CamFileInquire(nullptr, 7, &value, 0), kCIEnoErr);
		EXPECT_EQ(value, 0xFFFFFFFFu) << "infinite";
		EXPECT_EQ(board.CamFileInquire(nullptr, 9, &value, 0), kCIEnoErr);
		// The major number sits in the upper half of the word: 2 << 16 is 0x20000.
		EXPECT_EQ(value, 0x20000u) << "max_cxp_version 2.0";
		if (r.rc == kCIEnoErr) {
			// The same call that runs within a load, now made outside it: this time the camera is
			// asked, and 4096 and 16 are its answers.
			EXPECT_EQ(board.DoGetCamInfo(nullptr), kCIEnoErr);
			EXPECT_EQ(board.Width(), 4096u);
			EXPECT_EQ(board.Bits(), 16u);
		}
	}
}

// The synchronisation names something, so any case of its two values is taken; another
// text still fails the inquiry.
TEST_F(CamFileLoad, SyncModeValuesAreTakenInAnyCase)
{
	std::ifstream in(install("cxp.ztml"));
	// The extra parentheses around the first iterator are needed; without them the line would
	// declare a function and not a string.
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const std::string original = "<sync_mode>LinkResetWO</sync_mode>";
	const size_t at = text.find(original);
	// Without this check a changed fixture would pass npos to replace() below, which throws.
	ASSERT_NE(at, std::string::npos);
	const struct {
		const char *value;
		tCIRC rc;
		int32_t linkResetWO;
	} rows[] = {
	    {"LinkResetWO", kCIEnoErr, 1}, {"linkresetwo", kCIEnoErr, 1},
	    {"LINKRESETWO", kCIEnoErr, 1}, {"Default", kCIEnoErr, 0},
	    {"default", kCIEnoErr, 0},     {"DEFAULT", kCIEnoErr, 0},
	    {"LinkReset", kCIEbadFileFormat, -2},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.value);
		ASSERT_EQ(ZTSimReset(), 0);
		// A fresh copy for each row keeps `at` valid, since the replaced text may be longer or
		// shorter than the original.
		std::string variant = text;
		variant.replace(at, original.size(), std::string("<sync_mode>") + r.value + "</sync_mode>");
		std::string name = "Default@" + write("sync.ztml", variant);
		cCXPkindBoard board(kNode);
		// -2 is neither of the two results, so it shows whether the load wrote the member. For
		// "LinkReset" it must still be there: an unknown text leaves the old value.
		board.PokeLinkResetWO(-2);
		tCItypedData *list = nullptr;
		// The load asks the camera information of the list it parsed.
		ASSERT_EQ(board.VFGloadCameraFile(name.data(), 1, &list), r.rc);
		if (r.rc == kCIEnoErr) {
			EXPECT_EQ(board.DoGetCamInfo(list), kCIEnoErr);
		}
		cZTVFG::FreeTDP(list);
		EXPECT_EQ(board.LinkResetWO(), r.linkResetWO);
		if (r.rc != kCIEnoErr) {
			EXPECT_TRUE(pushed(std::string("cZTVFGDMAQ2::DoGetCamInfo(ERR:): sync_mode is '") + r.value +
			                   "' (not known)"));
		}
	}
}

// A slot the driver refuses to store ends the load with the step's message.
TEST_F(CamFileLoad, RefusedSlotStoresEndTheLoad)
{
	const struct {
		// With 1 the load first clears the configuration path, so that is the store the fault
		// hits; with 0 the first store is the camera path. One fault thus reaches two different
		// steps.
		int clear;
		tCIRC rc; // 0: any failure
		const char *line;
	} rows[] = {
	    {1, 0, "cZTVFGDMAQ2::VFGloadCameraFile(ERR:): cannot clear cfg path"},
	    {0, kCIEfailureErr,
	     "cZTVFGDMAQ2::VFGloadCameraFile(ERR:): failed to manage camera path"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.line);
		ASSERT_EQ(ZTSimReset(), 0);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		gOrvikPushed.clear();
		// Injected after the open, so that the single failing store is used up by the load and not
		// by opening the board.
		ASSERT_EQ(ZTSimInjectFault(kNode, "ZT_DESC_SET", EIO, 1), 0);
		std::string name = "orvikCL.ztml";
		// A dummy that is not null and is never followed. The null expected below then proves that
		// the load resets the output on failure.
		tCItypedData *list = reinterpret_cast<tCItypedData *>(1);
		const tCIRC rc = board->VFGloadCameraFile(name.data(), r.clear, &list);
		// Cleared before the results are looked at, so that a fault that was not used up cannot
		// hit a later call.
		ASSERT_EQ(ZTSimClearFaults(), 0);
		if (r.rc) {
			EXPECT_EQ(rc, r.rc);
		} else {
			EXPECT_NE(rc, kCIEnoErr);
		}
		EXPECT_EQ(list, nullptr);
		EXPECT_TRUE(pushed(r.line));
		close(board);
	}
}
