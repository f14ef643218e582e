// CTAB tables: the camera file's entry decoded into run-length words, pulses put into a table,
// the load into the board with its holds, and random entries decoded under the sanitizers.
#include <memory>
#include <random>
#include <tuple>

#include "ZTgen1Fixture.h"
#include "board/gen1/ZTciLibPilar.h"

namespace
{

using tWords = std::vector<tCIU32>;
using tPairs = std::vector<std::pair<tCIU32, tCIU32>>;
using tTrace = std::vector<std::string>;

// The jump index the decoder gives when sixteen real words fill the table and none reaches the
// threshold, as no fill word is left to jump to. The log line of DoLoadCTAB prints it as -1.
constexpr tCIU32 kNoJump = 0xFFFFFFFF;
// A word holds control bits in bits 0-7, the position from bit 8 up, and bit 25 as the fill mark.
// The fill positions are thus 0x7FFF for horizontal and 0x1FFFF for vertical, one below the limits
// 0x8000 and 0x20000 at which decoding ends.
constexpr tCIU32 kFillH = 0x027FFF00, kFillV = 0x03FFFF00;

// `words`, then fill words up to 16.
tWords table(tWords words, tCIU32 fill)
{
	// A list that already has sixteen words passes through unchanged. Callers OR the last run's
	// control bits into the fill, since fill words carry that control on.
	while (words.size() < 16)
		words.push_back(fill);
	return words;
}

tWords entry(const tPairs &pairs)
{
	// The first word counts pairs, not words: three pairs give a 3 followed by six words.
	tWords e = {tCIU32(pairs.size())};
	for (const auto &[position, control] : pairs) {
		e.push_back(position);
		e.push_back(control);
	}
	return e;
}

// The table functions need no board: a device-less object decodes.
class CtabTables : public ::testing::Test
{
protected:
	struct tDecoded {
		tCIRC rc;
		tWords words;
		tCIU32 offset, jump;
	};
	// Runs the decoder and copies its table out, so that the cases can compare plain vectors and
	// need not free anything. A refused entry comes back with an empty word list.
	tDecoded decode(int direction, const tPairs &pairs)
	{
		const tWords e = entry(pairs);
		// The 7s are neither a valid table offset nor a jump index the fixed cases expect, so an
		// output the decoder leaves unset shows up in the comparison.
		tCIU32 offset = 7, count = 0, jump = 7;
		// A non-null start value makes the decoder prove that it clears the pointer on failure; if
		// it did not, the branch below would read through address 1.
		tCIU32 *words = reinterpret_cast<tCIU32 *>(1);
		const tCIRC rc =
		    tables_.DecodeCTAB(direction, e.data(), &offset, &count, &words, &jump);
		tDecoded out{rc, {}, offset, jump};
		if (words) {
			EXPECT_EQ(count, 16u);
			out.words.assign(words, words + 16);
			// The table belongs to the caller and must go back through the library's own Free, or
			// the Outstanding() comparisons in the tests would not balance.
			cZTVFG::Free(words);
		}
		return out;
	}

