// Fixtures of the first-generation tests.
#include "ZTgen1Fixture.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "board/core/ZTciLibBasePriv.h"

// Turns what the library and the simulated driver do into text a test can compare: captured log
// lines, typed-data rows and request traces. cGen1Test::SetUp routes the log into gGen1Logged and
// points ZENTREL_INSTALL_DIRS at the temporary directory before a test opens a board. Handles from
// open() stay in opened_, where poke() looks for the holder of a node and TearDown() finds what to
// close. cGen1AcqTest adds camera, buffers and window in that order, then empties both logs so
// that a test sees just its own traffic.
std::vector<std::string> gGen1Logged;

namespace
{

// Drops the two numbers and the third argument, so lines are compared by their text alone.
int capture(unsigned, unsigned, const char *, const char *text)
{
	gGen1Logged.emplace_back(text);
	return 0;
}

// Copies each word out with memcpy, so value needs no alignment, but count words must lie behind
// it. The words 1 and 640 give "0x00000001 0x00000280".
std::string words(const void *value, size_t count)
{
	std::string text;
	for (size_t k = 0; k < count; ++k) {
		uint32_t word;
		std::memcpy(&word, static_cast<const char *>(value) + 4 * k, 4);
		char one[16];
		std::snprintf(one, sizeof one, "%s0x%08X", k ? " " : "", word);
		text += one;
	}
	return text;
}

} // namespace

bool ZTgen1Logged(const std::string &text)
{
	for (const std::string &line : gGen1Logged)
		if (line == text)
			return true;
	return false;
}

// An empty start matches as soon as one line has been captured.
bool ZTgen1LoggedStart(const std::string &start)
{
	for (const std::string &line : gGen1Logged)
		if (line.starts_with(start))
			return true;
	return false;
}

void PrintTo(const tRow &row, std::ostream *out)
{
	*out << "{" << row.type << ", " << row.id << ", \"" << row.name << "\", \"" << row.value
	     << "\"}";
}

tScopedEnv::tScopedEnv(const char *name, const char *value) : name_(name)
{
	// The old text is copied before the change below, because setenv may invalidate what getenv
	// returned. had_ tells a variable that was set but empty from one that was not set.
	if (const char *old = std::getenv(name)) {
		had_ = true;
		old_ = old;
	}
	if (value)
		setenv(name, value, 1);
	else
		unsetenv(name);
}

// Scopes on the same variable must end in reverse order, or an inner value is put back last.
tScopedEnv::~tScopedEnv()
{
	if (had_)
		setenv(name_.c_str(), old_.c_str(), 1);
	else
		unsetenv(name_.c_str());
}

// Follows the value pointers, so a block read from the driver has to pass through TDPtoPtr first.
// The rows own their text and may outlive the list.
std::vector<tRow> ZTrows(const tCItypedData *list)
{
	std::vector<tRow> rows;
	if (!list)
		return rows;
	for (const tCItdpEntry &e : list->entry) {
		// The first entry without a name ends the list, whatever follows it.
		if (!e.name)
			break;
		tRow row{e.type, e.id, e.name, ""};
		switch (e.type) {
		case kCItdpStrz:
			row.value = static_cast<const char *>(e.value);
			break;
		case kCItdpU32:
			row.value = words(e.value, 1);
			break;
		case kCItdpU32pair:
			row.value = words(e.value, 2);
			break;
		case kCItdpU32listPair: {
			// The first word counts pairs, so a count of 2 renders 1 + 2 * 2 = 5 words.
			uint32_t count;
			std::memcpy(&count, e.value, 4);
			row.value = words(e.value, 1 + 2 * size_t(count));
			break;
		}
		// A value of another type leaves the text empty, but its row is still kept.
		default:
			break;
		}
		rows.push_back(row);
	}
	return rows;
}

// The EXPECT checks mark a failure without leaving, so the list is freed and the path returned
// even then.
std::string ZTwriteWords(const std::string &path, std::initializer_list<tWord> words)
{
	tCItypedData *list = nullptr;
	for (const tWord &w : words)
		EXPECT_EQ(CiAddTDP(&list, kCItdpU32, w.id, const_cast<char *>(w.name),
		                   const_cast<tCIU32 *>(&w.value)),
		          kCIEnoErr);
	EXPECT_EQ(CiTDPtoFile(list, path.c_str()), kCIEnoErr);
	CiFreeTDP(list);
	return path;
}

