// Board traits by board type, the traits that ask the board, and the checks of trait and opt.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ZTci.h"
#include "ZTtestFamily.h"

namespace {

// Nodes 0 to 17 are masters of board types 1 to 18; 18 to 20 vary configuration and master.
struct tNode {
	unsigned type;
	uint32_t config;
	uint32_t fgBits;
	bool master;
	std::set<unsigned> traits;  // true with every asked answer 0
};

const tNode kNodes[] = {
	{1, 0x1000, 0x0, true, {13}},
	{2, 0x1000, 0x1000, true, {0, 8, 9, 12, 13, 37}},
	{3, 0x2000, 0x0, true, {0, 1, 13, 37}},
	{4, 0x0, 0x0, true, {2, 13, 17, 18, 20}},
	{5, 0x0, 0x0, true, {2, 13, 17, 18, 19}},
	{6, 0x0, 0x0, true, {1, 13, 22, 24, 37}},
	{7, 0x0, 0x0, true, {1, 13, 22, 25, 37}},
	{8, 0x0, 0x0, true, {1, 13, 22, 26, 37}},
	{9, 0x0, 0x0, true, {1, 13, 22, 23, 27, 37}},
	{10, 0x0, 0x0, true, {1, 13, 22, 23, 28, 37}},
	{11, 0x0, 0x0, true, {2, 13, 17, 30, 31}},
	{12, 0x0, 0x0, true, {2, 13, 17, 33, 34}},
	{13, 0x0, 0x0, true, {2, 13, 17, 33}},
	{14, 0x0, 0x0, true, {2, 13, 17, 33}},
	{15, 0x0, 0x0, true, {2, 13, 17, 33, 35}},
	{16, 0x0, 0x0, true, {2, 13, 17, 33, 36}},
	{17, 0x0, 0x0, true, {2, 13, 17, 33, 35}},
	{18, 0x0, 0x0, true, {2, 13, 17, 33, 36}},
	{1, 0x2000, 0x110, false, {10, 14}},
	{1, 0x4000, 0x0, true, {11, 13}},
	{2, 0x2000, 0x1000, true, {0, 8, 12, 13, 37}},
};
constexpr unsigned kNodeCount = sizeof kNodes / sizeof kNodes[0];

std::string traitSet()
{
	std::string text = "defaults pci=0x1234\n";
	for (unsigned n = 0; n < kNodeCount; ++n) {
		const tNode &node = kNodes[n];
		text += "video" + std::to_string(n) + " zentrel board=" + std::to_string(n) + " type=" +
			std::to_string(node.type) + " config=" + std::to_string(node.config) + " fgbits=" +
			std::to_string(node.fgBits) + " fg=" + (node.master ? "0" : "1") + " master=" +
			(node.master ? "1" : "0") + "\n";
	}
	return text;
}

// Two fields for the write-and-read-back traits; ENC_DIV_N holds 7 and 5 only when wide enough.
tRegFieldStruct gFields[] = {
	{0, 100, 3, 4, "ENC_DIV_N"},
	{1, 101, 24, 0, "NTG_EXPOSURE"},
	{-1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, nullptr},
};

} // namespace

class Traits : public cFamilyTest {
protected:
	std::string boardSet() const override { return traitSet(); }
};

TEST_F(Traits, TableByBoardType)
{
	for (unsigned n = 0; n < kNodeCount; ++n) {
		SCOPED_TRACE(testing::Message() << "node " << n << " type " << kNodes[n].type);
		cTestFamily *board = open(n);
		ASSERT_NE(board, nullptr);
		for (unsigned trait = 0; trait < kCIVTT_traitCount; ++trait)
			EXPECT_EQ(CiVFGtest(handle(board), trait, 0), kNodes[n].traits.count(trait) ? 1 : 0) << "trait " << trait;
		close(board);
	}
}