	cZTVFGPilar tables_{0xFFFFFFFFu, 0};
};

TEST_F(CtabTables, EntriesDecodeIntoBothDirections)
{
	const tWords sixteen = [] {
		// The control bit alternates, so each pair is a change and takes a word of its own: k = 15
		// gives position 150 with control 1, or 0x9601.
		tWords w;
		for (tCIU32 k = 0; k < 16; ++k)
			w.push_back(k * 10 << 8 | (k & 1));
		return w;
	}();
	const tPairs sixteenPairs = [] {
		tPairs p;
		for (tCIU32 k = 0; k < 16; ++k)
			p.push_back({k * 10, k & 1});
		return p;
	}();
	tPairs sixteenPlus = sixteenPairs;
	// Neither extra pair needs a seventeenth word: 0x2000 repeats the control 1 of the last real
	// word, and 0x8000 is the horizontal limit, where decoding ends.
	sixteenPlus.push_back({0x2000, 1});
	sixteenPlus.push_back({0x8000, 0});
	// Horizontal decoding takes the low control byte and vertical the high one, and a pair that
	// changes nothing in its byte makes no word. In the example the low bytes are 1, 0, 0, so the
	// change falls at 100 (0x6400); the high bytes are 1, 1, 0, so it falls at 200 (0xC800). A
	// first position above 0 gets a word with control 0 put before it. The jump is the index of
	// the first word at or past the threshold, 0x2000 or 0x8000, fill words included.
	const struct {
		const char *name;
		int direction;
		tPairs pairs;
		tWords words;
		tCIU32 jump;
	} cases[] = {
	    {"the example, horizontal",
	     0,
	     {{0, 0x0101}, {100, 0x0100}, {200, 0x0000}},
	     table({0x00000001, 0x00006400}, kFillH),
	     2},
	    {"the example, vertical",
	     1,
	     {{0, 0x0101}, {100, 0x0100}, {200, 0x0000}},
	     table({0x00000001, 0x0000C800}, kFillV),
	     2},
	    {"first position 10, horizontal", 0, {{10, 0x0303}}, table({0, 0x0A03}, kFillH | 3), 2},
	    {"first position 10, vertical", 1, {{10, 0x0303}}, table({0, 0x0A03}, kFillV | 3), 2},
	    {"horizontal threshold with a change",
	     0,
	     {{0, 0x01}, {0x2000, 0x02}},
	     table({0x01, 0x200002}, kFillH | 2),
	     1},
	    {"horizontal threshold without a change",
	     0,
	     {{0, 0x01}, {0x2000, 0x01}},
	     table({0x01}, kFillH | 1),
	     1},
	    {"vertical threshold",
	     1,
	     {{0, 0x0100}, {0x8000, 0x0200}},
	     table({0x01, 0x800002}, kFillV | 2),
	     1},
	    {"horizontal limit ends the decoding",
	     0,
	     {{0, 0x01}, {100, 0x02}, {0x8000, 0x03}, {0x8100, 0x04}},
	     table({0x01, 0x6402}, kFillH | 2),
	     2},
	    {"vertical limit ends the decoding",
	     1,
	     {{0, 0x0100}, {0x20000, 0x0200}},
	     table({0x01}, kFillV | 1),
	     1},
	    {"sixteen real words", 0, sixteenPairs, sixteen, kNoJump},
	    // No 17th word: a pair beyond the threshold after them makes no jump index 16.
	    {"sixteen real words, then the threshold", 0, sixteenPlus, sixteen, kNoJump},
	    {"no pairs, horizontal", 0, {}, table({0}, kFillH), 1},
	    {"no pairs, vertical", 1, {}, table({0}, kFillV), 1},
	};
	const int64_t before = cZTVFG::Outstanding();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const tDecoded d = decode(c.direction, c.pairs);
		EXPECT_EQ(d.rc, kCIEnoErr);
		EXPECT_EQ(d.words, c.words);
		EXPECT_EQ(d.jump, c.jump);
		// The vertical table lies 256 words into the board's store, the horizontal one at its
		// start.
		EXPECT_EQ(d.offset, c.direction ? 256u : 0u);
	}
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

// The board's table holds 16 words; an entry with more control changes cannot be loaded.
TEST_F(CtabTables, MoreChangesThanTheTableHoldsAreAFormatFault)
{
	const int64_t before = cZTVFG::Outstanding();
	for (tCIU32 changes : {17u, 20u}) {
		tPairs pairs;
		// Multiplying by 0x0101 flips both control bytes together, so the entry has too many
		// changes in either direction. Seventeen is the smallest count that fails.
		for (tCIU32 k = 0; k < changes; ++k)
			pairs.push_back({k * 4, (k & 1) * 0x0101});
		for (int direction : {0, 1}) {
			const tDecoded d = decode(direction, pairs);
			EXPECT_EQ(d.rc, kCIEbadFileFormat) << changes << " " << direction;
			EXPECT_TRUE(d.words.empty());
		}
	}
	EXPECT_EQ(cZTVFG::Outstanding(), before);
	tCIU32 offset, count, jump, *words = nullptr;
	EXPECT_EQ(tables_.DecodeCTAB(2, entry({}).data(), &offset, &count, &words, &jump),
	          kCIEinvalidArg);
	EXPECT_EQ(tables_.DecodeCTAB(0, nullptr, &offset, &count, &words, &jump), kCIEnullArg);
}

TEST_F(CtabTables, APulseGoesExactlyWhereItIsAsked)
{
	// Position 0 has control 0x10 and position 100 control 0x20. A pulse is one position wide: bit
	// 1 at 40 gives 0x2811, and 0x2910 at 41 brings the run's own control back. Both insertions
	// lie before the jump word, so the jump index moves from 2 to 4.
	const tWords base = table({0x00000010, 0x00006420}, kFillH | 0x20);
	const tWords aboveThreshold = table({0x10, 0x10020, 0x200030}, kFillH | 0x30);
	const tWords real = [] {
		tWords w;
		for (tCIU32 k = 0; k < 16; ++k)
			w.push_back(k * 10 << 8 | (k & 1) << 4);
		return w;
	}();
	tWords oneFill = real;
	// The table now has fifteen real words and one fill word, while a pulse inside a run needs two
	// free places.
	oneFill[15] = kFillH | 0x10;
	// The pulse bits are first cleared in the whole table, so an earlier pulse does not remain.
	// The case beyond the last word shows it: the position is refused, yet 0x11 and 0x6421 come
	// back as 0x10 and 0x6420.
	const struct {
		const char *name;
		tWords words;
		tCIU32 jump, bits, position;
		tCIRC rc;
		tWords after;
		tCIU32 jumpAfter;
	} cases[] = {
	    {"inside a run", base, 2, 1, 40, kCIEnoErr,
	     table({0x10, 0x2811, 0x2910, 0x6420}, kFillH | 0x20), 4},
	    {"at a word whose successor starts one later",
	     table({0x10, 0x2810, 0x2920}, kFillH | 0x20), 3, 1, 40, kCIEnoErr,
	     table({0x10, 0x2811, 0x2920}, kFillH | 0x20), 3},
	    // The word after it is a fill word: the jump index does not grow.
	    {"at the start of the last run", base, 2, 4, 100, kCIEnoErr,
	     table({0x10, 0x6424, 0x6520}, kFillH | 0x20), 2},
	    {"beyond the last word", table({0x11, 0x6421}, kFillH | 0x21), 2, 1, 0x28000,
	     kCIErangeErr, table({0x10, 0x6420}, kFillH | 0x20), 2},
	    {"before the jump", aboveThreshold, 2, 1, 0x50, kCIEnoErr,
	     table({0x10, 0x5011, 0x5110, 0x10020, 0x200030}, kFillH | 0x30), 4},
	    {"after the jump", aboveThreshold, 2, 1, 0x3000, kCIEnoErr,
	     table({0x10, 0x10020, 0x200030, 0x300031, 0x300130}, kFillH | 0x30), 2},
	    // A pulse that would push a real word out of the table is refused.
	    {"a full table", real, kNoJump, 1, 5, kCIErangeErr, real, kNoJump},
	    {"one fill word for two insertions", oneFill, 15, 1, 5, kCIErangeErr, oneFill, 15},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		tWords words = c.words;
		tCIU32 jump = c.jump;
		EXPECT_EQ(cZTVFGDMAQ1::DoModifyCTAB(16, words.data(), c.bits, c.position, &jump),
		          c.rc);
		EXPECT_EQ(words, c.after);
		EXPECT_EQ(jump, c.jumpAfter);
	}
	tCIU32 jump = 0;
	EXPECT_EQ(cZTVFGDMAQ1::DoModifyCTAB(16, nullptr, 1, 0, &jump), kCIEnullArg);
}

TEST_F(CtabTables, ClearAndSetReachEveryWord)
{
	// The fill words must follow too, as they carry the last run's control: 0x25 without bit 2
	// becomes 0x21.
	tWords words = table({0x15, 0x6425}, kFillH | 0x25);
	cZTVFGDMAQ1::DoClearSetCTAB(16, words.data(), 0x4, 0x1);
	EXPECT_EQ(words, table({0x11, 0x6421}, kFillH | 0x21));
}

// Random entries of up to 4095 pairs, as the camera-file parser takes them: the decoder never
// reads beyond the entry nor writes beyond its table, and every table it makes is well formed.
TEST_F(CtabTables, RandomEntriesDecodeSafely)
{
	// The fixed seed gives the same entries on each run, so a failure can be repeated.
	std::mt19937 random(37);
	const int64_t before = cZTVFG::Outstanding();
	int decoded = 0;
	for (int round = 0; round < 1500; ++round) {
		// Two rounds in three stay below 24 pairs, so that many entries fit the table; the third
		// kind goes up to the full 4095 pairs.
		const tCIU32 pairs = round % 3 ? random() % 24 : random() % 4096;
		const bool ascending = random() % 4 != 0;
		tWords e(1 + 2 * size_t(pairs));
		e[0] = pairs;
		tCIU32 position = 0;
		for (tCIU32 k = 0; k < pairs; ++k) {
			// Ascending steps are 1 to 0x1800, so even 4095 of them stay far below 2^32 and the
			// position cannot wrap. The other rounds take any 32-bit position, in any order.
			position = ascending ? position + 1 + random() % 0x1800 : tCIU32(random());
			e[1 + 2 * k] = position;
			e[2 + 2 * k] = tCIU32(random()) & (random() % 2 ? 0xFFFF : 0x0101);
		}
		// A heap block of exactly the entry's size, so that an over-read is caught.
		std::unique_ptr<tCIU32[]> exact(new tCIU32[e.size()]);
		std::copy(e.begin(), e.end(), exact.get());
		for (int direction : {0, 1}) {
			tCIU32 offset = 0, count = 0, jump = 0, *words = nullptr;
			const tCIRC rc = tables_.DecodeCTAB(direction, exact.get(), &offset, &count,
			                                    &words, &jump);
			if (rc != kCIEnoErr) {
				// Too many changes is the one refusal allowed for a well-formed entry, and it must
				// leave no table behind.
				ASSERT_EQ(rc, kCIEbadFileFormat);
				ASSERT_EQ(words, nullptr);
				continue;
			}
			++decoded;
			ASSERT_NE(words, nullptr);
			ASSERT_EQ(count, 16u);
			EXPECT_EQ(words[0] >> 8, 0u) << "a table starts at position 0";
			ASSERT_TRUE(jump == kNoJump || jump < 16) << jump;
			bool filling = false;
			for (tCIU32 k = 0; k < 16; ++k) {
				// Bit 25 marks a fill word. Once one has been seen, a real word after it fails the
				// test.
				const bool fill = words[k] & (1u << 25);
				ASSERT_TRUE(!filling || fill) << "fill words end the table";
				filling = fill;
				// Rising positions are demanded only where the entry itself rises, and not of fill
				// words, which share one position.
				if (ascending && k && !fill) {
					ASSERT_GT(words[k] >> 8, words[k - 1] >> 8);
				}
			}
			cZTVFG::Free(words);
		}
	}
	// Of the 3000 decodings more than a third must succeed; otherwise the checks on the tables
	// would have seen too little.
	EXPECT_GT(decoded, 1000);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

class CtabLoad : public cGen1AcqTest
{
protected:
	// Copies the simulator's record of table and RLE_LOAD writes, oldest first. It includes loads
	// made before the test body, so callers compare against an earlier count.
	std::vector<tZTsimGen1CtabWrite> store()
	{
		std::vector<tZTsimGen1CtabWrite> out;
		const int count = ZTSimGen1CtabLogCount(kNode);
		for (int i = 0; i < count; ++i) {
			tZTsimGen1CtabWrite w;
			EXPECT_EQ(ZTSimGen1CtabLogEntry(kNode, unsigned(i), &w), 0);
			out.push_back(w);
		}
		return out;
	}
};

TEST_F(CtabLoad, TheLoadHoldsTheTablesAndRestoresCL_DISABLE)
{
	tWords h = table({0x01, 0x6400}, kFillH), v = table({0x01, 0xC800}, kFillV);
	for (const bool disabled : {false, true}) {
		SCOPED_TRACE(disabled);
		// Bit 20 is CL_DISABLE. The load sets it in both rounds and must then put back what it
		// found, not simply clear it.
		const uint32_t con4 = 0x167 | (disabled ? 0x100000 : 0);
		poke(kNode, 4, con4);
		ZTSimRequestLogClear();
		const int logged = ZTSimGen1CtabLogCount(kNode);
		EXPECT_EQ(acq()->DoLoadCTAB(0, 16, h.data(), 2, 256, 16, v.data(), kNoJump),
		          kCIEnoErr);
		char restore[40];
		std::snprintf(restore, sizeof restore, "W(4,0x%X,0x100000)", con4);
		// The order matters: the table kind is checked before any write, the outputs go low, CON4
		// is read before CL_DISABLE is set, and the hold in CON2 spans both tables and RLE_LOAD.
		// RLE_LOAD takes the horizontal jump in its low four bits and the vertical one in its high
		// four, so 2 and kNoJump give 0xF2.
		EXPECT_EQ(
		    trace({2, 4}),
		    (tTrace{"R(2)", "W(2,0xDB60000,0xFFF0000)", "W(4,0x0,0x1FC00)",
		            "W(8,0x0,0x1FFFFF)", "R(4)", "W(4,0x100000,0x100000)",
		            "W(2,0x4000,0x4000)", "CTAB(16,0)", "CTAB(16,256)",
		            "W(8,0xF2000000,0xFF000000)", restore, "W(2,0x0,0x4000)",
		            "W(2,0x102,0xFFF0000)", "W(4,0x104,0x1FC00)", "W(8,0x108,0x1FFFFF)"}));
		EXPECT_EQ(peek(kNode, 4) & 0x100000, disabled ? 0x100000u : 0u);
		EXPECT_EQ(peek(kNode, 2) & 0x4000, 0u);
		// The board saw both tables and RLE_LOAD while held and disabled.
		const std::vector<tZTsimGen1CtabWrite> writes = store();
		ASSERT_EQ(writes.size(), size_t(logged + 3));
		const tZTsimGen1CtabWrite expected[] = {
		    {0, 0, 0, 1, 1}, {0, 256, 0, 1, 1}, {1, 0, 0xF2, 1, 1}};
		for (int k = 0; k < 3; ++k) {
			const tZTsimGen1CtabWrite &w = writes[size_t(logged + k)];
			EXPECT_EQ(std::tie(w.rleLoad, w.offset, w.value, w.hold, w.disable),
			          std::tie(expected[k].rleLoad, expected[k].offset,
			                   expected[k].value, expected[k].hold,
			                   expected[k].disable))
			    << k;
		}
		tCIU32 stored[16];
		ASSERT_EQ(ZTSimCtabPeek(kNode, 256, stored, 16), 0);
		EXPECT_EQ(tWords(stored, stored + 16), v);
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoLoadCTAB: success; h (0/16/2), v (256/16/-1)"));
}

TEST_F(CtabLoad, ABoardWithoutRunLengthTablesIsNotTouched)
{
	ASSERT_EQ(ZTSimGen1InjectFault(kNode, "not RLE", -1), 0);
	tWords h = table({0}, kFillH), v = table({0}, kFillV);
	const size_t stored = store().size(); // the fixture's load of the camera's tables
	EXPECT_EQ(acq()->DoLoadCTAB(0, 16, h.data(), 1, 256, 16, v.data(), 1), kCIEfailureErr);
	// One read of CON2 and no write: the refusal comes before the outputs or the hold are changed.
	EXPECT_EQ(trace({2, 4}), tTrace{"R(2)"});
	EXPECT_EQ(store().size(), stored);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoLoadCTAB(ERR:): not an RLE CTAB"));
}

TEST_F(CtabLoad, TheCameraFilesTablesLoadUnchanged)
{
	tZTm52File camera = ZTgen1Camera();
	camera.ctab = {{0, 0x0101}, {100, 0x0100}, {200, 0x0000}};
	storeCamera(camera);
	// The object's copies of the driver's lists are counted too: have them fetched first.
	ASSERT_EQ(board(h_)->VFGinquire2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
	                                 nullptr, nullptr, nullptr, nullptr),
	          kCIEnoErr);
	const int64_t before = cZTVFG::Outstanding();
	EXPECT_EQ(acq()->DoLoadDefaultCTAB(), kCIEnoErr);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
	tCIU32 stored[16];
	ASSERT_EQ(ZTSimCtabPeek(kNode, 0, stored, 16), 0);
	EXPECT_EQ(tWords(stored, stored + 16), table({0x01, 0x6400}, kFillH));
	ASSERT_EQ(ZTSimCtabPeek(kNode, 256, stored, 16), 0);
	EXPECT_EQ(tWords(stored, stored + 16), table({0x01, 0xC800}, kFillV));
	// Both tables have their first fill word at index 2, so each half of RLE_LOAD is 2.
	EXPECT_EQ(peek(kNode, 8) >> 24, 0x22u);

	// More changes than a table holds: nothing reaches the board.
	camera.ctab.clear();
	// Only the low byte changes, so the horizontal table alone is at fault, and still neither
	// table may be loaded.
	for (tCIU32 k = 0; k < 20; ++k)
		camera.ctab.push_back({k * 8, k & 1});
	storeCamera(camera);
	ASSERT_EQ(board(h_)->VFGinquire2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
	                                 nullptr, nullptr, nullptr, nullptr),
	          kCIEnoErr);
	// A new baseline is needed because the lists were fetched again for the changed camera file.
	// The failed load must release whatever it had decoded.
	const int64_t fetched = cZTVFG::Outstanding();
	ZTSimRequestLogClear();
	EXPECT_EQ(acq()->DoLoadDefaultCTAB(), kCIEbadFileFormat);
	EXPECT_EQ(trace(), tTrace{});
	EXPECT_EQ(cZTVFG::Outstanding(), fetched);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoLoadDefaultCTAB(ERR:): cannot get default CTAB"));
}

} // namespace
