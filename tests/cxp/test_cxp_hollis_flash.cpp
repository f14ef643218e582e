// The Hollis flash: the choice of flash by board revision, and the first revision's parallel NOR
// flash (erase, program, read-back, refusals) against the simulated chip.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../core/ZTfirmwareWriter.h"
#include "ZTci.h"
#include "ZTciIface.h"
#include "ZTciTools.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/cxp/ZTciLibHlsCXP.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

namespace
{

// Node numbers of video0 and video1 in the board set below, which share board 0.
constexpr unsigned kMaster = 0, kSlave = 1;
// The flash control register. A load changes it while working and must put the earlier value back,
// whether it succeeds or fails.
constexpr tCIU32 kCON501 = 501;
// What CON501 holds before a load: an address and no strobe.
constexpr tCIU32 kControlBefore = 0x00123456u;

std::vector<std::string> gTexts;

int keepText(unsigned, unsigned, const char *, const char *text)
{
	gTexts.emplace_back(text ? text : "");
	return 0;
}

// Matches a whole text. Use it for messages without a varying part.
bool logged(const std::string &text)
{
	return std::find(gTexts.begin(), gTexts.end(), text) != gTexts.end();
}

// Matches the beginning of a text, for messages that end in a duration or another value that
// changes from run to run. With position 0, rfind tries the start alone and does not search
// further.
bool loggedStart(const std::string &start)
{
	return std::any_of(gTexts.begin(), gTexts.end(),
	                   [&](const std::string &t) { return t.rfind(start, 0) == 0; });
}

// A Hollis object built directly, so a test reaches the word program and the counters.
struct tHollis : cZTVFGHlsCXP {
	// Apart from cZTVFGHlsCXP, the bases named here are virtual ones. C++ has the most derived
	// class construct those, so the arguments cZTVFGHlsCXP passes to them are ignored for this
	// object and node and mode must be repeated.
	tHollis(unsigned i, unsigned f)
	    : cZTVFG(i, f), cZTVFGDMAQ2(i, f), cZTVFGIO2(i, f), cZTVFGCXP1(i, f), cZTVFGGn2(i, f),
	      cZTVFGAAAA(i, f), cZTVFGHlsCXP(i, f)
	{
	}
	using cZTVFGHlsCXP::FlashCommandCycle;
	using cZTVFGHlsCXP::FlashWriteOneWd;
	// Running totals over the object's life. A test that makes several writes compares
	// differences.
	uint32_t erased() const { return erasedWordWrites; }
	uint32_t unerased() const { return unerasedWordWrites; }
	uint32_t writePolls() const { return writePollCount; }

