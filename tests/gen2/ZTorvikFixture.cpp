// Test fixture for the Orvik family on the simulator.
#include "ZTorvikFixture.h"

#include <cstring>
#include <fstream>
#include <ostream>

#include "board/core/ZTciFamilyRegistry.h"

// SetUp() puts these three back before each test. gCamera is read when a camera file is written,
// so a test changes it before calling open() or configured(); gRevision is read at each
// PeekFPGAidMaster() call of a cTestOrvik; gOrvikPushed collects the diagnostics that pushed()
// searches.
tCameraRow gCamera;
tCIU32 gRevision = kBoardsRevision;
std::vector<std::string> gOrvikPushed;

namespace
{

int capture(unsigned, unsigned, const char *, const char *text)
{
	// Only the text is kept; the type and the title are dropped.
	gOrvikPushed.emplace_back(text);
	return 0;
}

} // namespace

// Gives a test the address of one guard word, to read or overwrite it. The class qualifiers are
// needed because several bases declare the same names mGuardA and mGuardB; an unknown name gives
// nullptr.
uint32_t *cTestOrvik::GuardWord(const std::string &which)
{
	if (which == "OrvCL A")
		return &this->cZTVFGOrvCL::mGuardA;
	if (which == "OrvCL B")
		return &this->cZTVFGOrvCL::mGuardB;
	if (which == "DMAQ2 A")
		return &this->cZTVFGDMAQ2::mGuardA;
	if (which == "DMAQ2 B")
		return &this->cZTVFGDMAQ2::mGuardB;
	if (which == "CL2 A")
		return &this->cZTVFGCL2::mGuardA;
	if (which == "CL2 B")
		return &this->cZTVFGCL2::mGuardB;
	if (which == "AAAA A")
		return &this->cZTVFGAAAA::mGuardA;
	if (which == "AAAA B")
		return &this->cZTVFGAAAA::mGuardB;
	if (which == "base head")
		return &mHeadGuard;
	if (which == "base tail")
		return &mTailGuard;
	return nullptr;
}

// Lets a failed comparison show the write readably, for instance {CON548, 0x00000001, 0x00000001}.
std::ostream &operator<<(std::ostream &out, const tRegWrite &w)
{
	char text[64];
	std::snprintf(text, sizeof text, "{CON%u, 0x%08X, 0x%08X}", w.reg, w.value, w.mask);
	return out << text;
}

void cOrvikTest::SetUp()
{
	cZTsimTest::SetUp();
	gCamera = tCameraRow{};
	dir_ = std::make_unique<TempDir>();
	gRevision = kBoardsRevision;
	gOrvikPushed.clear();
	ZTsetLogPush(capture);
	// Waits for the board run on the set's clock.
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	// From here on CiVFGopen builds cTestOrvik objects for this family. Without it the
	// dynamic_cast in openBare() would give nullptr.
	ZTsetFamilyMaker(kCICT_OrvCL, ZTmakeFamily<cTestOrvik>);
}

void cOrvikTest::TearDown()
{
	// Boards still open are closed while the simulator and the test's family maker are in place;
	// the base TearDown() comes last.
	for (tCIp h : opened_)
		CiVFGclose(h);
	opened_.clear();
	ZTrestoreFamilyRegistrations();
	ZTsetLogPush(nullptr);
	dir_.reset();
	cZTsimTest::TearDown();
}

cTestOrvik *cOrvikTest::openBare(unsigned node, unsigned flags)
{
	tCIp h = nullptr;
	if (CiVFGopen(node, flags, &h) != kCIEnoErr || !h)
		return nullptr;
	// Recorded before the cast, so TearDown() closes the handle even when the object is not a
	// cTestOrvik.
	opened_.push_back(h);
	return dynamic_cast<cTestOrvik *>(cZTVFG::FromHandle(h));
}