// An entry that is not a string also gives "", just like a missing one.
std::string ZTtextOf(const tCItypedData *list, const char *name)
{
	const tCItdpEntry *e = cZTVFG::FindInTDP(const_cast<tCItypedData *>(list), name);
	return e && e->type == kCItdpStrz ? static_cast<const char *>(e->value) : "";
}

tZTm52File ZTgen1Camera()
{
	tZTm52File f;
	f.make = "Zentrel";
	f.model = "test area";
	f.mode = "free run";
	f.owner = "tests";
	f.revision = 1;
	f.aqTimeout = 1000;
	f.flashMux = "Base";
	f.pixBitDepth = 8;
	f.xSize = 640;
	f.ySize = 480;
	// Each register gets a value that names it, such as 0x108 for CON8; CON10 and CON18 are then
	// overwritten to agree with xSize and ySize.
	for (unsigned r = 0; r < tZTm52File::kRegisters; ++r)
		f.con[r] = {0xFFFFFFFFu, 0x100u + r};
	f.con[10] = {0x7C3FFFFFu, 640};
	f.con[18] = {0x0001FFFFu, 480};
	f.ctab = {{0, 0x0101}, {1, 0x0000}};
	f.comments = "a test camera";
	return f;
}

std::vector<std::string> ZTgen1Trace(unsigned node, std::initializer_list<uint32_t> reads)
{
	std::vector<std::string> out;
	tZTsimRequestEntry e;
	for (int i = 0; i < ZTSimRequestLogCount(); ++i) {
		if (ZTSimRequestLogEntry(unsigned(i), &e) != 0 || e.node != node)
			continue;
		uint32_t w[4] = {};
		std::memcpy(w, e.in, sizeof w);
		// Text left empty marks a request to skip: a code not handled below, or a read of a
		// register not in reads.
		char text[64] = "";
		switch (e.code) {
		case ZT_REGISTER_WRITE:
			std::snprintf(text, sizeof text, "W(%u,0x%X,0x%X)", w[0], w[1], w[2]);
			break;
		case ZT_REGISTER_READ:
			if (std::find(reads.begin(), reads.end(), w[0]) != reads.end())
				std::snprintf(text, sizeof text, "R(%u)", w[0]);
			break;
		case ZT_STATE_TRANSITION:
			// The first input word of a state request is not shown; the state is the second and
			// the argument the third.
			std::snprintf(text, sizeof text, "S(0x%X,%u)", w[1], w[2]);
			break;
		case ZT_ADVISE_START_DMA:
			std::snprintf(text, sizeof text, "ADVISE");
			break;
		case ZT_CLEAR_EVENTS:
			std::snprintf(text, sizeof text, "CLEAR(0x%X)", w[0]);
			break;
		case ZT_CTAB_WRITE:
			std::snprintf(text, sizeof text, "CTAB(%u,%u)", w[0], w[1]);
			break;
		default:
			break;
		}
		if (!text[0])
			continue;
		std::string line = text;
		if (e.error)
			line += " !" + std::to_string(e.error);
		out.push_back(line);
	}
	return out;
}

void cGen1AcqTest::SetUp()
{
	cGen1Test::SetUp();
	h_ = open(kNode);
	ASSERT_NE(h_, nullptr);
	storeCamera(ZTgen1Camera());
	ASSERT_EQ(setupBuffers(kBuffers), kCIEnoErr);
	programWindow();
	ASSERT_EQ(ZTSimSetFramePeriod(kNode, 0), 0);
	ZTSimRequestLogClear();
	gGen1Logged.clear();
}

void cGen1AcqTest::storeCamera(const tZTm52File &camera)
{
	std::string path = write("camera.m52", camera);
	tCItypedData *list = nullptr;
	ASSERT_EQ(board(h_)->DoParseCamFile(path.data(), &list), kCIEnoErr);
	EXPECT_EQ(board(h_)->TDPtoDriver(list, 3, 0), kCIEnoErr);
	// The EXPECT above does not return, so the list is freed even when the driver refuses it.
	cZTVFG::FreeTDP(list);
}

