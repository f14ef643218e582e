// Camera-file parsing of the second-generation engine: names, modes, features, modes' items.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "ZTciTools.h"
#include "ZTorvikFixture.h"
#include "board/core/ZTciLibBasePriv.h"
#include "support/TempDir.h"

namespace
{

// Runs camera files and camera names through the parser and checks three kinds of outcome: the
// returned code, the resulting list and the logged text. A list is compared by writing it to a
// file and matching that text against a golden file or a literal, while a failure is matched
// against the newest captured engine error. Log lines reach the tests through one global vector,
// filled by a callback that the fixture installs, so a step that inspects them must clear it
// first. Board objects are either opened through the base fixture or built directly with a chosen
// handle kind and index.
struct tLine {
	std::string title, text;
};
// File-wide because the log callback is a plain function and has no way to reach the fixture
// object.
std::vector<tLine> gLines;

int captureLine(unsigned, unsigned, const char *title, const char *text)
{
	// Both texts are copied into strings, so a captured line stays readable after the logging call
	// has returned.
	gLines.push_back({title, text});
	return 0;
}

// An engine object of any handle kind, with or without a device.
class cKindBoard : public cZTVFGDMAQ2
{
public:
	// cZTVFG is a virtual base, so this most derived class has to construct it itself; the
	// arguments that cZTVFGDMAQ2 would pass to it are ignored.
	cKindBoard(unsigned index, unsigned kind) : cZTVFG(index, 0), cZTVFGDMAQ2(index, 0)
	{
		// Set once the bases are built, so the kind given here is the one the parser sees. The
		// tests pass kNode as index for an object with a device and 0xFFFFFFFF for one without.
		mHandle = {kind, this};
	}
};

std::string install(const std::string &name)
{
	return std::string(ZT_INSTALL_FIXTURES) + "/" + name;
}

// A file that can't be opened gives an empty string rather than an error, which is why callers
// assert that golden text isn't empty before they compare with it.
std::string slurp(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

struct tListDeleter {
	// FreeTDP is static, so a list can be released with no board at hand, even after the board it
	// came from was closed. unique_ptr skips the call for a null list.
	void operator()(tCItypedData *list) const { cZTVFG::FreeTDP(list); }
};
using tList = std::unique_ptr<tCItypedData, tListDeleter>;

class CamFileParse : public cOrvikTest
{
protected:
	void SetUp() override
	{
		cOrvikTest::SetUp();
		// Cleared after the base set-up, so that lines captured before this point can't be taken
		// for the test's own.
		gLines.clear();
		ZTsetLogPush(captureLine);
	}

	// The list as CiTDPtoFile writes it.
	std::string dump(tCItypedData *list)
	{
		// Each call uses the same path, so the text is read back at once and comparisons are made
		// between strings, never between dump files.
		const std::string path = dir_.file("dump.tdp");
		EXPECT_EQ(CiTDPtoFile(list, path.c_str()), kCIEnoErr);
		return slurp(path);
	}
	// Walks from the newest line back and returns the first one that has the error title and
	// starts with the class prefix; rfind with position 0 is a prefix test. Errors logged under
	// another prefix are passed over, and an empty result means that no matching line was
	// captured.
	std::string lastError() const
	{
		for (auto line = gLines.rbegin(); line != gLines.rend(); ++line)
			if (line->title == "ELDB Error" &&
			    line->text.rfind("cZTVFGDMAQ2::", 0) == 0)
				return line->text;
		return "";
	}
	// Needs the whole text to match but ignores the title and the position, so it also finds a
	// line that later errors have followed.
	bool logged(const std::string &text) const
	{
		for (const tLine &line : gLines)
			if (line.text == text)
				return true;
		return false;
	}
	std::string write(const std::string &name, const std::string &text)
	{
		const std::string path = dir_.file(name);
		// The temporary stream is closed at the end of this statement, so the file is complete
		// before its path is handed to the parser.
		std::ofstream(path) << text;
		return path;
	}

	// A new fixture object is made for each test, so file names such as "dump.tdp" don't meet
	// across tests.
	TempDir dir_;
};

tList parse(cZTVFG &board, const std::string &name, tCIRC *rc)
{
	// Starts as null so that a parse which fails without storing a list still yields an empty
	// tList.
	tCItypedData *list = nullptr;
	*rc = board.DoParseCamFile(const_cast<char *>(name.c_str()), &list);
	// Ownership passes to the caller here; the code travels separately through rc, so a test can
	// check both.
	return tList(list);
}

} // namespace

// The split of every name form, with the exact line that reports it.
TEST_F(CamFileParse, NameFormsSplitIntoDirectoryModeAndFile)
{
	struct tCase {
		const char *name, *directory, *mode, *file;
		// The last number of the log line. In these cases it is 1 just when a slash follows the
		// "@" and none precedes it: "Fast@/cam.ztml" gives 1, while "Fast@camfile" gives 0
		// although its mode also comes first.
		int modeFirst;
	};
	// A slash on both sides makes the "@" part of the directory, so "a/b@c/d.ztml" gives "a/b@c"
	// and the mode falls back to "Default". A doubled "@" splits like a single one.
	const tCase cases[] = {
	    {"cam.ztml", "", "Default", "cam.ztml", 0},
	    {"Fast@/opt/cams/cam.ztml", "/opt/cams", "Fast", "cam.ztml", 1},
	    {"/opt/cams/Fast@camfile", "/opt/cams", "Fast", "camfile", 0},
	    {"a/b@c/d.ztml", "a/b@c", "Default", "d.ztml", 0},
	    {"dir/Fast@@camfile", "dir", "Fast", "camfile", 0},
	    {"Fast@camfile", "", "Fast", "camfile", 0},
	    // A file in the root directory keeps its "/".
	    {"/cam.ztml", "/", "Default", "cam.ztml", 0},
	    {"Fast@/cam.ztml", "/", "Fast", "cam.ztml", 1},
	};
	cKindBoard board(0xFFFFFFFFu, 10);
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.name);
		char directory[1024], mode[1024], file[1024];
		gLines.clear();
		// The three buffers are uninitialised, so a failed split has to end the test before they
		// are read.
		ASSERT_EQ(board.DoStripMode(const_cast<char *>(c.name), directory, mode, file),
		          kCIEnoErr);
		EXPECT_STREQ(directory, c.directory);
		EXPECT_STREQ(mode, c.mode);
		EXPECT_STREQ(file, c.file);
		char line[4096];
		// Built from the expected columns, not from the buffers, so the logged text is checked
		// independently of what the call stored.
		std::snprintf(line, sizeof line,
		              "cZTVFGDMAQ2::DoStripMode: '%s' gives '%s'/'%s'/'%s' (%d)", c.name,
		              c.directory, c.mode, c.file, c.modeFirst);
		// Exactly one line is allowed, which holds only because the vector was cleared at the top
		// of the loop.
		ASSERT_EQ(gLines.size(), 1u);
		EXPECT_EQ(gLines[0].title, "LDB Message");
		EXPECT_EQ(gLines[0].text, line);
	}
	char directory[1024], mode[1024], file[1024];
	char empty[] = "";
	EXPECT_EQ(board.DoStripMode(empty, directory, mode, file), kCIEinvalidArg);
	EXPECT_EQ(board.DoStripMode(nullptr, directory, mode, file), kCIEnullArg);
	// A name that could not fit the buffers is refused before anything is copied.
	std::string longName(1024, 'a');
	// The name has 1024 characters and needs 1025 bytes with its terminator, one more than a
	// buffer holds. The marker shows whether the refused call wrote to file.
	std::strcpy(file, "kept");
	EXPECT_EQ(board.DoStripMode(longName.data(), directory, mode, file), kCIEinvalidArg);
	EXPECT_STREQ(file, "kept");
}