// Opens the board and gets the camera of gCamera into the driver. A failure after the open gives
// nullptr but leaves the handle in opened_, for TearDown() to close.
cTestOrvik *cOrvikTest::open(unsigned node, unsigned flags)
{
	cTestOrvik *board = openBare(node, flags);
	if (!board)
		return nullptr;
	// Flag 1 or 2 opens for writing, so the board can load its own camera.
	if (flags & 3)
		return loadCamera(board) ? board : nullptr;
	// A read-only board cannot store into the driver: a writer of the same node loads it.
	tCIp writer = nullptr;
	if (CiVFGopen(node, 1, &writer) != kCIEnoErr || !writer)
		return nullptr;
	auto *loader = dynamic_cast<cTestOrvik *>(cZTVFG::FromHandle(writer));
	const bool loaded = loader && loadCamera(loader);
	// The writer is not in opened_, so it is closed here whether or not the load worked. The
	// caller gets the read-only board, not the loader.
	CiVFGclose(writer);
	return loaded ? board : nullptr;
}

std::string cOrvikTest::cameraFile(const tCameraRow &row)
{
	// Indexed by row.option. Options 2 and 3 have no name and, like values from 6 up, leave the
	// attribute out; option 1 writes bitdepth_option="RGBSwap".
	static const char *const kOptions[] = {"Normal", "RGBSwap",      nullptr,
	                                       nullptr,  "FormatIgnore", "FormatIgnoreRGBSwap"};
	// The counter gives each call a new name, so a second camera in one test does not overwrite
	// the first.
	const std::string path = dir_->file("camera" + std::to_string(files_++) + ".ztml");
	std::ofstream out(path);
	out << "<?xml version=\"1.0\"?>\n<zentrel_config><camera><features>\n"
	    << "<standard>cameralink</standard><make>Zentrel</make><model>Row</model>\n"
	    << "<xsize>" << row.width << "</xsize><ysize>" << row.height << "</ysize>\n"
	    << "<xoffset>" << row.xOffset << "</xoffset><yoffset>" << row.yOffset
	    << "</yoffset>\n<bitdepth";
	if (row.option < 6 && kOptions[row.option])
		out << " bitdepth_option=\"" << kOptions[row.option] << "\"";
	if (row.packed > 0)
		out << " packed=\"yes\"";
	out << ">" << row.bits << "</bitdepth>\n"
	    << "<acquisition_timeout>5000</acquisition_timeout><format>1X-1Y</format>\n"
	    << "<scan_type>" << (row.lineScan ? "Line Scan" : "Area Scan") << "</scan_type>\n"
	    << "</features><modes><mode name=\"Default\"><comments>row</comments></mode>"
	    << "</modes></camera></zentrel_config>\n";
	// The stream is closed as the function returns, so the file is complete before the caller
	// loads it.
	return path;
}

bool cOrvikTest::loadCamera(cTestOrvik *board)
{
	std::string path = cameraFile(gCamera);
	const tCIRC rc = board->VFGloadCameraFile(path.data(), 1, nullptr);
	EXPECT_EQ(rc, kCIEnoErr) << "loading " << path;
	// A test marks the data applied itself when it needs them so.
	return rc == kCIEnoErr && board->TDPtoDriver(nullptr, 8, 0) == kCIEnoErr;
}

void cOrvikTest::close(cTestOrvik *board)
{
	tCIp h = board->GetCIP();
	// Forgotten before the close, so that TearDown() does not close the same handle a second time.
	std::erase(opened_, h);
	EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
}

void cOrvikTest::markApplied(cTestOrvik *board)
{
	char source[] = "test row";
	ASSERT_EQ(board->SetCameraDataApplied(source, 1), kCIEnoErr);
}

// Brings a board to the point where an acquisition can start: camera loaded and marked applied,
// buffers set up and mapped. On failure the board stays in opened_ and is closed by TearDown().
cTestOrvik *cOrvikTest::configured(uint32_t frames, unsigned node)
{
	cTestOrvik *board = open(node, 2);
	if (!board)
		return nullptr;
	markApplied(board);
	tCIp h = handle(board);
	tCIU32 count = 0;
	tCIU8 **pointers = nullptr;
	// Zero width and height take the full camera frame, 640 by 480 with the default row. Getting a
	// different number of buffers than asked for counts as a failure.
	if (CiDrvrBuffConfigure(h, frames, 0, 0, 0, 0) != kCIEnoErr ||
	    CiMapFrameBuffers(h, 0, &count, &pointers) != kCIEnoErr || count != frames)
		return nullptr;
	return board;
}

