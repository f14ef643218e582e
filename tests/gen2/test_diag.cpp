// The engine's diagnostic word, the CoaXPress interrupt bits and the parallel flash words, on a
// test family with a CoaXPress register map, as the CoaXPress families will compose it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ZTciIface.h"
#include "board/cxp/ZTciCXPfieldTables.h"
#include "board/gen2/ZTciLibAAAA.h"
#include "board/gen2/ZTciLibDMAQ2.h"
#include "support/ZTsimFixture.h"

namespace
{

// Global because the log callback is a plain function without a context argument. SetUp empties it
// for each test.
std::vector<std::string> gPushed;

// A null text is kept as an empty line, as a string cannot be built from null.
int capture(unsigned, unsigned, const char *, const char *text)
{
	gPushed.emplace_back(text ? text : "");
	return 0;
}

// The whole line must be equal; a part of it does not count.
bool pushed(const std::string &text)
{
	for (const std::string &t : gPushed)
		if (t == text)
			return true;
	return false;
}

// The second-generation features over the Hollis map, without a family's bring-up.
class cTestGen2CXP : public virtual cZTVFGDMAQ2, public virtual cZTVFGAAAA
{
public:
	// With virtual inheritance the most derived class constructs the shared bases itself, so
	// cZTVFG and cZTVFGGn2 are named here although the other two bases have them as well.
	cTestGen2CXP(unsigned index, bool coaxpress)
	    : cZTVFG(index, 1), cZTVFGDMAQ2(index, 1), cZTVFGGn2(index, 1), cZTVFGAAAA(index, 1)
	{
		mIntOpt[kZTioCXP] = coaxpress ? 1 : 0;
		mIntOpt[kZTioGen2] = 1;
		// Stands for unset: without a master link the code takes the link from the VFG number.
		mIntOpt[kZTioCXPmaster] = -1;
		mIntOpt[8] = -1;
		FieldInitAAAA();
	}
	tCIRC VerifyInstance() override { return cZTVFGAAAA::VerifyInstance(); }
	// Fields, their count and the active registers must come from the same map, since a field is
	// addressed by its index.
	const tRegFieldStruct *GetRegFieldStruct() override { return sHlsCXP_map().fieldStruct; }
	int GetRegFieldCount() override { return sHlsCXP_map().fieldCount; }
	tCIU32 *GetActiveRegList() override { return sHlsCXP_map().activeReg; }
	tCIU8 DataIsSynthetic() override { return synthetic; }
	void option(int n, int32_t value) { mIntOpt[n] = value; }

	tCIU8 synthetic = 0;
};

// The start value of all ones keeps a failed peek from passing for a field that is 0.
uint32_t field(cZTVFG &b, const char *name)
{
	tCIU32 value = 0xFFFFFFFFu;
	EXPECT_EQ(b.FieldPeek(tCIU32(b.FieldNdxFromStr(name)), &value), kCIEnoErr) << name;
	return value;
}

} // namespace

class Gen2CXP : public cZTsimTest
{
protected:
	// A four-link Hollis (VFGs 0 to 2), a Ulo, an Orvik and a two-link Hollis whose CON62
	// and CON68 do not answer.
	static constexpr unsigned kHollis = 0, kHollisVFG1 = 1, kHollisVFG2 = 2, kUlo = 3,
	                          kOrvik = 4, kDeaf = 5;
	std::string boardSet() const override
	{
		// The video numbers are the node constants above. Nodes 0 to 2 are three VFGs of one
		// board, and holes names the registers of node 5 that do not answer.
		return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5\n"
		       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1\n"
		       "video1 zentrel board=0 type=4 pci=0x7000 fg=1 master=0\n"
		       "video2 zentrel board=0 type=4 pci=0x7000 fg=2 master=0\n"
		       "video3 zentrel board=1 type=11 pci=0xA001 fg=0 master=1\n"
		       "video4 zentrel board=2 type=7 pci=0x802E fg=0 master=1\n"
		       "video5 zentrel board=3 type=5 pci=0x7002 fg=0 master=1 holes=62,68\n";
	}
	void SetUp() override
	{
		cZTsimTest::SetUp();
		gPushed.clear();
		ZTsetLogPush(capture);
	}
	void TearDown() override
	{
		// The callback goes first, so the base's clean-up is no longer captured.
		ZTsetLogPush(nullptr);
		cZTsimTest::TearDown();
	}
	// Registers belong to the simulator and not to the object, so values poked before this call
	// are what the new board finds.
	std::unique_ptr<cTestGen2CXP> make(unsigned node, bool coaxpress = true)
	{
		auto b = std::make_unique<cTestGen2CXP>(node, coaxpress);
		EXPECT_EQ(b->VFGcirc(), kCIEnoErr);
		return b;
	}
	void poke(unsigned node, uint32_t reg, uint32_t value)
	{
		ASSERT_EQ(ZTSimRegisterPoke(node, reg, value), 0);
	}
};

