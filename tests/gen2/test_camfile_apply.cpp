// Applying camera files to the simulated Orvik board: clears, sources, routes, the applied
// record, and frames afterwards.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ZTorvikFixture.h"

namespace
{

// The order is part of the expectation: the first test compares write number k of an application
// with entry k, so 63 stands before 62 as the board code writes them. A register added to the
// clears must be put at its place in this order.
constexpr tCIU32 kCleared[] = {581, 526, 527, 588, 585, 589, 590, 592, 593, 594,
                               597, 598, 600, 601, 602, 603, 591, 63,  62,  64};

// `count` must stay below 32, because shifting a 32-bit 1 by 32 is undefined. Example: bits(0x25C,
// 6, 6) shifts to 9, masks with 0x3F and gives 9, while bits(0x25C, 0, 6) gives 28.
uint32_t bits(uint32_t word, unsigned first, unsigned count)
{
	return (word >> first) & ((1u << count) - 1);
}

// A camera file of 640 x 480 x 8 whose Default mode holds `body`.
std::string cameraText(const std::string &body)
{
	// `body` lands inside the mode element, behind its comments, so a test can pass an io,
	// zentrel_regs or timing_sequencer element. The size given here must agree with deliver(),
	// which checks 640 * 480 bytes per frame.
	return "<?xml version=\"1.0\"?><zentrel_config><camera><features>"
	       "<standard>cameralink</standard><make>Z</make><model>Apply</model>"
	       "<xsize>640</xsize><ysize>480</ysize><bitdepth>8</bitdepth>"
	       "<acquisition_timeout>5000</acquisition_timeout><format>1X-1Y</format>"
	       "<scan_type>Area Scan</scan_type><cl_ini_file>ZTSimCLcal.ini</cl_ini_file></features>"
	       "<modes><mode name=\"Default\">"
	       "<comments>c</comments>" +
	       body + "</mode></modes></camera></zentrel_config>";
}

} // namespace