TEST_F(Traits, QuestionsToTheBoard)
{
	gAnswers.synthetic = 1;
	gAnswers.fpgaId = 2;
	gAnswers.clockDetected = 1;
	gAnswers.linkAlive = 1;
	gAnswers.powerUp = 1;
	// Node (type) -> traits that the answers above make true.
	const struct {
		unsigned node;
		std::set<unsigned> added;
	} rows[] = {
		{0, {38}},                  // Pilar: no Camera Link trait, so no clock
		{2, {38, 41, 42}},          // Tessel
		{4, {21, 38, 39, 40, 42}},  // Hollis
		{6, {29, 38, 41, 42}},      // Orvik
		{10, {32, 38, 39, 40, 42}}, // Ulo
		{11, {38, 39, 40, 42}},     // Rowan
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		cTestFamily *board = open(r.node);
		ASSERT_NE(board, nullptr);
		for (unsigned trait : {21u, 29u, 32u, 38u, 39u, 40u, 41u, 42u})
			EXPECT_EQ(board->VFGtest(trait, 0), r.added.count(trait) ? 1 : 0) << "trait " << trait;
		close(board);
	}
	gAnswers.fpgaId = 1;  // a first hardware revision
	cTestFamily *hollis = open(4);
	ASSERT_NE(hollis, nullptr);
	EXPECT_EQ(hollis->VFGtest(kCIVTT_HlsII, 0), 0);
}

TEST_F(Traits, LinkQuestionsSetNakedIOOnlyForALinkOfItsOwn)
{
	gAnswers.powerUp = 1;
	gAnswers.linkAlive = 1;
	cTestFamily *hollis = open(4);
	ASSERT_NE(hollis, nullptr);
	EXPECT_EQ(hollis->VFGtest(kCIVTT_CXPlinkPowerUp, 1), 1);
	EXPECT_EQ(hollis->VFGtest(kCIVTT_CXPlinkAlive, 255), 1);
	EXPECT_EQ(hollis->VFGtest(kCIVTT_CameraReady, 0), 1);
	const std::vector<std::string> asked = {"powerUp 1 naked 1", "alive 255 naked 0", "alive 255 naked 0"};
	EXPECT_EQ(gCalls.linkQuestions, asked);
	// Set for the one question, then put back.
	EXPECT_EQ(gCalls.nakedIO, (std::vector<int>{1, 0}));
}

TEST_F(Traits, UnexpectedOptAndUnknownTraitAnswerZero)
{
	cTestFamily *hollis = open(4);
	ASSERT_NE(hollis, nullptr);
	EXPECT_EQ(hollis->VFGtest(kCIVTT_CXP, 1), 0);
	EXPECT_TRUE(ZTpushedContains("cZTVFG::VFGtest(ERR:): 2 trait has unexpected opt (1)"));
	EXPECT_EQ(hollis->VFGtest(kCIVTT_CXP, 0), 1);
	EXPECT_EQ(hollis->VFGtest(43, 0), 0);
	EXPECT_TRUE(ZTpushedContains("cZTVFG::VFGtest(ERR:): unknown trait 43, opt 0"));
	EXPECT_TRUE(gCalls.linkQuestions.empty());
}

TEST_F(Traits, FieldTraitsWriteReadBackAndRestore)
{
	gAnswers.fields = gFields;
	gAnswers.fieldCount = 2;
	cTestFamily *pilarDif = open(1);  // family 2 has the first-generation trait
	ASSERT_NE(pilarDif, nullptr);
	ASSERT_EQ(ZTSimRegisterPoke(1, 100, 0xABCD0020u), 0);  // field value 2
	ASSERT_EQ(ZTSimRegisterPoke(1, 101, 0x11123456u), 0);
	EXPECT_EQ(pilarDif->VFGtest(kCIVTT_EncDiv, 0), 1);
	EXPECT_EQ(pilarDif->VFGtest(kCIVTT_NTG, 0), 1);
	uint32_t value = 0;
	ASSERT_EQ(ZTSimRegisterPeek(1, 100, &value), 0);
	EXPECT_EQ(value, 0xABCD0020u);
	ASSERT_EQ(ZTSimRegisterPeek(1, 101, &value), 0);
	EXPECT_EQ(value, 0x11123456u);

	// A field too narrow for 7 and 5 fails the test and still gets its value back.
	gFields[0].width = 2;
	EXPECT_EQ(pilarDif->VFGtest(kCIVTT_EncDiv, 0), 0);
	gFields[0].width = 3;
	ASSERT_EQ(ZTSimRegisterPeek(1, 100, &value), 0);
	EXPECT_EQ(value, 0xABCD0020u);
	EXPECT_EQ(pilarDif->VFGtestField("NO_SUCH_FIELD", 1, 2), 0);

	// A Pilar (family 1) has neither trait and its board is not written.
	cTestFamily *pilar = open(0);
	ASSERT_NE(pilar, nullptr);
	ZTSimRequestLogClear();
	EXPECT_EQ(pilar->VFGtest(kCIVTT_EncDiv, 0), 0);
	EXPECT_EQ(ZTSimRequestLogCount(), 0);
}