void cGen1AcqTest::programWindow()
{
	// ACPL at the one pixel per clock of FORMAT 0, and ALPF.
	poke(kNode, 10, 640, 0x1FFFF);
	// The mask confines the write to the low 17 bits, leaving the register's upper fields as they
	// were.
	poke(kNode, 18, 480, 0x1FFFF);
	ASSERT_EQ(acq()->DoLoadDefaultCTAB(), kCIEnoErr);
}

tCIRC cGen1AcqTest::setupBuffers(tCIU32 frames)
{
	tZTbufferSetup setup = {frames, 8, 1, 640, 480, 0, 0, 0, 0};
	return board(h_)->ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &setup);
}

void cGen1Test::SetUp()
{
	cZTsimTest::SetUp();
	gGen1Logged.clear();
	ZTsetLogPush(capture);
	installDirs_ = new tScopedEnv("ZENTREL_INSTALL_DIRS", dir_.path().c_str());
	ZTSimRequestLogClear();
}

// Boards are closed while the log capture and the install directory are still in place, since
// closing may use either.
void cGen1Test::TearDown()
{
	for (tCIp h : opened_)
		CiVFGclose(h);
	opened_.clear();
	delete installDirs_;
	ZTsetLogPush(nullptr);
	cZTsimTest::TearDown();
}

// A failed open is not recorded, so TearDown has nothing to close for it.
tCIp cGen1Test::open(unsigned node, unsigned flags)
{
	tCIp h = nullptr;
	if (CiVFGopen(node, flags, &h) != kCIEnoErr)
		return nullptr;
	opened_.push_back(h);
	return h;
}

std::string cGen1Test::write(const std::string &relative, const std::string &bytes)
{
	const std::string path = dir_.file(relative);
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	// The temporary stream closes at the end of the statement, so the file is complete before its
	// path is returned.
	std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
	return path;
}

std::string cGen1Test::write(const std::string &relative, const tZTm52File &camera)
{
	const std::vector<uint8_t> bytes = camera.Build();
	return write(relative, std::string(bytes.begin(), bytes.end()));
}

std::vector<tRow> cGen1Test::slot(unsigned node, uint32_t slotNumber)
{
	std::vector<uint8_t> block(sizeof(tCItypedData));
	if (ZTSimDescPeek(node, slotNumber, block.data(), uint32_t(block.size())) != 0)
		return {};
	auto *list = reinterpret_cast<tCItypedData *>(block.data());
	// Must come before ZTrows, which dereferences the value pointers.
	cZTVFG::TDPtoPtr(list);
	return ZTrows(list);
}

// Checks for ENODATA itself, whereas slot() gives {} for any failed peek.
bool cGen1Test::slotEmpty(unsigned node, uint32_t slotNumber)
{
	std::vector<uint8_t> block(sizeof(tCItypedData));
	return ZTSimDescPeek(node, slotNumber, block.data(), uint32_t(block.size())) == ENODATA;
}

void cGen1Test::poke(unsigned node, uint32_t reg, uint32_t value, uint32_t mask)
{
	const int fd = openNode(node, O_RDWR);
	ASSERT_GE(fd, 0);
	tZTreqRegWrite w{reg, value, mask};
	const int e = request(fd, ZT_REGISTER_WRITE, &w);
	ZTdevice().close(fd);
	// Only EPERM leads on to the open boards; another error fails the test here.
	if (e != EPERM) {
		EXPECT_EQ(e, 0);
		return;
	}
	// A node held with exclusive write takes writes only from its holder's descriptor.
	for (tCIp h : opened_)
		if (board(h)->StaticStatus().deviceIndex == node &&
		    board(h)->ZTioctl(ZT_REGISTER_WRITE, &w) == kCIEnoErr)
			return;
	ADD_FAILURE() << "no open of video" << node << " may write CON" << reg;
}

uint32_t cGen1Test::peek(unsigned node, uint32_t reg)
{
	const int fd = openNode(node, O_RDONLY);
	// EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
	EXPECT_GE(fd, 0);
	tZTreqRegRead r{reg, 0};
	EXPECT_EQ(request(fd, ZT_REGISTER_READ, &r), 0);
	ZTdevice().close(fd);
	return r.value;
}
