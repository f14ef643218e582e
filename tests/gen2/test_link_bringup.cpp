// The Orvik Camera Link bring-up on the simulated board: PoCL sources, the Mark I receiver
// calibration from its file, the front-end reset and the camera's serial commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ZTciIface.h"
#include "ZTorvikFixture.h"
#include "support/TempDir.h"

namespace
{

std::string install(const std::string &name)
{
	return std::string(ZT_INSTALL_FIXTURES) + "/" + name;
}

// The camera-file items the bring-up reads, as the camera-file parsers leave them.
struct tCamItems {
	// The defaults describe a camera file that brings the link up without sending anything. A
	// negative pocl or protocol, or a null iniFile, leaves the item out of the list, which is a
	// different case from an item with a bad value.
	int32_t pocl = -1; // -1: no item
	const char *iniFile = "ZTSimCLcal.ini";
	int32_t protocol = 2;
	tCIU32 baud = 16;
	std::vector<std::pair<std::string, std::string>> commands;
};

class OrvikLink : public cOrvikTest
{
protected:
	void SetUp() override
	{
		cOrvikTest::SetUp();
		// Set before any test opens a board, because the open reads this variable. A test that
		// needs another directory has to change it before its own open.
		setenv("ZENTREL_INSTALL_DIRS", ZT_INSTALL_FIXTURES, 1);
		gRevision = 1;
		ASSERT_EQ(ZTSimCLCameraSetBaud(kNode, 115200), 0);
		// The camera matches a command with its carriage return, which the bring-up adds to the
		// text from the list. Any other command gets no reply registered here.
		addReply("ID?\r", "ZTSIMCAM\r");
		addReply("GAIN=2\r", "OK\r");
	}
	void TearDown() override
	{
		for (tCItypedData *l : lists_)
			cZTVFG::FreeTDP(l);
		unsetenv("ZENTREL_INSTALL_DIRS");
		cOrvikTest::TearDown();
	}
	static void addReply(const std::string &command, const std::string &reply)
	{
		// A fatal assertion in a helper ends just the helper, so SetUp would go on after a failure
		// here, with the failure recorded.
		ASSERT_EQ(ZTSimCLCameraAddReply(kNode,
		                                reinterpret_cast<const uint8_t *>(command.data()),
		                                uint32_t(command.size()),
		                                reinterpret_cast<const uint8_t *>(reply.data()),
		                                uint32_t(reply.size())),
		          0);
	}
	// Builds the list in the form that the bring-up expects: scalar items are passed by address,
	// and the commands are spread over numbered send and receive items that belong together by
	// index.
	tCItypedData *items(cTestOrvik *b, const tCamItems &c)
	{
		tCItypedData *list = nullptr;
		const tCIU32 pocl = tCIU32(c.pocl), proto = tCIU32(c.protocol);
		if (c.pocl >= 0) {
			EXPECT_EQ(b->AddTDP(&list, kCItdpU32, 0, "EnablePoCL", &pocl), kCIEnoErr);
		}
		if (c.iniFile) {
			EXPECT_EQ(b->AddTDP(&list, kCItdpStrz, 0, "cl_ini_file", c.iniFile),
			          kCIEnoErr);
		}
		// A number and string pair is four bytes of count followed directly by a zero-terminated
		// text. The count is copied in because the buffer is a char array. The 22 characters and
		// their zero end well inside the 64 bytes.
		char counted[64] = {};
		const tCIU32 count = tCIU32(c.commands.size());
		std::memcpy(counted, &count, 4);
		std::strcpy(counted + 4, "--_serial_cmd_count_--");
		EXPECT_EQ(b->AddTDP(&list, kCItdpU32strzPair, 0, "CL2_ser_cmd_count", counted),
		          kCIEnoErr);
		if (c.protocol >= 0) {
			EXPECT_EQ(b->AddTDP(&list, kCItdpU32, 0, "CL2_proto", &proto), kCIEnoErr);
		}
		EXPECT_EQ(b->AddTDP(&list, kCItdpU32, 0, "CL2_baud", &c.baud), kCIEnoErr);
		for (size_t k = 0; k < c.commands.size(); ++k) {
			char key[48];
			// The index has four digits with leading zeros, so command 0 is sent from
			// CL2_ser_snd_0000 and checked against CL2_ser_rcv_0000.
			std::snprintf(key, sizeof key, "CL2_ser_snd_%04zu", k);
			EXPECT_EQ(b->AddTDP(&list, kCItdpStrz, 0, key, c.commands[k].first.c_str()),
			          kCIEnoErr);
			std::snprintf(key, sizeof key, "CL2_ser_rcv_%04zu", k);
			EXPECT_EQ(
			    b->AddTDP(&list, kCItdpStrz, 0, key, c.commands[k].second.c_str()),
			    kCIEnoErr);
		}
		lists_.push_back(list);
		return list;
	}
	static tZTsimOrvikLink link(unsigned node = kNode)
	{
		tZTsimOrvikLink l{};
		EXPECT_EQ(ZTSimOrvikLinkState(node, &l), 0);
		return l;
	}
	static std::string heard()
	{
		// The camera reports how many bytes it heard, which can be more than it stored, so the
		// length is cut to the buffer before the string is built.
		uint8_t bytes[4096];
		uint32_t count = 0;
		EXPECT_EQ(ZTSimCLCameraHeard(kNode, bytes, sizeof bytes, &count), 0);
		return std::string(reinterpret_cast<char *>(bytes),
		                   std::min<uint32_t>(count, 4096));
	}
	static uint32_t heardCount()
	{
		uint32_t count = 0;
		// Without a buffer the call gives just the count, which goes on growing when the camera
		// has stopped storing bytes.
		EXPECT_EQ(ZTSimCLCameraHeard(kNode, nullptr, 0, &count), 0);
		return count;
	}
	bool logged(const std::string &text) const
	{
		return std::find(gOrvikPushed.begin(), gOrvikPushed.end(), text) !=
		       gOrvikPushed.end();
	}
	// Register writes of the receiver controls since mark().
	size_t receiverWrites(unsigned node = kNode)
	{
		size_t n = 0;
		// Counts writes to registers 612 and 613, so 0 proves that no calibration step was
		// started.
		for (const tRegWrite &w : registerWrites(node))
			n += (w.reg == 612 || w.reg == 613) ? 1 : 0;
		return n;
	}
	// Stores the board configuration list with an EnablePoCL text.
	void configure(cTestOrvik *b, const char *pocl)
	{
		tCItypedData *list = nullptr;
		ASSERT_EQ(b->AddTDP(&list, kCItdpStrz, 0, "EnablePoCL", pocl), kCIEnoErr);
		// The list goes into slot 1, where it outlives this helper and stays until another list or
		// null replaces it. The local list is freed at once, so the driver does not depend on it.
		ASSERT_EQ(b->TDPtoDriver(list, 1, 0), kCIEnoErr);
		cZTVFG::FreeTDP(list);
	}
	std::vector<tCItypedData *> lists_;
};

TEST_F(OrvikLink, MarkICalibratesResetsAndSendsTheCommandsAndTheFile)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCamItems c;
	// A reply's carriage return stays in the ring unless the expected text has it.
	c.commands = {{"ID?", "ZTSIMCAM\r"},
	              {"GAIN=2", "ok"},
	              {"_send_file_@BEGIN@END", install("ZTSimSerialCmds.txt")}};
	// Messages from the open are dropped, so the checks below find only what the bring-up reports.
	gOrvikPushed.clear();
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEnoErr);
	const tZTsimOrvikLink l = link();
	EXPECT_EQ(l.pocl, 0x3u); // the default mask on the first frame grabber's connectors
	EXPECT_EQ(std::vector<int32_t>(l.phase, l.phase + 6),
	          (std::vector<int32_t>{3, -12, 0, 0, 0, 0}));
	// One PLL step for each unit of phase, in either direction: 3 for channel 0 and 12 for the -12
	// of channel 1.
	EXPECT_EQ(l.pllSteps, 15u);
	EXPECT_EQ(std::vector<uint32_t>(l.delay[0], l.delay[0] + 5),
	          (std::vector<uint32_t>{1, 2, 3, 4, 5}));
	EXPECT_EQ(std::vector<uint32_t>(l.delay[1], l.delay[1] + 5),
	          (std::vector<uint32_t>{10, 11, 0, 13, 31}));
	EXPECT_EQ(l.delayLoads, 10u); // channel 2 has phase 0: no lane delays
	EXPECT_EQ(std::vector<uint32_t>(l.pllResets, l.pllResets + 6),
	          (std::vector<uint32_t>{1, 1, 1, 0, 0, 0}));
	for (int ch = 0; ch < 6; ++ch) {
		EXPECT_EQ(l.alignEnabled[ch], ch < 3 ? 1u : 0u) << ch;
		EXPECT_EQ(l.alignLocked[ch], ch < 3 ? 1u : 0u) << ch;
	}
	EXPECT_EQ(l.frontEndResets, 1u);
	EXPECT_EQ(l.badWrites, 0u);
	// Of the command file only A and B went out, the lines between the BEGIN and END markers named
	// in the command, each with a carriage return.
	EXPECT_EQ(heard(), "ID?\rGAIN=2\rA\rB\r");
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit: read 'ZTSIMCAM\r'"));
	// The expected text is as long as the part of the reply that is read: two characters for "ok".
	// The carriage return of "OK\r" therefore stays behind and is what the read after the file
	// finds, as the last message shows.
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit: read 'OK'"));
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit: PoCL 15/0x0000000F default"));
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit: we read 1/'\r'"));
	// The port is free again.
	tCIU32 info[4];
	// Asking for the port's settings fails when the port is closed, so this shows that the
	// bring-up closed it after the last command.
	EXPECT_EQ(CiCLinfo(handle(b), &info[0], &info[1], &info[2], &info[3]), kCIEnotOpen);
}