// The kitchen-sink file holds every mode element, with XML comments inside each counted one:
// the counts are the entries read.
TEST_F(CamFileParse, KitchenSinkGivesTheGoldenListDeviceLessAndOnTheBoard)
{
	const std::string golden = slurp(std::string(ZT_GEN2_GOLDEN) + "/kitchen.tdp");
	// A missing golden file and a failed dump would both read as empty and compare equal, so this
	// has to stop the test first.
	ASSERT_FALSE(golden.empty());
	const std::string name = "Kitchen@" + install("kitchen.ztml");
	tCItypedData *list = nullptr;
	ASSERT_EQ(CiParseCamFile(const_cast<char *>(name.c_str()), 1, &list), kCIEnoErr);
	tList deviceLess(list);
	EXPECT_EQ(dump(deviceLess.get()), golden);

	cTestOrvik *board = open();
	ASSERT_NE(board, nullptr);
	tCIRC rc;
	// This list is still alive when the board is closed below and is freed at the end of the test.
	tList onBoard = parse(*board, name, &rc);
	ASSERT_EQ(rc, kCIEnoErr) << lastError();
	EXPECT_EQ(dump(onBoard.get()), golden);
	close(board);
}

// The CoaXPress file parses on a device-less Orvik object (its standard picks the branch)
// and on a CoaXPress kind with a device, where "Default" is the camera's value.
TEST_F(CamFileParse, CoaXPressFileGivesTheGoldenListDeviceLessAndOnTheBoard)
{
	const std::string golden = slurp(std::string(ZT_GEN2_GOLDEN) + "/cxp.tdp");
	ASSERT_FALSE(golden.empty());
	const std::string name = "Fixed@" + install("cxp.ztml");
	tCItypedData *list = nullptr;
	ASSERT_EQ(CiParseCamFile(const_cast<char *>(name.c_str()), 1, &list), kCIEnoErr)
	    << lastError();
	tList deviceLess(list);
	EXPECT_EQ(dump(deviceLess.get()), golden);

	cKindBoard board(kNode, 7);
	tCIRC rc;
	tList onBoard = parse(board, name, &rc);
	ASSERT_EQ(rc, kCIEnoErr) << lastError();
	EXPECT_EQ(dump(onBoard.get()), golden);

	tList autoMode = parse(board, "Auto@" + install("cxp.ztml"), &rc);
	ASSERT_EQ(rc, kCIEnoErr) << lastError();
	// With a device, a size or bit depth of "Default" is stored as 0xFFFFFFFF instead of failing
	// the parse; the list holds it as a 32-bit value, hence the cast.
	EXPECT_EQ(*static_cast<tCIU32 *>(cZTVFG::FindInTDP(autoMode.get(), "mode_xsize")->value),
	          0xFFFFFFFFu);
	EXPECT_EQ(*static_cast<tCIU32 *>(cZTVFG::FindInTDP(autoMode.get(), "mode_bitdepth")->value),
	          0xFFFFFFFFu);
	// Without a device nobody can ask the camera: "Default" is no number.
	cKindBoard noDevice(0xFFFFFFFFu, 7);
	tList failed = parse(noDevice, "Auto@" + install("cxp.ztml"), &rc);
	EXPECT_EQ(rc, kCIEbadFileFormat);
	EXPECT_EQ(lastError(), "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Auto' [31] bad xsize)");
}