	// A parsed image of `fakeSize` bytes without a file: the load's own checks come next.
	tCIU32 fakeSize = 0;
	tCIRC DoParseFirmwareFile(char *path, tCIU32 *size, tCIU8 **bytes,
	                          tCItypedData **list) override
	{
		// With fakeSize at 0 the real parser runs, so one class serves both the file rows and the
		// oversized one.
		if (!fakeSize)
			return cZTVFGHlsCXP::DoParseFirmwareFile(path, size, bytes, list);
		*size = fakeSize;
		*bytes = static_cast<tCIU8 *>(Malloc(16));
		*list = nullptr;
		// The buffer made above holds 16 bytes whatever size is reported, so a fake size fits just
		// those tests in which the load refuses before it reads the image. The list gets a Product
		// entry so that it is not empty.
		return AddTDP(list, kCItdpStrz, 7, ";Product:", "Hollis-CXP");
	}
};

class HollisFlash : public cZTsimTest
{
protected:
	// A four-link Hollis (master 0, slave 1) and a two-link one (2).
	std::string boardSet() const override
	{
		// Nodes 0 and 1 share board=0 and differ in fg and master, which makes node 1 the slave
		// that has to find its master on node 0.
		return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5 fps=100\n"
		       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1\n"
		       "video1 zentrel board=0 type=4 pci=0x7000 fg=1 master=0\n"
		       "video2 zentrel board=1 type=5 pci=0x7002 fg=0 master=1\n";
	}
	void SetUp() override
	{
		cZTsimTest::SetUp();
		// A stuck status bit is polled 83331 times before the timeout. Virtual time keeps the
		// pauses between those polls from costing real time.
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0); // the polls' pauses
		gTexts.clear();
		ZTsetLogPush(keepText);
	}
	// Closes whatever a test left open, for example when an ASSERT ended it early. The log hook
	// stays in place until the handles are closed.
	void TearDown() override
	{
		for (tCIp h : opened_)
			CiVFGclose(h);
		ZTsetLogPush(nullptr);
		cZTsimTest::TearDown();
	}
	// Returns null on failure, so callers assert on the result. ASSERT_EQ cannot be used in here,
	// since it needs a function returning void.
	tCIp open(unsigned node)
	{
		tCIp h = nullptr;
		EXPECT_EQ(CiVFGopen(node, 1, &h), kCIEnoErr);
		if (h)
			opened_.push_back(h);
		return h;
	}
	// The handle is also taken off the list, or TearDown would close it a second time.
	void close(tCIp h)
	{
		CiVFGclose(h);
		std::erase(opened_, h);
	}
	// A Hollis firmware file holding `image`.
	std::string file(const std::string &name, const std::vector<uint8_t> &image,
	                 const char *selector = "HLS-PC2-CXP4")
	{
		// The selector is a parameter so a test can make a file for another board or revision. The
		// product stays right, which leaves the selector as the sole reason for a refusal.
		tFirmwareText text;
		text.header = {";FileFormat: 1", ";Product: Hollis-CXP",
		               std::string(";Selector: ") + selector};
		text.bytes = image;
		const std::string path = dir_.file(name);
		std::ofstream(path, std::ios::binary) << text.Build();
		return path;
	}
	static std::vector<uint8_t> image(size_t bytes)
	{
		std::vector<uint8_t> out(bytes);
		// The second term shifts the pattern by 3 for each 256-byte page: byte 0 is 1 and byte 256
		// is 4. Data written one page off therefore does not match.
		for (size_t i = 0; i < bytes; ++i)
			out[i] = uint8_t(i * 7 + (i >> 8) * 3 + 1);
		return out;
	}
	// Address and count are in 16-bit words, not bytes.
	static std::vector<uint16_t> flash(unsigned node, uint32_t word, uint32_t count)
	{
		std::vector<uint16_t> out(count);
		EXPECT_EQ(ZTSimNorFlashPeek(node, word, out.data(), count), 0);
		return out;
	}
	// Sets the cells directly, without erase or program cycles, so it can raise bits that a
	// program could not. A failed ASSERT in here ends this helper but not the test that called it.
	static void fill(unsigned node, uint32_t word, uint32_t count, uint16_t value)
	{
		const std::vector<uint16_t> words(count, value);
		ASSERT_EQ(ZTSimNorFlashPoke(node, word, words.data(), count), 0);
	}
	static tZTsimNorFlashCounts counts(unsigned node)
	{
		tZTsimNorFlashCounts c{};
		EXPECT_EQ(ZTSimNorFlashCounts(node, &c), 0);
		return c;
	}
	static uint32_t reg(unsigned node, uint32_t number)
	{
		uint32_t value = 0;
		EXPECT_EQ(ZTSimRegisterPeek(node, number, &value), 0);
		return value;
	}
	// Register numbers a node's requests named since the log was cleared.
	static std::vector<uint32_t> registersTouched(unsigned node)
	{
		// Reads are listed before writes, so the result tells which registers were used but not in
		// what order.
		std::vector<uint32_t> out;
		for (uint32_t code : {uint32_t(ZT_REGISTER_READ), uint32_t(ZT_REGISTER_WRITE)})
			for (const tZTsimRequestEntry &e : ZTsimRequestsOf(code))
				if (e.node == node) {
					uint32_t r = 0;
					// The request is kept as raw bytes with the register number first, for reads
					// and writes alike. Copying it out avoids an unaligned access.
					std::memcpy(&r, e.in, sizeof r);
					out.push_back(r);
				}
		return out;
	}
	// Slots of the descriptors a node stored in the driver. An empty result shows that a load
	// recorded neither its keywords nor its path.
	static std::vector<uint32_t> descriptorSlots(unsigned node)
	{
		std::vector<uint32_t> out;
		for (const tZTsimRequestEntry &e : ZTsimRequestsOf(ZT_DESC_SET))
			if (e.node == node) {
				tZTreqDescSet d{};
				std::memcpy(&d, e.in, sizeof d);
				out.push_back(d.slot);
			}
		return out;
	}