// A camera file's mode with serial commands and a command file, applied through the C entry.
TEST_F(OrvikLink, ACameraFilesSerialModeBringsTheLinkUp)
{
	TempDir dir;
	const std::string path = dir.file("serial.ztml");
	// The stream is a temporary, so it is closed, and the text is on disk, when this statement
	// ends and before the driver parses the file. The raw string is interrupted once to put in the
	// path of the command file.
	std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<zentrel_config>
  <camera>
    <features>
      <standard>cameralink</standard>
      <make>Zentrel</make>
      <model>Simulated CL</model>
      <xsize>640</xsize>
      <ysize>480</ysize>
      <bitdepth>8</bitdepth>
      <acquisition_timeout>5000</acquisition_timeout>
      <format>1X-1Y</format>
      <scan_type>Area Scan</scan_type>
      <cl_ini_file>ZTSimCLcal.ini</cl_ini_file>
      <pocl><base>default</base><med_full>disable</med_full></pocl>
    </features>
    <modes>
      <mode name="Serial">
        <comments>Sends the camera its set-up</comments>
        <mode_roi>
          <format>1X-1Y</format>
          <xsize>640</xsize>
          <ysize>480</ysize>
          <bitdepth>8</bitdepth>
        </mode_roi>
        <serial_com protocol="ascii+cr" baud="115200">
          <command><send>ID?</send><recieve>ZTSIMCAM</recieve></command>
          <command><send>GAIN=2</send><recieve>OK</recieve></command>
          <command><send>_send_file_@BEGIN@END</send><recieve>)"
	                    << install("ZTSimSerialCmds.txt") << R"(</recieve></command>
        </serial_com>
      </mode>
    </modes>
  </camera>
