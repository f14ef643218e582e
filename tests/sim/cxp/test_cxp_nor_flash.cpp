// The first-revision Hollis flash of the simulated board: a JEDEC word-mode chip driven cycle by
// cycle through CON500/CON501 with raw register requests.
#include "CXPrawHost.h"

#include <fcntl.h>

#include <utility>

namespace
{

// Drives a parallel flash chip by setting its data, address and strobe lines through two host
// registers. cycle() makes one bus write and readWord() one bus read, while peek(), poke() and
// counts() reach the simulator's own state without using the bus. Commands are lists of cycles
// joined with operator+, and the last cycle carries the address and the word or the sector. The
// chip remembers its place in a sequence, so fresh() resets the set between table cases.
constexpr uint32_t kData = 500, kControl = 501;
constexpr uint32_t kCE = 1u << 29, kOE = 1u << 30, kWE = 1u << 31;

using tCycles = std::vector<std::pair<uint32_t, uint32_t>>; // address, data
// Two unlock cycles and the program command; a fourth cycle must follow with the target address
// and its word.
const tCycles kProgram = {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}};
// Five cycles; the sixth writes 0x30 to an address inside the sector to be erased.
const tCycles kErase = {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}};

tCycles operator+(tCycles a, const tCycles &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class CXPNorFlash : public cCXPsimTest
{
protected:
	// The set as a reset leaves it, with descriptors opened after the reset.
	void fresh()
	{
		ASSERT_EQ(ZTSimReset(), 0);
		for (unsigned n = 0; n < 5; n++) {
			ZTdevice().close(fd_[n]);
			fd_[n] = openNode(n, O_RDWR);
			ASSERT_GT(fd_[n], 0);
		}
	}
	void cycle(uint32_t address, uint32_t data, uint32_t extra = 0)
	{
		// The data must stand in its register before WE goes on, because the chip takes the cycle
		// at that moment. Dropping WE again lets the next cycle count as a new one.
		write(0, kData, data);
		write(0, kControl, address | kCE | extra);
		write(0, kControl, address | kCE | kWE | extra);
		write(0, kControl, address | kCE | extra);
	}
	uint32_t readWord(uint32_t address)
	{
		write(0, kControl, address | kCE | kOE);
		return read(0, kData) & 0xFFFF;
	}
	uint16_t peek(uint32_t word)
	{
		uint16_t w = 0;
		EXPECT_EQ(ZTSimNorFlashPeek(0, word, &w, 1), 0);
		return w;
	}
	void poke(uint32_t word, uint16_t w) { ASSERT_EQ(ZTSimNorFlashPoke(0, word, &w, 1), 0); }
	tZTsimNorFlashCounts counts()
	{
		tZTsimNorFlashCounts c{};
		EXPECT_EQ(ZTSimNorFlashCounts(0, &c), 0);
		return c;
	}
};

} // namespace