// Points the search for installed files at the fixture directory for the length of a test, so that
// a bare name such as "orvikCL.ztml" resolves there. Tests write their own camera files with
// file(), apply them with apply() and prove the set-up by acquiring with deliver().
class CamFileApply : public cOrvikTest
{
protected:
	void SetUp() override
	{
		cOrvikTest::SetUp();
		// The environment belongs to the whole process, so the earlier value has to be kept for
		// the tests that run afterwards.
		const char *old = std::getenv("ZENTREL_INSTALL_DIRS");
		// Whether the variable existed is kept apart from its text, because a variable set to ""
		// and one that is not set must be restored differently.
		hadDirs_ = old != nullptr;
		// The text is copied before setenv runs, since the pointer from getenv may no longer be
		// valid after the variable is changed.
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
	// The counter in the name keeps a second body from overwriting the file of an earlier one
	// within the same test.
	std::string file(const std::string &body)
	{
		const std::string path = dir_->file("apply" + std::to_string(files_++) + ".ztml");
		// The stream is a temporary, destroyed at the end of this statement. The text is therefore
		// flushed and the file closed before the path is handed to a load.
		std::ofstream(path) << cameraText(body);
		return path;
	}
	// The name is taken by value because the C call wants a writable char pointer; the copy gives
	// it one, also when the caller passes a literal.
	tCIRC apply(cTestOrvik *board, std::string name)
	{
		return CiVFGapplyCameraFile(handle(board), name.data());
	}
	// Returns the answer to inquiry code 4097, whether the camera data are applied, and passes the
	// call's own result through `rc`. The odd start value makes an answer that was never written
	// show up as neither 0 nor 1.
	tCIU32 applied(cTestOrvik *board, tCIRC *rc)
	{
		tCIU32 value = 0xDEADBEEFu;
		*rc = CiCamFileInquire(handle(board), 4097, &value);
		return value;
	}
	// Acquires `count` frames of 640 x 480 x 8 into eight driver buffers and checks each.
	void deliver(cTestOrvik *board, tCIU32 count)
	{
		// A camera file must have been applied before, since the buffers take their size from it.
		// The ASSERT macros leave only this function on failure; the calling test goes on with its
		// next statement.
		tCIp h = handle(board);
		ASSERT_EQ(CiDrvrBuffConfigure(h, 8, 0, 0, 0, 0), kCIEnoErr);
		tCIU32 mapped = 0;
		tCIU8 **frames = nullptr;
		ASSERT_EQ(CiMapFrameBuffers(h, 0, &mapped, &frames), kCIEnoErr);
		ASSERT_EQ(mapped, 8u);
		ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
		for (tCIU32 k = 0; k < count; ++k) {
			SCOPED_TRACE(k);
			ASSERT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
			tCIU32 id = 0xFFFFFFFFu, stamped = 0xFFFFFFFFu;
			tCIU8 *frame = nullptr;
			ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
			EXPECT_EQ(id, k);
			// The eight buffers are used in turn: frame 7 lies in buffer 7, frame 8 in buffer 0
			// again and frame 99 in buffer 3.
			EXPECT_EQ(frame, frames[k % 8]);
			// The simulator stamps its frame number into the picture. Comparing it with k shows
			// that the buffer holds the picture belonging to the delivered id, not one left from
			// eight frames earlier.
			ASSERT_EQ(ZTSimCheckFrame(frame, 640 * 480, &stamped), 0);
			EXPECT_EQ(stamped, k);
		}
		EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
	}

	bool hadDirs_ = false;
	std::string oldDirs_;
};

TEST_F(CamFileApply, ClearsTheRegistersFirstThenDeliversAHundredFrames)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	// Each register starts with a bit set, so that the state before the application differs from
	// the zero it has to write.
	for (tCIU32 reg : kCleared)
		ASSERT_EQ(ZTSimRegisterPoke(kNode, reg, 0x00000100u), 0);
	// The low eight bits are STREAM_SEL and start at 7 here, so the 0 expected below has to come
	// from the application.
	ASSERT_EQ(ZTSimRegisterPoke(kNode, 583, 0x80000007u), 0);
	// Set after the pokes and right before the application, because the loop below takes writes[0]
	// as the application's first write.
	mark();
	ASSERT_EQ(apply(board, "orvikCL.ztml"), kCIEnoErr);
	const std::vector<tRegWrite> writes = registerWrites();
	// Guards the loop below: with fewer writes than cleared registers, writes[k] would read past
	// the end of the vector.
	ASSERT_GE(writes.size(), std::size(kCleared));
	// A clear is one write of 0 with the full mask 0xFFFFFFFF. A masked write of single fields
	// would not pass, even if it left the register at 0.
	for (size_t k = 0; k < std::size(kCleared); ++k)
		EXPECT_EQ(writes[k], (tRegWrite{kCleared[k], 0, 0xFFFFFFFFu})) << k;
	EXPECT_EQ(reg(583), 0u) << "STREAM_SEL is VFG 0, no synthetic frames";
	EXPECT_TRUE(board->CamFileApplied());
	EXPECT_EQ(board->DataIsSynthetic(), 0);
	EXPECT_EQ(board->CamWidth(), 640u);
	EXPECT_EQ(board->CamHeight(), 480u);
	EXPECT_EQ(board->CamBits(), 8u);
	EXPECT_EQ(board->FormatCode(), 1);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoApplyCamFile: exit w/"));
	tCIRC rc;
	EXPECT_EQ(applied(board, &rc), 1u);
	deliver(board, 100);
}

TEST_F(CamFileApply, InitialiseThroughTheConfigurationFileOfEitherVFG)
{
	// The two nodes are the two VFGs of one board, so node - kNode is the VFG's number: 0 for the
	// first and 1 for the second, which is also the STREAM_SEL expected below.
	for (unsigned node : {kNode, kNode + 1}) {
		SCOPED_TRACE(node);
		ASSERT_EQ(ZTSimReset(), 0);
		tCIp h = nullptr;
		ASSERT_EQ(CiVFGopen(node, 2, &h), kCIEnoErr);
		// Handed to the fixture's list before the next assertion, which could return from the test
		// and lose the handle.
		opened_.push_back(h);
		auto *board = dynamic_cast<cTestOrvik *>(cZTVFG::FromHandle(h));
		ASSERT_NE(board, nullptr);
		// No configuration name is given, so the default one for this VFG is used. Initialising
		// both loads the files and applies them, which the applied code below confirms.
		ASSERT_EQ(CiVFGinitialize(h, nullptr), kCIEnoErr);
		tCIRC rc;
		EXPECT_EQ(applied(board, &rc), 1u);
		EXPECT_EQ(rc, kCIEnoErr);
		EXPECT_EQ(bits(reg(583, node), 0, 8), node - kNode) << "STREAM_SEL";
		tCItypedData *s2 = nullptr;
		// The third output is the slot with the name the camera file was parsed under; outputs the
		// caller does not want are passed as null.
		ASSERT_EQ(board->VFGinquire2(nullptr, nullptr, &s2, nullptr, nullptr, nullptr,
		                             nullptr, nullptr, nullptr, nullptr),
		          kCIEnoErr);
		const tCItdpEntry *path = cZTVFG::FindInTDP(s2, "CameraFilePath");
		ASSERT_NE(path, nullptr);
		// The stored name is the complete form, mode, '@' and full path, whatever shorter form was
		// asked for.
		EXPECT_EQ(std::string(static_cast<const char *>(path->value)),
		          std::string("Default@") + ZT_INSTALL_FIXTURES + "/orvikCL.ztml");
		if (node == kNode)
			deliver(board, 100);
	}
}