</zentrel_config>
)";
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	// The part before the @ picks the mode in the camera file and the rest is its path.
	std::string name = "Serial@" + path;
	gOrvikPushed.clear();
	EXPECT_EQ(CiVFGapplyCameraFile(handle(b), name.data()), kCIEnoErr);
	const tZTsimOrvikLink l = link();
	// Base power on and medium/full power off give the mask 1, in place of the default 15.
	EXPECT_EQ(l.pocl, 0x1u);
	EXPECT_EQ(l.pllSteps, 15u);
	EXPECT_EQ(l.delayLoads, 10u);
	EXPECT_EQ(l.frontEndResets, 1u);
	EXPECT_EQ(heard(), "ID?\rGAIN=2\rA\rB\r");
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit: PoCL 1/0x00000001 from camf"));
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit: 3 serial cmds"));
	// The reply's carriage return waits in the ring and spoils the next check, which is only
	// reported.
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit: read 'ZTSIMCAM'"));
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): read '\rO' not 'OK' (we continue)"));
}

// A command file that names a device, a FIFO or a file past the bound used to hold the
// application for ever (or send without end); each is refused and the next command follows.
TEST_F(OrvikLink, ACommandFileThatCannotBeReadWholeIsRefusedAndTheNextCommandFollows)
{
	TempDir dir;
	const std::string fifo = dir.file("commands.fifo");
	// Nothing ever opens the writing end, so a plain blocking open for reading would wait here
	// without end.
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const std::string large = dir.file("large.txt");
	{
		// The inner block closes the stream, so the whole file is written before the bring-up
		// looks at its size.
		std::ofstream out(large);
		// One hash, 1022 letters and the line end are 1024 bytes, and 1024 such lines are 1048576
		// bytes, exactly the bound. The two bytes that follow take the file over it.
		const std::string comment = "#" + std::string(1022, 'x') + "\n"; // 1 KiB a line
		for (int n = 0; n < 1024; ++n)
			out << comment;
		out << "A\n"; // two bytes past the bound, and a line that must not go out
	}
	const std::string path = dir.file("refused.ztml");
	std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<zentrel_config>
  <camera>
    <features>
      <standard>cameralink</standard>
      <make>Zentrel</make>
      <model>Simulated CL</model>
      <xsize>640</xsize>
      <ysize>480</ysize>
      <bitdepth>8</bitdepth>
      <acquisition_timeout>5000</acquisition_timeout>
      <format>1X-1Y</format>
      <scan_type>Area Scan</scan_type>
      <cl_ini_file>ZTSimCLcal.ini</cl_ini_file>
    </features>
    <modes>
      <mode name="Serial">
        <comments>Commands from files that cannot be read whole</comments>
        <mode_roi>
          <format>1X-1Y</format>
          <xsize>640</xsize>
          <ysize>480</ysize>
          <bitdepth>8</bitdepth>
        </mode_roi>
        <serial_com protocol="ascii+cr" baud="115200">
          <command><send>_send_file_</send><recieve>/dev/zero</recieve></command>
          <command><send>_send_file_</send><recieve>)"
	                    << fifo << R"(</recieve></command>
          <command><send>_send_file_</send><recieve>)"
	                    << large << R"(</recieve></command>
          <command><send>_send_file_</send><recieve>/no/such/file</recieve></command>
          <command><send>_send_file_@BEGIN@END</send><recieve>)"
	                    << install("ZTSimSerialCmds.txt") << R"(</recieve></command>
          <command><send>ID?</send><recieve></recieve></command>
        </serial_com>
      </mode>
    </modes>
  </camera>