	TempDir dir_;
	std::vector<tCIp> opened_;
};

bool has(const std::vector<uint32_t> &list, uint32_t value)
{
	return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

TEST_F(HollisFlash, LoadErasesTheSectorsTheImageTouchesAndProgramsEveryWord)
{
	// A sector is 0x10000 words. 0x20002 bytes make 0x10001 words, one more than a sector holds,
	// hence two erases. Seven bytes make three words in one sector.
	const struct {
		const char *what;
		size_t bytes;
		uint32_t words, erases;
	} rows[] = {
	    {"one word into a second sector", 0x20002, 0x10001, 2},
	    {"odd size: the last byte is dropped", 7, 3, 1},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		// Resetting before each open gives the row fresh counters. The handle is closed at the end
		// of the row, so none is held across the next reset.
		ASSERT_EQ(ZTSimReset(), 0);
		tCIp h = open(kMaster);
		ASSERT_NE(h, nullptr);
		// Words that were never erased would not take the image; sector 2 must keep its
		// own.
		fill(kMaster, 0, 0x20000, 0x0000);
		// The third sector gets a pattern that is neither erased nor zero, so a stray erase or
		// program there would change it.
		fill(kMaster, 0x20000, 0x10000, 0x5AA5);
		ASSERT_EQ(ZTSimRegisterPoke(kMaster, kCON501, kControlBefore), 0);
		const std::vector<uint8_t> bytes = image(r.bytes);
		std::string path = file("image.fsh", bytes);
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		gTexts.clear();

		ASSERT_EQ(CiLoadFirmware(h, path.data()), kCIEnoErr);
		const tZTsimNorFlashCounts c = counts(kMaster);
		EXPECT_EQ(c.erases, r.erases);
		EXPECT_EQ(c.programs, r.words);
		EXPECT_EQ(c.badCycles, 0u);
		EXPECT_EQ(reg(kMaster, kCON501), kControlBefore);
		// One word more than the image is read. For the seven-byte row that is where the dropped
		// last byte would have gone, and it must still be erased.
		const std::vector<uint16_t> stored = flash(kMaster, 0, r.words + 1);
		// The lower byte of a word comes first in the file: the image starts with 1 and 8, so word
		// 0 is 0x0801.
		for (uint32_t i = 0; i < r.words; ++i)
			ASSERT_EQ(stored[i], bytes[2 * i] | bytes[2 * i + 1] << 8) << "word " << i;
		EXPECT_EQ(stored[r.words], 0xFFFF) << "erased beyond the image";
		const std::vector<uint16_t> third = flash(kMaster, 0x20000, 0x10000);
		EXPECT_TRUE(std::all_of(third.begin(), third.end(),
		                        [](uint16_t w) { return w == 0x5AA5; }));
		// The log counts the bytes really written, so the seven-byte image is reported as 6. The
		// pair in brackets is words found erased and words found not erased, here (3/0).
		const uint32_t even = r.words * 2;
		EXPECT_TRUE(loggedStart("cZTVFGHlsCXP::LoadFirmwareMarkI: " + std::to_string(even) +
		                        " done (" + std::to_string(r.words) + "/0) after "));
		EXPECT_TRUE(loggedStart("cZTVFGHlsCXP::LoadFirmwareMarkI: erase " +
		                        std::to_string(even) + " done w/" +
		                        std::to_string(r.erases) + " cycles, "));
		// The keyword list and the path are recorded; no flash write goes to the driver.
		cZTVFG *board = cZTVFG::FromHandle(h);
		// These lists are copies the test owns and frees below. FindInTDP points into them, so the
		// entries must be used before that.
		tCItypedData *keywords = nullptr, *where = nullptr;
		ASSERT_EQ(board->TDPfromDriver(&keywords, 0x40000005u), kCIEnoErr);
		ASSERT_EQ(board->TDPfromDriver(&where, 0x40000004u), kCIEnoErr);
		const tCItdpEntry *selector = cZTVFG::FindInTDP(keywords, ";Selector:");
		const tCItdpEntry *recorded = cZTVFG::FindInTDP(where, "FirmwareFilePath");
		ASSERT_TRUE(selector && recorded);
		EXPECT_STREQ(static_cast<const char *>(selector->value), "HLS-PC2-CXP4");
		EXPECT_EQ(static_cast<const char *>(recorded->value), path);
		cZTVFG::FreeTDP(keywords);
		cZTVFG::FreeTDP(where);
		uint32_t flashed = 0;
		// No buffer and a count of 0: this asks just how much the driver's own flash path
		// received.
		ASSERT_EQ(ZTSimFlashPeek(kMaster, nullptr, 0, &flashed), 0);
		EXPECT_EQ(flashed, 0u);

		// Read back through the C interface: the start counts words.
		std::vector<uint8_t> back(even + 2, 0xEE);
		ASSERT_EQ(CiReadFirmware(h, 0, even, back.data()), kCIEnoErr);
		EXPECT_TRUE(std::equal(back.begin(), back.begin() + even, bytes.begin()));
		EXPECT_EQ(back[even], 0xEE);
		close(h);
	}
}

TEST_F(HollisFlash, ReadBackStartsAtAWordAndReadsWholeWords)
{
	const std::vector<uint16_t> words = {0x1100, 0x3322, 0x5544, 0x7766, 0x9988};
	ASSERT_EQ(ZTSimNorFlashPoke(kMaster, 0x1230, words.data(), uint32_t(words.size())), 0);
	tCIp h = open(kMaster);
	ASSERT_NE(h, nullptr);
	// The start is a word address and the length is in bytes. Word 0x1231 is the second one poked,
	// 0x3322, and comes back as 0x22, 0x33. A length of 1 holds no whole word, so the call
	// succeeds and writes nothing. In the last row the second word would be at 0x4000000, which
	// needs a 27th address bit.
	const struct {
		tCIU32 start, bytes;
		tCIRC expected;
		std::vector<uint8_t> read; // then 0xEE where nothing was read
	} rows[] = {
	    {0x1231, 4, kCIEnoErr, {0x22, 0x33, 0x44, 0x55}},
	    {0x1231, 5, kCIEnoErr, {0x22, 0x33, 0x44, 0x55}}, // (5 - 1) / 2 words
	    {0x1234, 1, kCIEnoErr, {}},
	    {0x3FFFFFF, 4, kCIErangeErr, {}}, // past the last address line
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.start * 100 + r.bytes);
		std::vector<uint8_t> buffer(8, 0xEE);
		EXPECT_EQ(CiReadFirmware(h, r.start, r.bytes, buffer.data()), r.expected);
		// All eight bytes are checked, so writing too much fails as surely as writing the wrong
		// value.
		for (size_t i = 0; i < buffer.size(); ++i)
			EXPECT_EQ(buffer[i], i < r.read.size() ? r.read[i] : 0xEE) << i;
	}
	EXPECT_EQ(CiReadFirmware(h, 0, 4, nullptr), kCIEnullArg);
}