// Which branch a file is read by, or why it is refused, by kind, standard and device.
TEST_F(CamFileParse, StandardDecidesTheBranchByKindAndDevice)
{
	// The same features, enough for either branch, go into every file, so the standard, the kind
	// and the device are all that vary. An empty standard leaves the element out altogether
	// instead of writing an empty one.
	auto file = [&](const char *standard) {
		std::string features =
		    "<make>Z</make><model>M</model><xsize>8</xsize><ysize>8</ysize>"
		    "<bitdepth>8</bitdepth><acquisition_timeout>1</acquisition_timeout>"
		    "<format>1X-1Y</format><scan_type>Area Scan</scan_type>"
		    "<num_links>1</num_links><link_speed>3.125</link_speed>"
		    "<power_links/>";
		if (*standard)
			features = std::string("<standard>") + standard + "</standard>" + features;
		return write(std::string("std") + standard + ".ztml",
		             "<zentrel_config><camera><features>" + features +
		                 "</features><modes><mode name=\"Default\"><comments>c</comments>"
		                 "</mode></modes></camera></zentrel_config>");
	};
	struct tCase {
		unsigned kind;
		bool device;
		const char *standard;
		// The first two are names of list entries, each looked up as the sign that its branch ran.
		const char *branch; // "CAMTIMEOUT", "EnablePoCL", or the error line
	};
	// With a device, kind and standard must agree: kind 7 takes "coaxpress" but not "CameraLink",
	// and kind 10 the reverse. Kind 8 also passes with no standard, whereas kind 10 is refused.
	// Without a device the standard alone picks the branch, so kind 10 reads a CoaXPress file and
	// kind 7 a Camera Link one, and leaving it out fails for both.
	const tCase cases[] = {
	    {7, true, "coaxpress", "CAMTIMEOUT"},
	    {8, true, "", "CAMTIMEOUT"},
	    {9, true, "CoaXPress", "CAMTIMEOUT"},
	    {7, true, "CameraLink",
	     "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): 'CameraLink' is bad std (0 1 1) for 7"},
	    {10, true, "cameralink", "EnablePoCL"},
	    {10, true, "", "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): '' is bad std (1 0 1) for 10"},
	    {10, true, "coaxpress",
	     "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): 'coaxpress' is bad std (0 1 1) for 10"},
	    {3, true, "coaxpress", "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): 3 classIndex"},
	    {10, false, "coaxpress", "CAMTIMEOUT"},
	    {7, false, "cameralink", "EnablePoCL"},
	    {7, false, "", "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): 7 classIndex"},
	    {10, false, "", "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): 10 classIndex"},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(std::to_string(c.kind) + (c.device ? " device " : " device-less ") +
		             c.standard);
		cKindBoard board(c.device ? kNode : 0xFFFFFFFFu, c.kind);
		gLines.clear();
		tCIRC rc;
		tList list = parse(board, file(c.standard), &rc);
		const std::string expected = c.branch;
		// Any other text in the column is the full error line, and the parse must then fail and
		// give no list.
		if (expected == "CAMTIMEOUT" || expected == "EnablePoCL") {
			ASSERT_EQ(rc, kCIEnoErr) << lastError();
			EXPECT_NE(cZTVFG::FindInTDP(list.get(), c.branch), nullptr);
		} else {
			EXPECT_EQ(rc, kCIEbadFileFormat);
			EXPECT_EQ(list, nullptr);
			EXPECT_EQ(lastError(), expected);
		}
	}
}

