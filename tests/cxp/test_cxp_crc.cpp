// The CoaXPress CRC-32: the step, its word-span form, against zlib as an independent oracle.
#include <zlib.h>

#include <random>
#include <vector>

#include "ZTciTools.h"
#include "ZTcxpTestFamily.h"

namespace
{

// zlib's CRC-32 of the words' big-endian bytes, in the form the board holds its register.
tCIU32 oracle(const std::vector<tCIU32> &words)
{
	std::vector<unsigned char> bytes;
	for (tCIU32 w : words)
		for (int shift = 24; shift >= 0; shift -= 8)
			bytes.push_back(static_cast<unsigned char>(w >> shift));
	const uLong crc = crc32(0L, bytes.data(), uInt(bytes.size()));
	return __builtin_bswap32(tCIU32(crc) ^ 0xFFFFFFFFu);
}

tCIU32 stepped(tCIU32 crc, const std::vector<tCIU32> &words)
{
	for (tCIU32 w : words)
		crc = cZTVFGCXP1::CXPCRCstep(crc, w);
	return crc;
}

TEST(CXPcrc, StepKnownValues)
{
	struct tCase {
		tCIU32 crc, word, next;
	} cases[] = {
	    {0, 1, 0x96300777u}, // the byte-swapped second entry of the reflected table
	    {1, 0, 0x96300777u},
	    {0, 0, 0},
	};
	for (const tCase &c : cases)
		EXPECT_EQ(cZTVFGCXP1::CXPCRCstep(c.crc, c.word), c.next) << c.crc << " " << c.word;
}

TEST(CXPcrc, StepIsLinear)
{
	std::mt19937 random(29);
	for (int k = 0; k < 2000; ++k) {
		const tCIU32 a = random(), b = random(), c = random(), d = random();
		ASSERT_EQ(cZTVFGCXP1::CXPCRCstep(a ^ b, c ^ d),
		          cZTVFGCXP1::CXPCRCstep(a, c) ^ cZTVFGCXP1::CXPCRCstep(b, d));
	}
}

TEST(CXPcrc, AgreesWithZlibOverRandomWordSequences)
{
	std::mt19937 random(1029);
	for (size_t length = 0; length <= 300; ++length) {
		std::vector<tCIU32> words(length);
		for (tCIU32 &w : words)
			w = random();
		const tCIU32 expected = oracle(words);
		ASSERT_EQ(cZTVFGCXP1::CXPCRCwords(0xFFFFFFFFu, words.data(), words.size()),
		          expected)
		    << length;
		ASSERT_EQ(stepped(0xFFFFFFFFu, words), expected) << length;
	}
}

// The span form takes four words at a time: every length around its block and every start.
TEST(CXPcrc, SpanEqualsRepeatedSteps)
{
	std::mt19937 random(7);
	std::vector<tCIU32> starts = {0, 1, 0xFFFFFFFFu, 0x80000000u, 0x96300777u};
	for (int k = 0; k < 20; ++k)
		starts.push_back(random());
	for (tCIU32 start : starts)
		for (size_t length : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 300}) {
			std::vector<tCIU32> words(length);
			for (tCIU32 &w : words)
				w = random();
			ASSERT_EQ(cZTVFGCXP1::CXPCRCwords(start, words.data(), length),
			          stepped(start, words))
			    << start << " " << length;
		}
}

TEST(CXPcrc, KnownPackets)
{
	struct tCase {
		const char *what;
		std::vector<tCIU32> words;
		tCIU32 crc;
	} cases[] = {
	    {"read of address 0 under 1.x", {4, 0}, 0x56865D6Fu},
	    {"read of address 0 under 2.0, tag 0", {0, 4, 0}, 0x509FAA71u},
	};
	for (const tCase &c : cases) {
		EXPECT_EQ(cZTVFGCXP1::CXPCRCwords(0xFFFFFFFFu, c.words.data(), c.words.size()),
		          c.crc)
		    << c.what;
		EXPECT_EQ(oracle(c.words), c.crc) << c.what;
	}
}

using CXPcrcSlot = cZTcxpTest;

// The board slot and the C entry (which builds a device-less Hollis object) give the same step.
TEST_F(CXPcrcSlot, BoardSlotAndCEntryStepTheSame)
{
	cZTtestCXP *b = open(kRowanNode);
	ASSERT_NE(b, nullptr);
	cZTVFG &core = *cZTVFG::FromHandle(b->GetCIP());
	const tCIU32 before = tCIU32(cZTVFG::Outstanding());
	struct tCase {
		tCIU32 crc, word;
	} cases[] = {{0, 1}, {1, 0}, {0xFFFFFFFFu, 4}, {0x12345678u, 0x9ABCDEF0u}};
	for (const tCase &c : cases) {
		const tCIU32 expected = cZTVFGCXP1::CXPCRCstep(c.crc, c.word);
		EXPECT_EQ(tCIU32(core.ZTCXPCRC(c.crc, c.word)), expected);
		EXPECT_EQ(ZTCXPCRC(c.crc, c.word), expected);
	}
	EXPECT_EQ(tCIU32(cZTVFG::Outstanding()), before) << "the C entry's object is gone again";
}

} // namespace