TEST_F(HollisFlash, WordProgramCountsAWordNotErasedAndProgramsItAllTheSame)
{
	// Programming leaves the AND of old and new bits. 0x7F3F & 0x1234 is still 0x1234, so that
	// write succeeds although the word is counted as not erased. 0x0000 & 0x00FF stays 0, so the
	// poll never sees the expected bit and times out.
	const struct {
		const char *what;
		uint16_t before, data;
		tCIRC expected;
		uint16_t after;
		uint32_t erased, unerased;
	} rows[] = {
	    {"erased", 0xFFFF, 0x1234, kCIEnoErr, 0x1234, 1, 0},
	    {"not erased, no bit to raise", 0x7F3F, 0x1234, kCIEnoErr, 0x1234, 0, 1},
	    // A program only clears bits: DQ7 never shows the data's 1.
	    {"not erased, bit 7 to raise", 0x0000, 0x00FF, kCIEtimeoutErr, 0x0000, 0, 1},
	};
	// One object serves all rows, so its totals carry over from row to row.
	tHollis board(kMaster, 1);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		// Puts the word into the wanted state directly, since going through an erase would leave
		// it at 0xFFFF.
		ASSERT_EQ(ZTSimNorFlashPoke(kMaster, 5, &r.before, 1), 0);
		const uint32_t erasedBefore = board.erased(), unerasedBefore = board.unerased();
		gTexts.clear();
		EXPECT_EQ(board.FlashWriteOneWd(5, r.data), r.expected);
		EXPECT_EQ(flash(kMaster, 5, 1)[0], r.after);
		EXPECT_EQ(board.erased() - erasedBefore, r.erased);
		EXPECT_EQ(board.unerased() - unerasedBefore, r.unerased);
		if (r.expected == kCIEtimeoutErr) {
			EXPECT_EQ(board.writePolls(), 83331u);
			EXPECT_TRUE(loggedStart(
			    "cZTVFGHlsCXP::FlashWriteOneWd(ERR:): 0x00000005 fail 0x00FF/"));
			board.FlashCommandCycle(0,
			                        0xF0); // the chip's reset ends the failed program
		}
	}
	// Even the failed program and the reset after it must consist of command cycles the simulated
	// chip recognises.
	EXPECT_EQ(counts(kMaster).badCycles, 0u);
}