TEST_F(CXPNorFlash, CommandSequencesProgramEraseOrStartOver)
{
	const struct {
		const char *what;
		tCycles cycles;
		uint16_t before, after; // word 0x10005; sector 1 is words 0x10000-0x1FFFF
		// Once the first unlock misses its address, the three cycles after it are bad as well,
		// which makes 4.
		uint32_t programs, erases, bad;
		// Programming can only clear bits, so the result is the old word AND the new one: 0x0FF0
		// with 0xFF00 gives 0x0F00. That is not the word asked for, and the chip stays in its
		// status.
		bool stuck = false; // the chip answers with its status, DQ5 set
	} cases[] = {
	    {"program", kProgram + tCycles{{0x10005, 0x12F0}}, 0xFFFF, 0x12F0, 1, 0, 0},
	    {"program over a programmed word", kProgram + tCycles{{0x10005, 0x0F30}}, 0x0FF0,
	     0x0F30, 1, 0, 0},
	    {"a 0 bit cannot be raised", kProgram + tCycles{{0x10005, 0xFF00}}, 0x0FF0, 0x0F00, 1,
	     0, 0, true},
	    {"wrong unlock address",
	     tCycles{{0x556, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {0x10005, 0}}, 0xFFFF, 0xFFFF, 0,
	     0, 4},
	    {"reset between the unlock cycles",
	     tCycles{{0x555, 0xAA}, {0, 0xF0}} + kProgram + tCycles{{0x10005, 0x0001}}, 0xFFFF,
	     0x0001, 1, 0, 0},
	    {"sector erase", kErase + tCycles{{0x1ABCD, 0x30}}, 0x1234, 0xFFFF, 0, 1, 0},
	    {"erase without its second unlock",
	     tCycles{{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x1ABCD, 0x30}}, 0x1234, 0x1234,
	     0, 0, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fresh();
		poke(0x10005, c.before);
		poke(0x0FFFF, 0x0101); // the sectors beside keep their words
		poke(0x20000, 0x0202);
		// With no busy reads the first readWord() below shows the final answer and not a passing
		// status.
		ASSERT_EQ(ZTSimNorFlashSetBusyReads(0, 0, 0), 0);
		for (const auto &[address, data] : c.cycles)
			cycle(address, data);
		EXPECT_EQ(peek(0x10005), c.after);
		const uint32_t answer = readWord(0x10005);
		// The stuck status has DQ7 as the complement of bit 7 of 0xFF00, which is 0x80, and DQ5,
		// which is 0x20; together 0xA0.
		EXPECT_EQ(answer, c.stuck ? (~0xFF00u & 0x80) | 0x20 : c.after);
		EXPECT_EQ(peek(0x0FFFF), 0x0101);
		EXPECT_EQ(peek(0x20000), 0x0202);
		const tZTsimNorFlashCounts n = counts();
		EXPECT_EQ(n.programs, c.programs);
		EXPECT_EQ(n.erases, c.erases);
		EXPECT_EQ(n.badCycles, c.bad);
		EXPECT_EQ(n.cycles, c.cycles.size());
	}
}

TEST_F(CXPNorFlash, StatusWhileBusyThenTheWord)
{
	// Program: DQ7 the complement of the data's bit 7, DQ6 toggling, for two reads.
	for (const auto &[address, data] : kProgram + tCycles{{7, 0x00F5}})
		cycle(address, data);
	write(0, kControl, 7 | kCE | kOE);
	// Both reads use one setting of the control lines, so DQ6 toggles with each read of the data
	// register.
	const uint32_t first = read(0, kData) & 0xFF, second = read(0, kData) & 0xFF;
	EXPECT_EQ(first & 0x80, 0u);
	EXPECT_NE(first & 0x40, second & 0x40);
	EXPECT_EQ(read(0, kData) & 0xFFFF, 0x00F5u);
	// Erase: DQ7 0 for eight reads, then the erased word.
	for (const auto &[address, data] : kErase + tCycles{{0, 0x30}})
		cycle(address, data);
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(readWord(7) & 0x80, 0u) << i;
	EXPECT_EQ(readWord(7), 0xFFFFu);
	// Two status reads from the program and eight from the erase; the reads that returned words
	// are not counted.
	EXPECT_EQ(counts().statusReads, 10u);
}

TEST_F(CXPNorFlash, OnlyAWordCycleOfTheFirstRevisionReachesTheChip)
{
	const struct {
		const char *what;
		uint32_t fpgaId, extra; // the master's revision; strobes besides CE on every cycle
		unsigned node;
		bool programmed;
	} cases[] = {
	    {"first revision", 1, 0, 0, true},
	    {"the slave node reaches the board's chip", 1, 0, 1, true},
	    {"OE with WE", 1, kOE, 0, false},
	    {"write protect", 1, 1u << 26, 0, false},
	    {"byte mode", 1, 1u << 28, 0, false},
	    {"second revision: no parallel flash", 2, 0, 0, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fresh();
		// The revision sits in the upper half of register 357 and is set on node 0, even when the
		// cycles go through node 1.
		ASSERT_EQ(ZTSimRegisterPoke(0, 357, c.fpgaId << 16), 0);
		ASSERT_EQ(ZTSimNorFlashSetBusyReads(0, 0, 0), 0);
		for (const auto &[address, data] : kProgram + tCycles{{3, 0x0042}}) {
			write(c.node, kData, data);
			write(c.node, kControl, address | kCE | c.extra);
			// WE is dropped by the first control write of the next round. The last cycle has no
			// such write and still programs the word, since it is taken as WE goes on.
			write(c.node, kControl, address | kCE | kWE | c.extra);
		}
		EXPECT_EQ(peek(3), c.programmed ? 0x0042 : 0xFFFF);
		// The data register answers the chip only with CE and OE; otherwise its own
		// storage.
		write(c.node, kData, 0x1357);
		write(c.node, kControl, 3 | kOE);
		EXPECT_EQ(read(c.node, kData), 0x1357u);
	}
}

TEST_F(CXPNorFlash, TheUpperAddressLinesAreNotConnected)
{
	// With 0x10000 words only the low 16 address bits count, so 0x10005 and 0x3FF0005 both lead to
	// word 5.
	ASSERT_EQ(ZTSimNorFlashSetSize(0, 0x10000), 0);
	poke(5, 0xA55A);
	EXPECT_EQ(readWord(0x10005), 0xA55Au);
	EXPECT_EQ(readWord(0x3FF0005), 0xA55Au);
	uint16_t w = 0;
	EXPECT_EQ(ZTSimNorFlashPeek(0, 0x10000, &w, 1), EINVAL);
	EXPECT_EQ(ZTSimNorFlashSetSize(0, 0x18000), EINVAL);
	EXPECT_EQ(ZTSimNorFlashSetSize(0, 0x80000), EINVAL);
	EXPECT_EQ(ZTSimNorFlashCounts(3, nullptr), EINVAL);
	tZTsimNorFlashCounts c{};
	EXPECT_EQ(ZTSimNorFlashCounts(3, &c), EINVAL) << "a Ulo board has no parallel flash";
}