</zentrel_config>
)";
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	std::string name = "Serial@" + path;
	gOrvikPushed.clear();
	EXPECT_EQ(CiVFGapplyCameraFile(handle(b), name.data()), kCIEnoErr);
	// Just the good file and the last command are heard. Had the large file been sent up to some
	// point, its own "A" would appear here a second time.
	EXPECT_EQ(heard(), "A\rB\rID?\r");
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): '/dev/zero' is not a regular file"));
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): '" + fifo + "' is not a regular file"));
	EXPECT_TRUE(
	    logged("cZTVFGOrvCL::AfterCONinit(ERR:): '" + large + "' is over 1048576 bytes"));
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): '/no/such/file' failed open"));
	// The port is free again.
	tCIU32 info[4];
	EXPECT_EQ(CiCLinfo(handle(b), &info[0], &info[1], &info[2], &info[3]), kCIEnotOpen);
}

// The bounds themselves: a file of exactly 1 MiB and a line sent that fills the serial buffer
// are read; a byte more of either refuses the file before any of its lines goes out.
TEST_F(OrvikLink, ACommandFileIsReadUpToItsBoundsAndRefusedPastThem)
{
	// Mark II skips the receiver calibration, so the rows are about the command file alone.
	gRevision = 2;
	TempDir dir;
	const std::string kib = "#" + std::string(1022, 'x') + "\n";
	std::string mib;
	// 1023 KiB; each of the first two rows adds the last part itself. In full.txt that is 1 + 1020
	// + 1 + 2 = 1024 bytes, which makes 1 MiB exactly, and over.txt has one letter more.
	for (int n = 0; n < 1023; ++n)
		mib += kib;
	const std::string longest = "A" + std::string(4093, 'x'); // 4095 bytes with its line end
	// The first pair probes the size of the file and the second that of a line. The last row has a
	// good first line and a bad second one without a line end: nothing of it may be sent, so the
	// lines have to be checked before the first goes out.
	const struct {
		const char *name;
		std::string text;
		std::string sent; // empty: the file is refused
	} rows[] = {
	    {"full.txt", mib + "#" + std::string(1020, 'x') + "\nA\n", "A\r"},
	    {"over.txt", mib + "#" + std::string(1021, 'x') + "\nA\n", ""},
	    {"longest.txt", longest + "\nB\n", longest + "\rB\r"},
	    {"toolong.txt", longest + "x\nB\n", ""},
	    {"toolongtail.txt", "A\nB" + std::string(4095, 'x'), ""},
	};
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	b->SetIntOpt(14, 1); // a short wait for the reply after the file
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		const std::string file = dir.file(r.name);
		std::ofstream(file) << r.text;
		tCamItems c;
		c.commands = {{"_send_file_", file}, {"ID?", ""}};
		gOrvikPushed.clear();
		const uint32_t before = heardCount(); // the camera counts all it heard
		EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEnoErr);
		const std::string expected = r.sent + "ID?\r";
		// The count is checked in every row, but the content just while it fits what the camera
		// stores. The longest.txt row sends 4097 bytes and the 4 of the next command, which is
		// already past 4096, so from there on the count alone decides.
		EXPECT_EQ(heardCount() - before, expected.size());
		// It keeps the first 4 KiB.
		if (before + expected.size() <= 4096) {
			EXPECT_EQ(heard().substr(before), expected);
		}
		bool refusal = false;
		for (const std::string &text : gOrvikPushed)
			refusal |= text.find(" is over ") != std::string::npos;
		EXPECT_EQ(refusal, r.sent.empty());
		if (std::string(r.name) == "toolong.txt") {
			EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): '" + file +
			                   "' (ln 0) is over 4095 bytes"));
		}
	}
	// The messages are cleared at the start of a round, so those of the last row are still there
	// after the loop. Lines are numbered from 0, so the second line is "ln 1".
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): '" + dir.file("toolongtail.txt") +
	                   "' (ln 1) is over 4095 bytes"));
}