TEST_F(HollisFlash, AStuckStatusBitStopsTheLoadAndRestoresCON501)
{
	const struct {
		const char *what;
		int hold; // bit 0 programs, bit 1 erases
		// For the stuck program, one read before the write plus 83331 polls gives 83332.
		uint32_t erases, programs, statusReads;
		const char *message, *done;
	} rows[] = {
	    // The erase polls with read cycles; the program reads once before its polls.
	    {"erase", 2, 1, 0, 83331,
	     "cZTVFGHlsCXP::FlashMemErase(ERR:): timeout at 0x00000000/0x00",
	     "cZTVFGHlsCXP::LoadFirmwareMarkI: 8 done (0/0) after "},
	    {"program", 1, 1, 1, 83332,
	     "cZTVFGHlsCXP::LoadFirmwareMarkI(ERR:): write failed at 0 of 4",
	     "cZTVFGHlsCXP::LoadFirmwareMarkI: 8 done (1/0) after "},
	};
	// Eight bytes are four words in one sector, so a load that went on after the failure would
	// show up to four programs instead of one.
	const std::string path = file("image.fsh", image(8));
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimReset(), 0);
		tCIp h = open(kMaster);
		ASSERT_NE(h, nullptr);
		// With no busy reads, the erase that succeeds in the "program" row adds nothing to the
		// status reads, and the total belongs to the stuck step alone.
		ASSERT_EQ(ZTSimNorFlashSetBusyReads(kMaster, 0, 0), 0);
		ASSERT_EQ(ZTSimNorFlashHoldBusy(kMaster, r.hold), 0);
		ASSERT_EQ(ZTSimRegisterPoke(kMaster, kCON501, kControlBefore), 0);
		gTexts.clear();
		// The interface takes a mutable char pointer, so the row passes its own copy and the
		// shared path stays as it was.
		std::string p = path;
		EXPECT_EQ(CiLoadFirmware(h, p.data()), kCIEtimeoutErr);
		const tZTsimNorFlashCounts c = counts(kMaster);
		EXPECT_EQ(c.erases, r.erases);
		EXPECT_EQ(c.programs, r.programs) << "the load went on after the failure";
		EXPECT_EQ(c.statusReads, r.statusReads);
		EXPECT_EQ(reg(kMaster, kCON501), kControlBefore);
		EXPECT_TRUE(loggedStart(r.message));
		// The summary is logged after a failure too. A word is counted when its program is issued:
		// the stuck program reports (1/0) although the write never finished.
		EXPECT_TRUE(loggedStart(r.done));
		close(h);
	}
}