// One broken file per failing step: the code and the error line that closes the parse.
TEST_F(CamFileParse, BrokenFilesFailWithTheirCodeAndClosingLine)
{
	struct tCase {
		const char *file;
		tCIRC code;
		const char *line; // "" when the step logs no error line
	};
	const std::string notXml = install("broken/not_xml.ztml");
	// The table keeps only a pointer to this text, so the string has to live as long as the cases
	// do.
	const std::string opened =
	    "cZTVFGDMAQ2::DoParseCamFile(ERR:): ZTMLCamInitFile '" + notXml + "' failed";
	// The paths carry no mode prefix, so the "Default" mode is the one requested, and its name
	// appears in the mode errors. Most failures share one code, so the closing line is what tells
	// the steps apart; a file that can't be read as XML and a wrong root element have codes of
	// their own.
	const tCase cases[] = {
	    {"not_xml", kCIEfileError, opened.c_str()},
	    {"no_modes", kCIEbadFileFormat, ""},
	    {"mode_no_comments", kCIEbadFileFormat, ""},
	    {"mode_no_name", kCIEbadFileFormat, ""},
	    {"no_default", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [19] bad mode)"},
	    {"wrong_root", kCIEfailureErr,
	     "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): cam has no 'zentrel_config/camera/features'"},
	    {"no_make", kCIEbadFileFormat, ""},
	    {"xsize_default", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoGetUInt(ERR:): no uint on 'xsize'"},
	    {"bad_option", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): unknown option 'Swap'"},
	    {"bad_base", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): base has unknown key 'on'"},
	    {"no_standard", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): 10 classIndex"},
	    {"roi_xsize_default", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [31] bad xsize)"},
	    {"bad_packed_mode", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): unknown packing value 'maybe'"},
	    {"custom_no_taps", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [40] missing manual_taps)"},
	    {"tap_no_step", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [46] get tap/step)"},
	    {"reg_no_data", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [55] get zentrel_regs/reg/data)"},
	    {"ts_bad_period", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [62] get ts_period)"},
	    {"route_no_destination", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [74] get tarnel/destination)"},
	    {"bad_protocol", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [143] bad "
	     "serial_com/command/protocol)"},
	    {"baud_300", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [146] unsupported "
	     "serial_com/command/baud)"},
	    {"cxp_no_power_links", kCIEbadFileFormat, ""},
	    {"cxp_speed_4", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): speed is 4.000"},
	    {"cxp_bad_interface", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [84] bad "
	     "device_commands/command/interface)"},
	    {"cxp_bad_mark", kCIEbadFileFormat,
	     "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): 'Default' [126] bad cxp_regs_after/reg/address)"},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.file);
		// Without this, a case that expects no error line would find the one left by the case
		// before it.
		gLines.clear();
		const std::string path = install(std::string("broken/") + c.file + ".ztml");
		// A non-null start value proves that a failing parse itself resets the caller's pointer.
		// It is never dereferenced.
		tCItypedData *list = reinterpret_cast<tCItypedData *>(1);
		EXPECT_EQ(CiParseCamFile(const_cast<char *>(path.c_str()), 1, &list), c.code);
		EXPECT_EQ(list, nullptr);
		EXPECT_EQ(lastError(), c.line);
	}
}