// Only the lines that go out are held to the serial buffer: a comment, a line before the start
// prefix and one after the stop prefix may be of any length, and are skipped whole.
TEST_F(OrvikLink, LongLinesThatAreNotSentLeaveTheFileSent)
{
	gRevision = 2;
	TempDir dir;
	// More than twice the 4095 bytes that a sent line may have, so a reader that holds each line
	// to the serial buffer would refuse these files.
	const std::string longText(10000, 'x');
	const struct {
		const char *name, *send;
		std::string text;
	} rows[] = {
	    {"comment.txt", "_send_file_", "#" + longText + "\nA\n#" + longText + "\nB\n"},
	    {"comment-last.txt", "_send_file_", "A\nB\n#" + longText},
	    {"around.txt", "_send_file_@BEGIN@END",
	     longText + "\nBEGIN\nA\n#" + longText + "\nB\nEND\n" + longText + "\n"},
	};
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	b->SetIntOpt(14, 1);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		const std::string file = dir.file(r.name);
		std::ofstream(file) << r.text;
		tCamItems c;
		c.commands = {{r.send, file}, {"ID?", ""}};
		gOrvikPushed.clear();
		const uint32_t before = heardCount();
		EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEnoErr);
		// "A\r", "B\r" and "ID?\r" are 2 + 2 + 4 bytes. A piece of a long line that was taken for
		// a line of its own would raise the count.
		EXPECT_EQ(heardCount() - before, 8u);
		if (before + 8 <= 4096) {
			EXPECT_EQ(heard().substr(before), "A\rB\rID?\r");
		}
		for (const std::string &text : gOrvikPushed)
			EXPECT_EQ(text.find(" is over "), std::string::npos) << text;
	}
}