TEST_F(HollisFlash, RefusedLoadsParseEraseAndRecordNothing)
{
	const struct {
		const char *what;
		unsigned node;
		bool locked;
		const char *selector; // nullptr: an empty path
		// 0x08000002 bytes are 0x4000001 words, one more than 26 address bits can reach. The size
		// is faked because a real file would need over 128 MiB of image.
		tCIU32 fakeSize;      // a parsed image of this many bytes
		tCIRC expected;
		const char *message;
		bool parsed;
	} rows[] = {
	    {"lock answer 0", kMaster, true, "HLS-PC2-CXP4", 0, kCIEinvalidStateErr,
	     "cZTVFGHlsCXP::LoadFirmwareMarkI: lock is set -- no firmware load", false},
	    {"empty path", kMaster, false, nullptr, 0, kCIEnullArg, nullptr, false},
	    {"slave", kSlave, false, "HLS-PC2-CXP4", 0, kCIEnotMaster,
	     "cZTVFGHlsCXP::LoadFirmwareMarkI(ERR:): only master", false},
	    {"another board's file", kMaster, false, "HLS-PC2-CXP2", 0, kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'HLS-PC2-CXP2' is not 'HLS-PC2-CXP4' Selector",
	     true},
	    // Past 2^26 words the sector addresses would wrap onto the first sectors.
	    {"image beyond the address lines", kMaster, false, "HLS-PC2-CXP4", 0x08000002u,
	     kCIErangeErr, nullptr, true},
	};
	const std::string good = file("good.fsh", image(8));
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		ASSERT_EQ(ZTSimReset(), 0);
		ASSERT_EQ(ZTSimSetFirmwareLoadLock(kMaster, r.locked), 0);
		ASSERT_EQ(ZTSimRegisterPoke(kMaster, kCON501, kControlBefore), 0);
		// A row without a selector gives an empty string, not a null pointer, and the load must
		// still answer kCIEnullArg.
		std::string path = r.selector ? file("f.fsh", image(8), r.selector) : "";
		tHollis board(r.node, 1);
		board.SetGSD(0); // a slave finds its master through the dynamic status
		board.fakeSize = r.fakeSize;
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		gTexts.clear();
		// Called on the object, not through CiLoadFirmware, so that the load uses the parser
		// override of tHollis.
		EXPECT_EQ(board.LoadFirmware(path.data()), r.expected);
		// The master's counters are read even in the slave row, because a slave's load would work
		// on the master's flash. A cycle count of 0 rules out plain reads as well as erases.
		EXPECT_EQ(counts(kMaster).cycles, 0u) << "the flash was touched";
		EXPECT_EQ(reg(kMaster, kCON501), kControlBefore);
		if (r.message) {
			EXPECT_TRUE(logged(r.message));
		}
		// The real parser logs this text on entry. It must be missing when the load refused
		// earlier, and also in the fake-size row, where the override stands in for the parser.
		EXPECT_EQ(loggedStart("cZTVFG::DoParseFirmwareFile: entry for "),
		          r.parsed && !r.fakeSize);
		if (!r.fakeSize) {
			EXPECT_TRUE(descriptorSlots(r.node).empty()) << "recorded";
		}
	}
}