// The modes list: kept by the board until its next parse, and listed from a file.
TEST_F(CamFileParse, ModesListIsKeptUntilTheNextParse)
{
	cTestOrvik *board = openBare();
	ASSERT_NE(board, nullptr);
	tCItypedData *modes = nullptr;
	// Before any parse the call succeeds and hands back null, so callers must check the list as
	// well as the code.
	EXPECT_EQ(CiGetModes(handle(board), &modes), kCIEnoErr);
	EXPECT_EQ(modes, nullptr);
	tCIRC rc;
	tList list = parse(*board, install("orvikCL.ztml"), &rc);
	ASSERT_EQ(rc, kCIEnoErr) << lastError();
	ASSERT_EQ(CiGetModes(handle(board), &modes), kCIEnoErr);
	ASSERT_NE(modes, nullptr);
	tCItypedData *again = nullptr;
	ASSERT_EQ(CiGetModes(handle(board), &again), kCIEnoErr);
	// The same pointer comes back because the board keeps the list. It is therefore not wrapped in
	// a tList, which would free it a second time.
	EXPECT_EQ(again, modes);
	// Each mode gives two entries, its name and its comment, both carrying the mode's zero-based
	// position in the file.
	EXPECT_EQ(dump(modes),
	          "NEW 3\n0\nmodeName\nDefault\nNEW 3\n0\nmodeComment\nFree running "
	          "640 x 480 x 8\nNEW 3\n1\nmodeName\nTriggered\nNEW 3\n1\nmodeComment\n"
	          "One frame per software trigger\nNEW 3\n2\nmodeName\nSerial\nNEW 3\n2\n"
	          "modeComment\nSends the camera its set-up\n");
	// A failing parse after the file opened leaves no modes; one before keeps them.
	list = parse(*board, "nowhere.ztml", &rc);
	// The file can't be opened, so the earlier list is untouched and the old pointer still holds.
	EXPECT_EQ(rc, kCIEfileError);
	ASSERT_EQ(CiGetModes(handle(board), &again), kCIEnoErr);
	EXPECT_EQ(again, modes);
	// A mode that is not in the file fails the parse; the file's modes stay listed.
	list = parse(*board, "Missing@" + install("orvikCL.ztml"), &rc);
	EXPECT_EQ(rc, kCIEbadFileFormat);
	EXPECT_EQ(list, nullptr);
	// Fetched anew, since this parse did open its file and the earlier pointer may no longer be
	// used.
	ASSERT_EQ(CiGetModes(handle(board), &again), kCIEnoErr);
	ASSERT_NE(again, nullptr);
	// Three modes with two entries each. The list is built from the whole file, whether or not the
	// requested mode is in it.
	EXPECT_EQ(again->count, 6u);
	list = parse(*board, install("broken/mode_no_name.ztml"), &rc);
	EXPECT_EQ(rc, kCIEbadFileFormat);
	ASSERT_EQ(CiGetModes(handle(board), &again), kCIEnoErr);
	EXPECT_EQ(again, nullptr);
	close(board);

	// The engine's listing of a file on a device-less object: a comment's tab and line feed
	// become blanks.
	cKindBoard tool(0xFFFFFFFFu, 7);
	ASSERT_EQ(tool.DoGetModes(nullptr,
	                          const_cast<char *>(install("broken/mode_no_name.ztml").c_str()),
	                          &modes),
	          kCIEbadFileFormat);
	const std::string twoModes = write(
	    "two.ztml", "<zentrel_config><camera><modes><mode name=\"A\"><comments>one\ttwo\nthree"
	                "</comments></mode><mode name=\"B\"><comments/></mode></modes></camera>"
	                "</zentrel_config>");
	ASSERT_EQ(tool.DoGetModes(nullptr, const_cast<char *>(twoModes.c_str()), &modes),
	          kCIEnoErr);
	// Unlike the list from CiGetModes, this one belongs to the caller and has to be freed here.
	tList owned(modes);
	// Mode B has an empty comments element and still gets its modeComment entry, so the two
	// entries per mode are kept.
	EXPECT_EQ(dump(modes), "NEW 3\n0\nmodeName\nA\nNEW 3\n0\nmodeComment\none two three\n"
	                       "NEW 3\n1\nmodeName\nB\nNEW 3\n1\nmodeComment\n\n");
}