void cOrvikTest::mark()
{
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
}

std::vector<tZTsimRequestEntry> cOrvikTest::requests(uint32_t code, unsigned node)
{
	std::vector<tZTsimRequestEntry> out;
	const int count = ZTSimRequestLogCount();
	for (int i = 0; i < count; ++i) {
		tZTsimRequestEntry e{};
		if (ZTSimRequestLogEntry(unsigned(i), &e) != 0)
			continue;
		// Code 0 stands for every code; the entries keep the order in which they were logged.
		if (e.node == node && (code == 0 || e.code == code))
			out.push_back(e);
	}
	return out;
}

std::vector<tRegWrite> cOrvikTest::registerWrites(unsigned node)
{
	std::vector<tRegWrite> out;
	for (const tZTsimRequestEntry &e : requests(ZT_REGISTER_WRITE, node)) {
		tZTreqRegWrite w{};
		// The payload is raw bytes, so it is copied into the struct rather than read through a
		// cast pointer.
		std::memcpy(&w, e.in, sizeof w);
		out.push_back({w.reg, w.value, w.mask});
	}
	return out;
}

std::string cOrvikTest::sequence(unsigned node)
{
	std::string out;
	char text[64];
	for (const tZTsimRequestEntry &e : requests(0, node)) {
		// The first four words of the payload. Which of them matter depends on the request: a
		// write of value 1 with mask 1 to register 548 uses words 0 to 2 and becomes "W548 1/1",
		// while a state transition uses words 1 and 2.
		uint32_t w[4] = {};
		std::memcpy(w, e.in, sizeof w);
		switch (e.code) {
		case ZT_GET_STATUS_DYNAMIC:
			std::snprintf(text, sizeof text, "S");
			break;
		case ZT_REGISTER_READ:
			std::snprintf(text, sizeof text, "R%u", w[0]);
			break;
		case ZT_REGISTER_WRITE:
			std::snprintf(text, sizeof text, "W%u %X/%X", w[0], w[1], w[2]);
			break;
		case ZT_STATE_TRANSITION:
			std::snprintf(text, sizeof text, "T%X %u", w[1], w[2]);
			break;
		case ZT_CLEAR_EVENTS:
			std::snprintf(text, sizeof text, "CLR %X", w[0]);
			break;
		case ZT_EOF_POLLING:
			std::snprintf(text, sizeof text, "EOF %u", w[1]);
			break;
		case ZT_ADVISE_START_DMA:
			std::snprintf(text, sizeof text, "ADVISE");
			break;
		case ZT_SET_DMA_FRAME_COUNT:
			std::snprintf(text, sizeof text, "FC %u", w[0]);
			break;
		case ZT_USER_DMA_SETUP:
			std::snprintf(text, sizeof text, "USER %u", w[0]);
			break;
		default:
			std::snprintf(text, sizeof text, "0x%08X", e.code);
			break;
		}
		if (!out.empty())
			out += ' ';
		out += text;
		// A failed request gets "!" and its error number, so an expected text without that mark
		// also demands that the requests succeeded.
		if (e.error)
			out += "!" + std::to_string(e.error);
	}
	return out;
}

uint32_t cOrvikTest::reg(uint32_t number, unsigned node)
{
	uint32_t value = 0;
	// Asks the simulator by node, with no board handle. A failed peek is recorded as a test
	// failure and gives 0.
	EXPECT_EQ(ZTSimRegisterPeek(node, number, &value), 0);
	return value;
}

bool cOrvikTest::pushed(const std::string &text) const
{
	for (const std::string &line : gOrvikPushed)
		if (line.find(text) != std::string::npos)
			return true;
	return false;
}