TEST_F(HollisFlash, EachOperationChoosesItsFlashByTheMastersFPGAid)
{
	// Word 0x30040 lies in the fourth sector. The load in the revision 1 rows erases just the
	// first, so these words are still there for the read that follows it.
	const std::vector<uint16_t> words = {0xBEEF, 0x0102};
	ASSERT_EQ(ZTSimNorFlashPoke(kMaster, 0x30040, words.data(), 2), 0);
	const std::string good = file("good.fsh", image(8));
	// Revision 2 expects the selector with "MK II"; with the other file its load would be refused
	// at validation, before any flash register is used.
	const std::string markII = file("mk2.fsh", image(8), "HLS-PC2-CXP4, MK II");
	enum tOp { kFlashMemRead, kLoad, kRead };
	const struct {
		uint32_t id;
		tOp op;
		tCIRC expected; // -1: the serial flash's answer, not looked at here
		const char *message;
		bool parallel, serial; // CON500/501 and the serial flash's CON456-458 touched
	} rows[] = {
	    {0, kFlashMemRead, kCIEfailureErr,
	     "cZTVFGHlsCXP::FlashMemRead(ERR:): failed to determine board revision", false, false},
	    {0, kLoad, kCIEfailureErr,
	     "cZTVFGHlsCXP::LoadFirmware(ERR:): failed to determine board revision", false, false},
	    {0, kRead, kCIEfailureErr,
	     "cZTVFGHlsCXP::ReadFirmware(ERR:): failed to determine board revision", false, false},
	    {1, kFlashMemRead, kCIEnoErr, nullptr, true, false},
	    {1, kLoad, kCIEnoErr, nullptr, true, false},
	    {1, kRead, kCIEnoErr, nullptr, true, false},
	    {2, kFlashMemRead, -1, nullptr, false, true},
	    {2, kLoad, -1,
	     "cZTVFGHlsCXP::LoadFirmware: Mark II or greater. Using cZTVFGAAAA::LoadFirmware",
	     false, true},
	    {2, kRead, -1,
	     "cZTVFGHlsCXP::ReadFirmware: Mark II or greater. Using cZTVFGAAAA::ReadFirmware",
	     false, true},
	};
	// One handle stays open while the revision changes beneath it, so the choice of flash must
	// follow the register at the time of the call, not a value remembered from the open.
	tCIp h = open(kMaster);
	ASSERT_NE(h, nullptr);
	cZTVFG *board = cZTVFG::FromHandle(h);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.id * 10 + r.op);
		ASSERT_EQ(ZTSimRegisterPoke(kMaster, 357, r.id << 16), 0);
		// Cleared after the poke and before the operation, so the registers found below were
		// touched by this row's call.
		ASSERT_EQ(ZTSimRequestLogClear(), 0);
		gTexts.clear();
		tCIU32 word = 0;
		tCIU8 bytes[4] = {};
		std::string path = r.id > 1 ? markII : good;
		tCIRC rc = 0;
		switch (r.op) {
		case kFlashMemRead:
			rc = board->FlashMemRead(0x30040, &word);
			break;
		case kLoad:
			rc = CiLoadFirmware(h, path.data());
			break;
		case kRead:
			rc = CiReadFirmware(h, 0x30040, 4, bytes);
			break;
		}
		if (r.expected != -1) {
			EXPECT_EQ(rc, r.expected);
		}
		if (r.message) {
			EXPECT_TRUE(logged(r.message));
		}
		const std::vector<uint32_t> touched = registersTouched(kMaster);
		// Both directions are checked: the right flash must be used and the other left alone. With
		// revision 0 neither may be touched.
		EXPECT_EQ(has(touched, 500) || has(touched, 501), r.parallel);
		EXPECT_EQ(has(touched, 456) || has(touched, 457) || has(touched, 458), r.serial);
		if (r.id == 1 && r.op == kFlashMemRead) {
			EXPECT_EQ(word, 0xBEEFu);
		}
		if (r.id == 1 && r.op == kRead) {
			// The same two words as bytes, lower byte first: 0xBEEF gives 0xEF, 0xBE and 0x0102
			// gives 0x02, 0x01. FlashMemRead above returns the word as a number instead.
			const tCIU8 expected[4] = {0xEF, 0xBE, 0x02, 0x01};
			EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);
		}
	}
}