// The override file replaces a good parse, never a failing one; an empty option is unset.
TEST_F(CamFileParse, OverrideFileReplacesAGoodParse)
{
	// A list of one entry without a mode_name, which makes it easy to tell from a parsed camera
	// file.
	const std::string override = write("override.tdp", "NEW 1\n0\nxsize\n32\n");
	struct tCase {
		const char *option;
		const char *file;
		tCIRC code;
		bool replaced;
	};
	const std::string missing = dir_.file("missing.tdp");
	const tCase cases[] = {
	    {override.c_str(), "orvikCL.ztml", kCIEnoErr, true},
	    {override.c_str(), "broken/no_default.ztml", kCIEbadFileFormat, false},
	    {missing.c_str(), "orvikCL.ztml", kCIEfileError, false},
	    {"", "orvikCL.ztml", kCIEnoErr, false},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.option);
		setenv("ZENTREL_OVERRIDE_CAMFN", c.option, 1);
		cKindBoard board(0xFFFFFFFFu, 10);
		tCIRC rc;
		tList list = parse(board, install(c.file), &rc);
		// Unset before the first check that can leave the test, so the setting can't leak into
		// later tests.
		unsetenv("ZENTREL_OVERRIDE_CAMFN");
		EXPECT_EQ(rc, c.code);
		// One side is a std::string, so this compares the text and not the pointers.
		if (c.option == missing) {
			EXPECT_TRUE(logged("cZTVFGDMAQ2::DoParseCamFile(ERR:): override to '" +
			                   missing + "' failed"));
		}
		if (c.code != kCIEnoErr) {
			EXPECT_EQ(list, nullptr);
			continue;
		}
		ASSERT_NE(list, nullptr);
		EXPECT_EQ(list->count == 1, c.replaced);
		// Reads as "mode_name is absent exactly when the list was replaced": for a replaced list
		// the left side is true and the right side false, and for a kept one the other way round.
		EXPECT_NE(cZTVFG::FindInTDP(list.get(), "mode_name") == nullptr, !c.replaced);
	}
}