// The trigger, encoder and camera-control sources of a mode's io element.
TEST_F(CamFileApply, SourcesAreSelectedByTheirTables)
{
	// The member order counts: the rows and `got` both fill this struct by position. A new field
	// has to be inserted at the same place in all of them.
	struct tFields {
		uint32_t trig, enTrig, encA, enEncA, encB, enEncB, cc1, cc2, cc3, cc4;
		bool operator==(const tFields &) const = default;
	};
	// Names are matched without regard to case: "BoxIn24V3" and "boxin24v3" both give 62. "none"
	// selects 0 like a missing element, but it still sets the enable bit, which is how the two can
	// be told apart. The rows with an unknown name expect zeros throughout, so a refused source
	// leaves neither a selector nor an enable behind.
	const struct {
		const char *what;
		std::string io;
		tCIRC rc;
		tFields fields;
		// Null when the row checks no message.
		const char *line;
	} rows[] = {
	    {"TTL box input and sequencer output",
	     "<trigger_src source=\"BoxInTTL0\"/><encoder_a_src source=\"VFG0TSCT0\"/>",
	     kCIEnoErr,
	     {28, 1, 9, 1, 0, 0, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile: Trig src 'BoxInTTL0' (11/28)"},
	    {"differential and 24 V inputs",
	     "<trigger_src source=\"BoxInDiff9\"/><encoder_a_src source=\"BoxInTTL0\"/>"
	     "<encoder_b_src source=\"boxin24v3\"/>",
	     kCIEnoErr,
	     {48, 1, 28, 1, 62, 1, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile: EncA src 'BoxInTTL0' (10/28)"},
	    {"24 V trigger",
	     "<trigger_src source=\"BoxIn24V3\"/>",
	     kCIEnoErr,
	     {62, 1, 0, 0, 0, 0, 0, 0, 0, 0},
	     nullptr},
	    {"None drives low but enables",
	     "<trigger_src source=\"none\"/>",
	     kCIEnoErr,
	     {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile: Trig src 'none'; using 'Low'"},
	    {"no trigger element, camera controls still set",
	     "<cc1_src source=\"TrigSel\"/><cc2_src source=\"None\"/><cc3_src source=\"CT3\"/>"
	     "<cc4_src source=\"EncoderQuadrature\"/>",
	     kCIEnoErr,
	     {0, 0, 0, 0, 0, 0, 6, 0, 5, 14},
	     "cZTVFGDMAQ2::DoApplyCamFile: CC4 src 'EncoderQuadrature' (14)"},
	    {"no differential input 8",
	     "<trigger_src source=\"BoxInDiff8\"/>",
	     kCIEfailureErr,
	     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown trig src 'BoxInDiff8'"},
	    {"unknown encoder",
	     "<encoder_a_src source=\"Wheel\"/>",
	     kCIEfailureErr,
	     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown encA src 'Wheel'"},
	    {"unknown camera control",
	     "<cc2_src source=\"Bogus\"/>",
	     kCIEfailureErr,
	     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown CC2src 'Bogus'"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		// Every row starts from a reset simulator, so a selector left by the row before cannot
		// satisfy this one.
		ASSERT_EQ(ZTSimReset(), 0);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		// Opening may push lines too; from here on the record holds what the application says.
		gOrvikPushed.clear();
		EXPECT_EQ(apply(board, file("<io>" + r.io + "</io>")), r.rc);
		const uint32_t c62 = reg(62), c63 = reg(63), c64 = reg(64);
		// Register 63 packs three six-bit selectors at bits 0, 6 and 12, then CC1 and CC2 with
		// four bits each at 18 and 22; CC3 and CC4 start register 64. The enables are bits 25 to
		// 27 of register 62. First row: 28 + (9 << 6) = 0x25C in register 63, with bits 25 and 26
		// set in register 62. For the camera-control row, register 64 has 5 + (14 << 4) = 0xE5.
		const tFields got{bits(c63, 0, 6),  bits(c62, 25, 1), bits(c63, 6, 6),
		                  bits(c62, 26, 1), bits(c63, 12, 6), bits(c62, 27, 1),
		                  bits(c63, 18, 4), bits(c63, 22, 4), bits(c64, 0, 4),
		                  bits(c64, 4, 4)};
		EXPECT_TRUE(got == r.fields) << std::hex << c62 << " " << c63 << " " << c64;
		if (r.line) {
			EXPECT_TRUE(pushed(r.line)) << r.line;
		}
		close(board);
	}
}

TEST_F(CamFileApply, ModeWithoutIoWritesNoSourceOrRoute)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	// The mode used here has no io element, so what is recorded from now on is the base set-up
	// alone.
	mark();
	ASSERT_EQ(apply(board, "Serial@orvikCL.ztml"), kCIEnoErr);
	// Three registers, each written once by the clears and once by the outputs-low step, make 3 *
	// 2 = 6. A source selected by mistake would add to this count or fail the zero check.
	int clears = 0;
	for (const tRegWrite &w : registerWrites()) {
		if (w.reg >= 62 && w.reg <= 64) {
			EXPECT_EQ(w.value, 0u) << w;
			++clears;
		}
		// Registers 96 to 98 hold the output modes of the routes and are not among the cleared
		// ones, so without a route they must not be written at all.
		EXPECT_FALSE(w.reg >= 96 && w.reg <= 98) << w;
	}
	EXPECT_EQ(clears, 6) << "the clears and the outputs-low writes only";
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoApplyCamFile: exit w/"));
}

// Output routes: the 2-bit mode of the destination, and the source byte its position shares.
TEST_F(CamFileApply, RoutesSetModesAndSharedSourceBytes)
{
	// Registers 88 to 90 hold one source byte per output position, four to a register; 96 to 98
	// hold the two-bit output modes. The rows fill this struct by position.
	struct tRoutes {
		uint32_t c88, c89, c90, c96, c97, c98;
		bool operator==(const tRoutes &) const = default;
	};
	auto route = [](const char *source, const char *destination) {
		return std::string("<tnl_out_route source=\"") + source + "\" destination=\"" +
		       destination + "\"/>";
	};
	// Trace of the first row: VFG1CC2 has source code 1 * 4 + 1 = 5. BoxOutOpto5 uses byte 1 of
	// register 89, hence 5 << 8, and its mode 2 goes to bit 5 * 2 = 10 of register 98. In the
	// second row both outputs use byte 3 of register 88: VFG0CC1 writes 0 there, then VFG0CC2
	// writes 1, so 1 << 24 remains while both modes are 2. High is a mode of its own, 1, and needs
	// no source byte.
	const struct {
		const char *what;
		std::string routes;
		tCIRC rc;
		tRoutes regs;
		const char *line;
	} rows[] = {
	    {"camera control of VFG 1 to an opto output",
	     route("VFG1CC2", "BoxOutOpto5"),
	     kCIEnoErr,
	     {0, 5u << 8, 0, 0, 0, 2u << 10},
	     "cZTVFGDMAQ2::DoApplyCamFile: Tnl src/dst VFG1CC2/BoxOutOpto5: CON89"},
	    {"TTL 3 and Diff 3 share a source byte, the last route wins",
	     route("VFG0CC1", "BoxOutTTL3") + route("VFG0CC2", "BoxOutDiff3"),
	     kCIEnoErr,
	     {1u << 24, 0, 0, 2u << 6, 2u << 6, 0},
	     nullptr},
	    {"High to an open-collector output",
	     route("High", "BoxOutOC2"),
	     kCIEnoErr,
	     {0, 0, 0, 0, 0, 1u << 20},
	     "czTVFGDMAQ2::DoApplyCamFile: CON98/s gets 0x00100000/0x00300000 (34)"},
	    {"unknown destination",
	     route("High", "BoxOutTTL12"),
	     kCIEfailureErr,
	     {0, 0, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown Trn dest 'BoxOutTTL12'"},
	    {"unknown source",
	     route("VFG4CC1", "BoxOutTTL0"),
	     kCIEfailureErr,
	     {0, 0, 0, 0, 0, 0},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown Trn src 'VFG4CC1'"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimReset(), 0);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		gOrvikPushed.clear();
		// Routes are applied in the order of the file, which is why joining two of them in one row
		// can show that the later one wins.
		EXPECT_EQ(apply(board, file("<io><tarnel>" + r.routes + "</tarnel></io>")), r.rc);
		// For the refused rows all six must still be 0: neither the source byte nor the mode may
		// be written when only one of the two names is known.
		const tRoutes got{reg(88), reg(89), reg(90), reg(96), reg(97), reg(98)};
		EXPECT_TRUE(got == r.regs)
		    << std::hex << got.c88 << " " << got.c89 << " " << got.c90 << " " << got.c96
		    << " " << got.c97 << " " << got.c98;
		if (r.line) {
			EXPECT_TRUE(pushed(r.line)) << r.line;
		}
		close(board);
	}
}

TEST_F(CamFileApply, RefusedFlagsTouchNothingAndFailuresLeaveTheRecord)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(apply(board, "orvikCL.ztml"), kCIEnoErr);
	tCItypedData *camera = nullptr;
	// Takes the stored camera list, a valid one, so that the refusal below can only be due to the
	// flags.
	ASSERT_EQ(board->VFGinquire2(nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr,
	                             nullptr, nullptr, nullptr),
	          kCIEnoErr);
	mark();
	EXPECT_EQ(board->DoApplyCamFile(camera, 2), kCIEinvalidArg);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown init flags 00000002"));
	// The flags are checked before the clears; a refused call must leave the working set-up of the
	// board alone.
	EXPECT_TRUE(registerWrites().empty());

	// A list that fails half-way: what was applied before stays marked as applied.
	char source[1024] = {};
	tCIU32 valid = 0;
	ASSERT_EQ(board->GetCameraDataApplied(sizeof source, source, &valid), kCIEnoErr);
	const std::string before = source;
	tCItypedData *bad = nullptr;
	tCIU32 id = 0;
	// The list has a valid first item and two sources that do not exist, so the application starts
	// and then fails on the way.
	ASSERT_EQ(board->AddTDP(&bad, kCItdpStrz, id++, "cl_ini_file", "ZTSimCLcal.ini"), kCIEnoErr);
	for (const char *item : {"trigger_src", "encoder_a_src"})
		ASSERT_EQ(board->AddTDP(&bad, kCItdpStrz, id++, item, "Nowhere"), kCIEnoErr);
	// So far `bad` exists in this process only. The application works from the list in the
	// driver's slot 3, which is still the good one.
	EXPECT_EQ(board->VFGapplyCurrent(0), kCIEnoErr) << "the stored list still applies";
	// Now slot 3 is replaced. The list can be freed right after, because the application below
	// reads what the driver stored.
	ASSERT_EQ(board->TDPtoDriver(bad, 3, 0), kCIEnoErr);
	cZTVFG::FreeTDP(bad);
	ASSERT_EQ(board->GetCameraDataApplied(sizeof source, source, &valid), kCIEnoErr);
	// Read again after the store, so that the comparison below covers the failed application alone
	// and not a change made by storing the list.
	const std::string current = source;
	EXPECT_EQ(board->VFGapplyCurrent(0), kCIEfailureErr);
	ASSERT_EQ(board->GetCameraDataApplied(sizeof source, source, &valid), kCIEnoErr);
	// Still valid: a failed application of a stored list does not withdraw the record of the
	// earlier success. This differs from a failing file, whose load has already reset the mark.
	EXPECT_EQ(valid, 1u);
	EXPECT_EQ(std::string(source), current);
	EXPECT_NE(before, "");

	// A failing file: its load marked the data not applied, its application does not mark it.
	EXPECT_EQ(apply(board, file("<io><trigger_src source=\"Nowhere\"/></io>")), kCIEfailureErr);
	tCIRC rc;
	// The inquiry itself succeeds and answers 0, since data are loaded but not applied.
	EXPECT_EQ(applied(board, &rc), 0u);
	EXPECT_EQ(rc, kCIEnoErr);
}

// The driver's buffers go before the window they were set up for is cleared: the calls after an
// application refuse until buffers are set up anew, also after one that failed half-way, and a
// set-up after it delivers.
// Before, the buffers stayed with a cleared window: interrogate, map and start answered 0 and
// no frame came.
TEST_F(CamFileApply, BuffersSetUpBeforeGoFirstSoNoStartAfterBringsNothing)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	tCIp h = handle(board);
	ASSERT_EQ(apply(board, "orvikCL.ztml"), kCIEnoErr);
	// These buffers belong to the window of the first application; the second one has to give them
	// up by itself, without a call from the user.
	ASSERT_EQ(CiDrvrBuffConfigure(h, 8, 0, 0, 0, 0), kCIEnoErr);
	mark();
	ASSERT_EQ(apply(board, "orvikCL.ztml"), kCIEnoErr);
	const std::string steps = sequence();
	// Register 581 is the first of the clears, so its position in the recorded steps is where the
	// clearing of the window begins.
	const size_t dropped = steps.find("FC 0"), cleared = steps.find("W581 0/FFFFFFFF");
	ASSERT_NE(dropped, std::string::npos) << steps;
	EXPECT_LT(dropped, cleared) << steps;
	EXPECT_EQ(steps.find("FC 0!"), std::string::npos) << steps;
	// The local `bits` hides the helper function of that name for the rest of this test.
	tCIU32 count = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
	EXPECT_EQ(CiBufferInterrogate(h, &count, &bits, &x, &width, &y, &height, &stride),
	          kCIEnotConfigured);
	EXPECT_EQ(CiAqStart(h, 0), kCIEnotConfigured);

	// A stored list that fails after the clears: the camera data stay marked applied, so
	// buffers are taken, and the next application drops them.
	ASSERT_EQ(CiDrvrBuffConfigure(h, 8, 0, 0, 0, 0), kCIEnoErr);
	tCItypedData *bad = nullptr;
	tCIU32 id = 0;
	ASSERT_EQ(board->AddTDP(&bad, kCItdpStrz, id++, "cl_ini_file", "ZTSimCLcal.ini"), kCIEnoErr);
	ASSERT_EQ(board->AddTDP(&bad, kCItdpStrz, id++, "trigger_src", "Nowhere"), kCIEnoErr);
	// Storing into slot 3 swaps the camera list without a load, so the applied mark stays as it
	// was.
	ASSERT_EQ(board->TDPtoDriver(bad, 3, 0), kCIEnoErr);
	cZTVFG::FreeTDP(bad);
	// The unknown trigger source is found only after the buffers were dropped and the registers
	// cleared. The next check therefore expects no configured buffers although the application
	// failed.
	EXPECT_EQ(board->VFGapplyCurrent(0), kCIEfailureErr);
	EXPECT_EQ(CiBufferInterrogate(h, &count, &bits, &x, &width, &y, &height, &stride),
	          kCIEnotConfigured);

	ASSERT_EQ(apply(board, "orvikCL.ztml"), kCIEnoErr);
	// deliver() sets up buffers of its own, which is the step a user has to repeat after an
	// application.
	deliver(board, 3);
}

// Register lists and device commands are written by their own step: a file that has them fails
// (never the "not implemented" that would make a caller skip).
// The file's register list is written after the base set-up has cleared the same fields.
TEST_F(CamFileApply, RegisterListOfTheFileIsWrittenAfterTheBaseSetUp)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	// The register list names the field, not a register number. The base set-up turns synthetic
	// frames off, so the 1 read back below is there only because the list is written later.
	ASSERT_EQ(
	    apply(board,
	          file("<zentrel_regs><reg><address>USE_SYNTHETIC_FRAME</address><data>1</data>"
	               "</reg></zentrel_regs>")),
	    kCIEnoErr);
	EXPECT_EQ(board->DataIsSynthetic(), 1);
	EXPECT_TRUE(board->CamFileApplied());
}

// Without a camera the board makes frames only from its synthetic picture.
TEST_F(CamFileApply, SyntheticFramesNeedNoCamera)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(ZTSimOrvikSetCamera(kNode, 0), 0);
	// Applying succeeds without a camera; what is missing shows only when a frame is waited for.
	ASSERT_EQ(apply(board, "orvikCL.ztml"), kCIEnoErr);
	tCIp h = handle(board);
	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEtimeoutErr);
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
	// Poked after the application, which would otherwise have cleared the field. The same buffers
	// serve the second start, because a field write does not drop them.
	ASSERT_EQ(board->FieldPoke(tCIU32(board->FieldNdxFromStr("USE_SYNTHETIC_FRAME")), 1),
	          kCIEnoErr);
	EXPECT_EQ(board->DataIsSynthetic(), 1);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}

// The sequencer segments of a list are checked before they are handed on; the hand-over itself
// is the sequencer's own step.
TEST_F(CamFileApply, SequencerSegmentsAreCheckedBeforeTheyAreHandedOn)
{
	// `text` is used for string items and `number` for the two numeric types, so the member that
	// does not belong to the type is a filler.
	struct tItem {
		tCIU32 type;
		const char *name;
		const char *text;
		double number;
	};
	// Each list goes just far enough to reach its check. "Sometimes" is refused with no segment
	// present, so the trigger source is looked at before the segments. The unknown wait needs a
	// period and an output word first, or their absence would be reported instead. The count of
	// 300 fails before a segment is asked for. Segment items end in their three-digit index, _000
	// for the first.
	const struct {
		const char *what;
		std::vector<tItem> items;
		const char *line;
	} rows[] = {
	    {"unknown trigger source",
	     {{kCItdpU32, "timing_sequencer_TS_COUNT", nullptr, 1},
	      {kCItdpStrz, "timing_sequencer_TS_TRIGSRC", "Sometimes", 0}},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown trig src 'Sometimes'"},
	    {"missing period",
	     {{kCItdpU32, "timing_sequencer_aux_TS_COUNT", nullptr, 1},
	      {kCItdpU32, "timing_sequencer_aux_TS_C0123_000", nullptr, 5},
	      {kCItdpStrz, "timing_sequencer_aux_TS_TRIG_ATTR_000", "NoWait", 0}},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): cannot get 'timing_sequencer_aux_TS_PERIOD_000' "
	     "of "
	     "1"},
	    {"unknown wait",
	     {{kCItdpU32, "timing_sequencer_TS_COUNT", nullptr, 1},
	      {kCItdpDouble, "timing_sequencer_TS_PERIOD_000", nullptr, 1.5},
	      {kCItdpU32, "timing_sequencer_TS_C0123_000", nullptr, 5},
	      {kCItdpStrz, "timing_sequencer_TS_TRIG_ATTR_000", "Whenever", 0}},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): unknown trig attr 'Whenever'"},
	    {"more segments than a list holds",
	     {{kCItdpU32, "timing_sequencer_TS_COUNT", nullptr, 300}},
	     "cZTVFGDMAQ2::DoApplyCamFile(ERR:): cannot alloc timing_sequencer_TS_COUNT array of "
	     "300"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimReset(), 0);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		// The parser is called directly here, so the name is given in its complete form with mode
		// and path.
		std::string name = "Default@" + std::string(ZT_INSTALL_FIXTURES) + "/orvikCL.ztml";
		tCItypedData *list = nullptr;
		ASSERT_EQ(board->DoParseCamFile(name.data(), &list), kCIEnoErr);
		tCIU32 id = 1000;
		for (const tItem &i : r.items) {
			// Declared outside the expression below because `value` may point at it until AddTDP
			// has run. For the period 1.5 it is 1 and stays unused.
			const tCIU32 word = tCIU32(i.number);
			// A string item is passed as the text pointer itself, a number as the address of its
			// value. The casts give the branches of the conditional one common pointer type.
			const void *value = i.type == kCItdpStrz ? static_cast<const void *>(i.text)
			                    : i.type == kCItdpDouble
			                        ? static_cast<const void *>(&i.number)
			                        : &word;
			ASSERT_EQ(board->AddTDP(&list, i.type, id++, i.name, value), kCIEnoErr);
		}
		// As a load leaves it: the camera data of the list cached.
		ASSERT_EQ(board->DoGetCamInfo(list), kCIEnoErr);
		gOrvikPushed.clear();
		EXPECT_EQ(board->DoApplyCamFile(list, 0), kCIEfailureErr);
		EXPECT_TRUE(pushed(r.line)) << r.line;
		EXPECT_FALSE(board->CamFileApplied());
		// The list was made for this test by the parser and belongs to it, so it is freed here.
		cZTVFG::FreeTDP(list);
		close(board);
	}
}

// A sequencer element with no segment reaches the sequencer as zero bytes, which it refuses;
// the application ends with that code and nothing of the mode counts as applied.
TEST_F(CamFileApply, AnEmptySequencerIsRefusedByTheSequencer)
{
	// No children, only an XML comment, and the auxiliary sequencer: in all three the element is
	// there but holds no segment, which is not the same as a mode without a sequencer.
	const char *const bodies[] = {
	    "<timing_sequencer/>",
	    "<timing_sequencer><!-- no segment --></timing_sequencer>",
	    "<timing_sequencer_aux/>",
	};
	for (const char *body : bodies) {
		SCOPED_TRACE(body);
		cTestOrvik *board = openBare(kNode, 2);
		ASSERT_NE(board, nullptr);
		gOrvikPushed.clear();
		// The sequencer's own code comes through unchanged; the application's own checks in the
		// test above answer kCIEfailureErr.
		EXPECT_EQ(apply(board, file(body)), kCIErangeErr);
		// The two messages tell the cases apart: the sequencer must be given an array of size
		// zero, not a null pointer.
		EXPECT_TRUE(pushed("cZTVFGDMAQ2::TSsequenceSet: 0 size gives 0 seg cnt"));
		EXPECT_FALSE(pushed("cZTVFGDMAQ2::TSsequenceSet: null TS array"));
		EXPECT_FALSE(board->CamFileApplied());
		close(board);
	}
}

// The fixture's "Triggered" mode: its register list makes the board one-shot, its sequencer is
// loaded, the software line is its trigger; no frame comes until a rising edge, then one.
TEST_F(CamFileApply, TriggeredModeWaitsForOneSoftwareEdgePerFrame)
{
	cTestOrvik *board = openBare(kNode, 2);
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(apply(board, "Triggered@orvikCL.ztml"), kCIEnoErr);
	tCIp h = handle(board);
	tCIU32 mode = 0;
	ASSERT_EQ(board->TrigModeGet(&mode), kCIEnoErr);
	EXPECT_EQ(mode, 4u) << "one-shot from the register list";
	uint32_t first = 0;
	// `first` starts at 0, so a sequencer memory that was left empty fails the check below.
	ASSERT_EQ(ZTSimOrvikSequencerWord(kNode, 0, 0, &first), 0);
	EXPECT_NE(first, 0u) << "the sequencer's program is loaded";
	tCIU32 value = 0;
	ASSERT_EQ(board->FieldPeek(tCIU32(board->FieldNdxFromStr("SEL_TRIG")), &value), kCIEnoErr);
	EXPECT_EQ(value, 8u) << "the software trigger line";

	ASSERT_EQ(CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0), kCIEnoErr);
	tCIU32 mapped = 0;
	tCIU8 **frames = nullptr;
	ASSERT_EQ(CiMapFrameBuffers(h, 0, &mapped, &frames), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEtimeoutErr) << "no edge, no frame";
	// The two calls raise the line and lower it again. Only the rise may make a frame; the last
	// wait in this test shows that the fall made none.
	EXPECT_EQ(CiAqSWtrigEnc(h, 1, 0), kCIEnoErr);
	EXPECT_EQ(CiAqSWtrigEnc(h, 0, 0), kCIEnoErr);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 1000), kCIEnoErr);
	tCIU32 id = 0;
	tCIU8 *frame = nullptr;
	ASSERT_EQ(CiGetOldestNotDeliveredFrame(h, &id, &frame), kCIEnoErr);
	EXPECT_EQ(id, 0u);
	// A null pointer for the stamp: here the picture is checked, and the id above already tells
	// which frame it is.
	EXPECT_EQ(ZTSimCheckFrame(frame, 640 * 480, nullptr), 0);
	EXPECT_EQ(CiWaitNextUndeliveredFrame(h, 200), kCIEtimeoutErr) << "exactly one";
	EXPECT_EQ(CiAqAbort(h), kCIEnoErr);
}