TEST_F(OrvikLink, MarkIISkipsTheCalibrationFile)
{
	gRevision = 2;
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCamItems c;
	// No such file exists, so success here proves that the Mark II path does not look for it.
	c.iniFile = "NoSuchCalibration.ini";
	c.commands = {{"ID?", "ZTSIMCAM"}};
	mark();
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEnoErr);
	EXPECT_EQ(receiverWrites(), 0u);
	EXPECT_EQ(link().frontEndResets, 1u);
	EXPECT_EQ(heard(), "ID?\r");
	// Mark I needs the file.
	gRevision = 1;
	// The same items now fail, which ties the need for the file to the revision. The next two
	// cases keep the errors apart: a name without a file is kCIEfileNotFound, while a missing item
	// is kCIEparseErr.
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEfileNotFound);
	c.iniFile = nullptr;
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEparseErr);
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): no 'cl_ini_file'"));
	// Revision 0 stands for one that could not be read. The bring-up stops with an error instead
	// of assuming either board.
	gRevision = 0;
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEfailureErr);
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): failed to determine board revision"));
}

TEST_F(OrvikLink, SerialItemsThatCannotBeSentEndTheBringUpAfterThePower)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	// A protocol that is not supported, no protocol item at all, and a baud code that is not
	// supported. The missing item has an error of its own.
	const struct {
		int32_t protocol;
		tCIU32 baud;
		tCIRC rc;
	} rows[] = {{3, 16, kCIEnotSupported}, {-1, 16, kCIEfailureErr}, {2, 3, kCIEnotSupported}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.protocol);
		tCamItems c;
		c.protocol = r.protocol;
		c.baud = r.baud;
		c.commands = {{"ID?", ""}};
		gRevision = 1;
		mark();
		EXPECT_EQ(b->AfterCONinit(items(b, c)), r.rc);
		// The serial items are checked after power and calibration, so both are in place when the
		// bring-up fails; the camera has heard nothing and the port is not left open.
		EXPECT_EQ(link().pocl, 0x3u);
		EXPECT_GT(receiverWrites(), 0u);
		EXPECT_EQ(heard(), "");
		tCIU32 info[4];
		EXPECT_EQ(CiCLinfo(handle(b), &info[0], &info[1], &info[2], &info[3]), kCIEnotOpen);
	}
	// No commands: the port is not touched.
	tCamItems none;
	// The default items hold a count of 0, and with that the bring-up succeeds without a serial
	// exchange.
	EXPECT_EQ(b->AfterCONinit(items(b, none)), kCIEnoErr);
	// A port held elsewhere.
	cTestOrvik *holder = open(kNode, 1);
	ASSERT_NE(holder, nullptr);
	ASSERT_EQ(CiCLinit(handle(holder), 8, 0, 1, 1), kCIEnoErr);
	tCamItems c;
	c.commands = {{"ID?", ""}};
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEresourceBusy);
	EXPECT_EQ(CiCLterm(handle(holder)), kCIEnoErr);
}