// Each counter gives only its low four bits: received in bits 0-3, CRC errors in 4-7, dropped in
// 8-11 and grants in 12-15. For link 3 the counts 0x16, 0x3A, 0x47 and 0x23 give 0x37A6.
TEST_F(Gen2CXP, DiagnosticWordOfTheLinkExamined)
{
	// Link n's counters: received 0-15 and grants 16-31 of CON120+32n, dropped 0-15 and CRC
	// errors 16-31 of CON121+32n.
	for (uint32_t link = 0; link < 4; ++link) {
		// The counts differ from link to link, so a word built from the wrong link cannot match.
		poke(kHollis, 120 + 32 * link, (0x0020u + link) << 16 | (0x0010u + 3 + link));
		poke(kHollis, 121 + 32 * link, (0x0030u + 0xA) << 16 | (0x0040u + 7));
	}
	for (unsigned node : {kHollis, kHollisVFG2, kUlo}) {
		// Three high bits here and two low bits of CON68 are all set, which fills bits 27-31 and
		// gives 0xF8 at the top when option 8 adds nothing.
		poke(node, 62, 0xE0000000u);
		poke(node, 68, 0x00000003u);
	}
	poke(kUlo, 120, 0x00250013u);
	poke(kUlo, 121, 0x001A0007u);
	const struct {
		const char *what;
		unsigned node;
		int32_t masterLink, option8;
		uint32_t word;
		const char *failed;
	} rows[] = {
	    // Ulo: a received count of 0x13 gives 3, 0x1A CRC errors 0xA; bits 16-23 the link,
	    // 24-26 option 8 & 7, 27-31 the encoder and trigger selections.
	    {"Ulo, link 0", kUlo, 0, 0x0D, 0xFD0057A3u, nullptr},
	    {"master link 3", kHollis, 3, 2, 0xFA0337A6u, nullptr},
	    {"option 5 unset: VFG 2", kHollisVFG2, -1, -1, 0xFF0227A5u, nullptr},
	    {"option 5 out of range: VFG 0", kHollis, 4, 0, 0xF80007A3u, nullptr},
	    {"CON62 and CON68 do not answer", kDeaf, 0, 0, 0x00000000u,
	     "cZTVFGDMAQ2::ERR: no CON_RD_TRIG_SELECTED 62"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		auto b = make(r.node);
		b->option(kZTioCXPmaster, r.masterLink);
		b->option(8, r.option8);
		gPushed.clear();
		// A start value other than 0 shows that the row expecting 0 really had its word written.
		uint32_t word = 0xDEADBEEFu;
		// Registers that do not answer are logged but do not fail the call.
		EXPECT_EQ(b->GetDiag(reinterpret_cast<tCIdiagStruct *>(&word)), kCIEnoErr);
		EXPECT_EQ(word, r.word) << std::hex << word;
		if (r.failed) {
			EXPECT_TRUE(pushed(r.failed));
			EXPECT_TRUE(pushed("cZTVFGDMAQ2::ERR: no CON_RD_ENCQ_SELECTED 68"));
		}
	}
}

TEST_F(Gen2CXP, DiagnosticWordRefusals)
{
	// A failed counter read contributes 0 and is logged; the other fields stay.
	poke(kUlo, 120, 0x00250013u);
	poke(kUlo, 121, 0x001A0007u);
	auto ulo = make(kUlo);
	ulo->option(kZTioCXPmaster, 0);
	ulo->option(8, 0);
	// One register read fails, and it is the first, the received count. Its digit becomes 0 while
	// the other counters still give 0x57A.
	ASSERT_EQ(ZTSimInjectFault(kUlo, "ZT_REGISTER_READ", EIO, 1), 0);
	uint32_t word = 0;
	EXPECT_EQ(ulo->GetDiag(reinterpret_cast<tCIdiagStruct *>(&word)), kCIEnoErr);
	EXPECT_EQ(word, 0x000057A0u);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2:GetDiag:ERR: peek 'F_0_PKT_RCVD_CNT' fail"));

	// A board of no CoaXPress id: not supported, the word zero.
	auto orvik = make(kOrvik, false);
	gPushed.clear();
	word = 0xDEADBEEFu;
	EXPECT_EQ(orvik->GetDiag(reinterpret_cast<tCIdiagStruct *>(&word)), kCIEnotSupported);
	EXPECT_EQ(word, 0u);
	EXPECT_TRUE(pushed("cZTVFGDMAQ2::GetDiag(ERR:): unknown dev"));

	// The same object as before is used. A null pointer is refused without a log line.
	gPushed.clear();
	EXPECT_EQ(ulo->GetDiag(nullptr), kCIEnullArg);
	EXPECT_TRUE(gPushed.empty());
}

// The flags go in and out: bits handled here are cleared and the rest is left to the caller. A
// CoaXPress object takes 0x200 and 0x008 together, so 0x0209 leaves 0x0001, while 0x0108 stays
// whole.
TEST_F(Gen2CXP, InterruptAlsoTakesTheCoaXPressBits)
{
	const struct {
		const char *what;
		unsigned node;
		bool coaxpress, synthetic;
		int32_t masterLink;
		tCIU32 flags;
		int enable;
		tCIU32 left;
		// Stays 0 with synthetic data even when enabling, although the link's trigger mask is
		// still set.
		uint32_t enintCXP;
		int downTrigLink; // -1: no link's mask touched
		uint32_t downTrig;
	} rows[] = {
	    {"no CoaXPress bit", kHollis, true, false, 1, 0x0108, 1, 0x0108, 0, -1, 0},
	    {"enable, master link 1", kHollis, true, false, 1, 0x0209, 1, 0x0001, 1, 1, 1},
	    {"disable, master link 1", kHollis, true, false, 1, 0x0208, 0, 0x0000, 0, 1, 0},
	    {"synthetic data", kHollis, true, true, 3, 0x0208, 1, 0x0000, 0, 3, 1},
	    {"link from the VFG number", kHollisVFG2, true, false, -1, 0x0208, 1, 0x0000, 1, 2, 1},
	    {"Camera Link object keeps the quad bit", kHollis, false, false, 1, 0x0208, 1, 0x0008,
	     1, -1, 0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		// Earlier rows leave masks set, so all four links start from 0.
		for (uint32_t link = 0; link < 4; ++link)
			poke(kHollis, 117 + 32 * link, 0);
		poke(r.node, 60, 0);
		auto b = make(r.node, r.coaxpress);
		b->synthetic = r.synthetic;
		b->option(kZTioCXPmaster, r.masterLink);
		// A copy, because the call changes the flags and the rows are const.
		tCIU32 flags = r.flags;
		EXPECT_EQ(b->InterruptAlso(&flags, r.enable), kCIEnoErr);
		EXPECT_EQ(flags, r.left);
		EXPECT_EQ(field(*b, "ENINT_CXP"), r.enintCXP);
		// All four links are read, so a mask set on the wrong link is found too. With -1 no link
		// matches and all must be 0.
		for (uint32_t link = 0; link < 4; ++link) {
			const std::string name = "F_" + std::to_string(link) + "_DOWN_TRIG_RCVD_M";
			const uint32_t expected = int(link) == r.downTrigLink ? r.downTrig : 0;
			EXPECT_EQ(field(*b, name.c_str()), expected) << name;
		}
	}
}

TEST_F(Gen2CXP, ParallelFlashWordIsAFourStepSequence)
{
	auto b = make(kHollis);
	// The read returns the low 16 bits only, so the upper half 0xABCD must not appear in the
	// result.
	poke(kHollis, 500, 0xABCD1234u);
	// Cleared after the board is made, so that only the two flash reads are counted.
	ASSERT_EQ(ZTSimRequestLogClear(), 0);
	tCIU32 word = 0;
	// Bit 28 of the address leaves the chip enable off.
	EXPECT_EQ(b->cZTVFGGn2::FlashMemRead(0x10000002u, &word), kCIEnoErr);
	EXPECT_EQ(word, 0x1234u);
	EXPECT_EQ(b->cZTVFGGn2::FlashMemRead(0x00000005u, &word), kCIEnoErr);
	std::vector<std::string> seen;
	const int count = ZTSimRequestLogCount();
	for (int i = 0; i < count; ++i) {
		tZTsimRequestEntry e{};
		ASSERT_EQ(ZTSimRequestLogEntry(unsigned(i), &e), 0);
		uint32_t w[3] = {};
		std::memcpy(w, e.in, sizeof w);
		char text[64];
		// Register writes and reads are turned into short texts and other requests are passed
		// over, which leaves the order of the accesses to compare.
		if (e.code == ZT_REGISTER_WRITE)
			std::snprintf(text, sizeof text, "W%u %X/%X", w[0], w[1], w[2]);
		else if (e.code == ZT_REGISTER_READ)
			std::snprintf(text, sizeof text, "R%u", w[0]);
		else
			continue;
		seen.emplace_back(text);
	}
	// The two reads differ in one control bit: the address with bit 28 gives 0x40000002, without
	// that bit in it, and the plain address 5 gives 0x60000005, with bit 29 added.
	EXPECT_EQ(seen,
	          (std::vector<std::string>{"W501 0/80000000", "W501 40000002/FFFFFFFF", "R500",
	                                    "W501 0/40000000", "W501 0/80000000",
	                                    "W501 60000005/FFFFFFFF", "R500", "W501 0/40000000"}));
}