TEST_F(CamFileParse, NameLookupsAndFieldNames)
{
	// The lookup ignores case and returns the position, or -1 for an unknown name. It is given no
	// length, so the table has to end with a null pointer.
	const char *table[] = {"alpha", "beta", nullptr};
	EXPECT_EQ(cZTVFGDMAQ2::DoGetStrNdx(table, "BETA"), 1);
	EXPECT_EQ(cZTVFGDMAQ2::DoGetStrNdx(table, "gamma"), -1);
	struct tCode {
		const char *const *table;
		const char *name;
		int index;
	};
	// Positions are pinned per table, because the same name can sit at different ones: "BoxIn24V3"
	// is 45 among the trigger sources but 44 among the encoder B sources. Inserting a name in the
	// middle of a table shifts the ones after it.
	const tCode codes[] = {
	    {cZTVFGDMAQ2::sTrigSrcStrs, "VFG0TSCT0", 10},
	    {cZTVFGDMAQ2::sTrigSrcStrs, "BoxInTTL0", 11},
	    {cZTVFGDMAQ2::sTrigSrcStrs, "boxindiff9", 31},
	    {cZTVFGDMAQ2::sTrigSrcStrs, "BoxInDiff8", -1},
	    {cZTVFGDMAQ2::sTrigSrcStrs, "BoxIn24V3", 45},
	    {cZTVFGDMAQ2::sEncASrcStrs, "SoftwareEncA", 8},
	    {cZTVFGDMAQ2::sEncBSrcStrs, "VFG0EncB", 4},
	    {cZTVFGDMAQ2::sEncBSrcStrs, "BoxIn24V3", 44},
	    {cZTVFGDMAQ2::sCCnSrcStrs, "VFG0CT3", 12},
	    {cZTVFGDMAQ2::sCCnSrcStrs, "EncoderQuadrature", 14},
	    {cZTVFGDMAQ2::sTNLSrcStrs, "VFG3CC4", 17},
	    {cZTVFGDMAQ2::sTNLSrcStrs, "VFG0ATSCT3", 21},
	    {cZTVFGDMAQ2::sTNLDest1, "BoxOutOpto0", 24},
	    {cZTVFGDMAQ2::sTNLDest1, "BoxOutOC3", 35},
	    {cZTVFGDMAQ2::sTStrigSrc, "LVALFallingEdge", 13},
	    {cZTVFGDMAQ2::sTStrigStrs, "EitherEdge", 5},
	    {cZTVFGDMAQ2::sTSstrs, "timing_sequencer_aux", 1},
	};
	for (const tCode &c : codes)
		EXPECT_EQ(cZTVFGDMAQ2::DoGetStrNdx(c.table, c.name), c.index) << c.name;
	// In the same order as the tables below. The counts catch an entry added or dropped at the
	// end, which the position checks above could miss.
	const int sizes[] = {46, 45, 45, 15, 22, 36, 14, 6, 2};
	const char *const *tables[] = {
	    cZTVFGDMAQ2::sTrigSrcStrs, cZTVFGDMAQ2::sEncASrcStrs, cZTVFGDMAQ2::sEncBSrcStrs,
	    cZTVFGDMAQ2::sCCnSrcStrs,  cZTVFGDMAQ2::sTNLSrcStrs,  cZTVFGDMAQ2::sTNLDest1,
	    cZTVFGDMAQ2::sTStrigSrc,   cZTVFGDMAQ2::sTStrigStrs,  cZTVFGDMAQ2::sTSstrs};
	for (size_t t = 0; t < std::size(tables); ++t) {
		int n = 0;
		while (tables[t][n])
			++n;
		EXPECT_EQ(n, sizes[t]) << t;
	}

	cKindBoard board(0xFFFFFFFFu, 10);
	// A leading digit and underscore alone don't bring the "F_" prefix, as "4_X" below comes back
	// unchanged.
	EXPECT_STREQ(board.DoFixFieldName("0_POCXP_EN_POWER"), "F_0_POCXP_EN_POWER");
	// Both sides are character pointers, so this demands the very pointer that was passed in, not
	// an equal copy.
	for (const char *same : {"4_X", "X_SIZE", "0X", "3"})
		EXPECT_EQ(board.DoFixFieldName(same), same);
}