TEST_F(OrvikLink, ABadCalibrationFileWritesNoCalibration)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	// One row for each rule of the parser: a delay of 40 is out of range (the good file goes up to
	// 31), a phase must follow a channel heading, 65 is too large a phase, and a phase without a
	// number becomes -999 and fails the same range test. The messages quote the line with its line
	// end.
	const struct {
		const char *file;
		const char *message;
	} rows[] = {
	    {"ZTSimCLcalBadDelay.ini",
	     "cZTVFGOrvCL::AfterCONinit(ERR:): 'Delay2=40\n' bad celay 40"},
	    {"ZTSimCLcalNoChannel.ini", "cZTVFGOrvCL::AfterCONinit(ERR:): 'Phase=3\n' bad ch -1"},
	    {"ZTSimCLcalBadPhase.ini",
	     "cZTVFGOrvCL::AfterCONinit(ERR:): 'Phase = 65\n' phase OOR 65"},
	    {"ZTSimCLcalNoPhaseValue.ini",
	     "cZTVFGOrvCL::AfterCONinit(ERR:): 'Phase =\n' phase OOR -999"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.file);
		tCamItems c;
		c.iniFile = r.file;
		c.commands = {{"ID?", ""}};
		gOrvikPushed.clear();
		mark();
		EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIErangeErr);
		// No write at all, even for entries ahead of the bad line: the file has to be read to its
		// end before the first channel is set.
		EXPECT_EQ(receiverWrites(), 0u);
		EXPECT_TRUE(logged(r.message));
		EXPECT_EQ(heard(), "");
	}
}

// The search finds only regular files, but one past the bound is refused like a file that
// cannot be opened, and nothing is calibrated.
TEST_F(OrvikLink, ACalibrationFilePastTheBoundIsRefused)
{
	TempDir dir;
	{
		std::ofstream out(dir.file("big.ini"));
		// The file starts with a valid channel and phase, so a reader that stopped at the bound
		// and used what it had would calibrate channel 0 and be caught by the write count.
		out << "[Channel0]\nPhase=3\n";
		out << std::string(size_t(1) << 20, '#') << "\n";
	}
	setenv("ZENTREL_INSTALL_DIRS", dir.path().c_str(), 1); // read by the open
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCamItems c;
	c.iniFile = "big.ini";
	c.commands = {{"ID?", ""}};
	gOrvikPushed.clear();
	mark();
	// Differs from the kCIEfileNotFound of a missing file: the search found this one and the read
	// refused it.
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEfileError);
	const std::string path = dir.file("big.ini");
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): '" + path + "' is over 1048576 bytes"));
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): cannot open '" + path + "'"));
	EXPECT_EQ(receiverWrites(), 0u);
	EXPECT_EQ(heard(), "");
}

TEST_F(OrvikLink, AHeldBusyBitStopsAfterTheEarlierChannels)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCamItems c;
	c.commands = {{"ID?", ""}};
	// Holds the PLL busy on channel 1, with -1 for no held delay; the later call turns this round
	// and holds the delay on channel 0.
	ASSERT_EQ(ZTSimOrvikLinkSetBusy(kNode, 2, 1, -1), 0);
	gOrvikPushed.clear();
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEfailureErr);
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): 0 of 12 on 1; PLL busy"));
	tZTsimOrvikLink l = link();
	// Channels are finished one after the other. Channel 0 has its phase and its five lane delays
	// when channel 1 stops at step 0 of the 12 that its phase of -12 needs, and the front-end
	// reset is never reached.
	EXPECT_EQ(l.phase[0], 3);
	EXPECT_EQ(l.delayLoads, 5u);
	EXPECT_EQ(l.frontEndResets, 0u);

	ASSERT_EQ(ZTSimOrvikLinkSetBusy(kNode, 2, -1, 0), 0);
	gOrvikPushed.clear();
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEfailureErr);
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): 5 on 0; delay 5 busy"));
	EXPECT_EQ(heard(), "");
}

TEST_F(OrvikLink, AChannelWithoutAPhaseIsSkipped)
{
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	tCamItems c;
	// Channels 0 and 2 have phases 2 and 1, which makes 3 PLL steps, and five lane delays each,
	// which makes 10 loads. The missing channel 1 brings a warning and does not fail the bring-up.
	c.iniFile = "ZTSimCLcalNoPhase1.ini";
	gOrvikPushed.clear();
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEnoErr);
	const tZTsimOrvikLink l = link();
	EXPECT_EQ(l.pllSteps, 3u);
	EXPECT_EQ(l.phase[0], 2);
	EXPECT_EQ(l.phase[2], 1);
	EXPECT_EQ(l.delayLoads, 10u);
	EXPECT_EQ(l.delay[0][0], 0u); // delays the file did not give are written as 0
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(WARN:): chan 1 has no phase; skipped"));
}

TEST_F(OrvikLink, PowerComesFromTheConfigurationTheCameraFileOrTheDefault)
{
	gRevision = 2;
	// The configuration wins over the camera file, and the default of 15 is used when neither
	// gives a value. The first board drives bits 0 and 1 and the second bits 2 and 3. A configured
	// value counts from the board's own connectors, so 0x1 on the second board becomes 4. The text
	// "010" is read as octal 8, which has no bit for the first board, so its power stays off.
	const struct {
		unsigned node;
		const char *cfg; // nullptr: no key
		int32_t camera;
		uint32_t pocl;
		const char *message;
	} rows[] = {
	    {kNode, nullptr, 2, 0x2, "cZTVFGOrvCL::AfterCONinit: PoCL 2/0x00000002 from camf"},
	    {kNode + 1, "0x1", 8, 0x4, "cZTVFGOrvCL::AfterCONinit: PoCL 4/0x00000004 from cfg"},
	    {kNode, "010", -1, 0x0, "cZTVFGOrvCL::AfterCONinit: PoCL 8/0x00000008 from cfg"},
	    {kNode + 1, nullptr, -1, 0xC, "cZTVFGOrvCL::AfterCONinit: PoCL 15/0x0000000F default"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.message);
		cTestOrvik *b = open(r.node, 1);
		ASSERT_NE(b, nullptr);
		// Power registers keep their value between rows, so they are zeroed on both boards;
		// otherwise the state of an earlier row could pass for the result of this one.
		for (unsigned n : {kNode, kNode + 1})
			for (uint32_t reg : {104u, 136u, 168u, 200u})
				ZTSimRegisterPoke(n, reg, 0);
		if (r.cfg) {
			configure(b, r.cfg);
		}
		tCamItems c;
		c.pocl = r.camera;
		gOrvikPushed.clear();
		EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEnoErr);
		EXPECT_EQ(link(r.node).pocl, r.pocl);
		EXPECT_TRUE(logged(r.message));
		if (r.cfg) {
			// A null list empties the slot. The configuration is held by the driver and not by the
			// handle, so the last row would otherwise find the "0x1" of the second row instead of
			// falling back to the default.
			ASSERT_EQ(b->TDPtoDriver(nullptr, 1, 0), kCIEnoErr);
		}
		close(b);
	}
	cTestOrvik *b = open(kNode, 1);
	ASSERT_NE(b, nullptr);
	configure(b, "zz");
	tCamItems c;
	// A configured value that is not a number is an error; the bring-up does not fall back to the
	// camera file or to the default.
	EXPECT_EQ(b->AfterCONinit(items(b, c)), kCIEparseErr);
	EXPECT_TRUE(logged("cZTVFGOrvCL::AfterCONinit(ERR:): cannot convert EnablePoCL of 'zz'"));
}

TEST(OrvikGetFinalInt, ReadsTheNumberAfterTheFirstEquals)
{
	// After the first equals sign, text is skipped up to the first digit, so "a=b=5" gives 5 and
	// "x7" gives 7. A minus counts only directly before the digit, which is why "- 3" gives 3.
	// Digits are read as decimal, so "007" is 7, and reading stops at the first other character.
	// Without an equals sign or a digit after it the result is -999, which the calibration then
	// rejects as out of range.
	const struct {
		const char *line;
		int value;
	} rows[] = {
	    {"Phase = -12", -12}, {"Delay2=40", 40},   {"Phase = x7", 7},  {"Phase=", -999},
	    {"Phase 3", -999},    {"a=b=5", 5},        {"Phase = - 3", 3}, {"Delay0 = 007", 7},
	    {"x=-0", 0},          {"Phase=12abc", 12}, {"Channel1", -999},
	};
	for (const auto &r : rows)
		EXPECT_EQ(cZTVFGOrvCL::GetFinalInt(r.line), r.value) << r.line;
}

} // namespace
