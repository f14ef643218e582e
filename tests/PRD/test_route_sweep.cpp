// The tables of a sweep of geometries stay what the router gave before its selection was
// rewritten without list copies (digests taken from the list-copying router).
#include "PRD.h"
#include "PRD/pixelRouter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "routeCheck.h"

namespace
{

// FNV-1a over every route group's tables and cycle count, or of -1 for a refused geometry.
uint64_t digestOf(ZTU32 width, ZTU32 zones, ZTU32 taps, ZTU32 ext, ZTU32 options,
                  const ZTS32 *manualStart, const ZTS32 *manualStep)
{
	// The start value, the multiplier and the order of mixing are all baked into the recorded
	// digests. Changing any of them here or in randomisedDigest makes the stored values useless,
	// even though the router's tables are the same.
	uint64_t h = 1469598103934665603ull;
	// Takes the four bytes of a value from the lowest up, whatever the byte order of the machine.
	// The cast to unsigned makes the shift of a negative value well defined: -1 goes in as four
	// bytes of 0xFF.
	auto mix = [&h](int v) {
		for (int b = 0; b < 4; b++) {
			h ^= uint8_t(uint32_t(v) >> (8 * b));
			h *= 1099511628211ull;
		}
	};
	ZTS32 start[10] = {}, step[10] = {};
	// Without manual starts the loop does not run and the router fills the arrays from the
	// geometry. With them, zones x taps must not exceed 10, the size of the arrays, and manualStep
	// must be given too. The copy is needed because the router takes arrays it can write to, while
	// the callers' are const.
	for (ZTU32 t = 0; manualStart && t < zones * taps; t++) {
		start[t] = manualStart[t];
		step[t] = manualStep[t];
	}
	void *handle = nullptr;
	// Attempts after a failed one draw from the C library's generator: start it alike.
	srand(1);
	// All refusals give one and the same digest, 0x445918642857068F, which is why it recurs in
	// kSweep. One zone of 9 taps read back over 64 pixels is such a case: the lowest start is 64 -
	// 9 = 55, and seven steps of -9 lead to -8, below address 0.
	if (PixelRouterCreate(width, zones, taps, ext, start, step, options, &handle) != 0) {
		mix(-1);
		return h;
	}
	// All eight groups go in, so a change that touches only the longer schedules shows up as well.
	for (int g = 0; g < 8; g++) {
		prdtest::Group group = prdtest::fetchGroup(handle, g);
		// The whole tables are mixed, idle zeros included, so a pixel that merely moves to another
		// clock or bank changes the digest.
		for (auto &row : group.tapSel)
			for (int v : row)
				mix(v);
		for (auto &row : group.tapAddrSel)
			for (int v : row)
				mix(v);
		mix(group.cycles);
	}
	PixelRouterDelete(handle);
	return h;
}

// The router's tables for a set that needs randomised attempts (see RandomAttemptsFindASchedule).
uint64_t randomisedDigest()
{
	// One row for each tap, giving the bank of each of its pixels in turn. The rows differ in
	// length (10, 9 and 10 pixels), and the banks are crowded unevenly: bank 0 is wanted eight
	// times in all, bank 5 never.
	const std::vector<std::vector<int>> banks = {{4, 0, 7, 2, 3, 3, 1, 0, 4, 4},
	                                             {7, 3, 3, 4, 4, 0, 0, 1, 6},
	                                             {6, 3, 2, 3, 2, 0, 0, 0, 0, 2}};
	prd::PixelRouter router(3, 8);
	// Adding 8 x k keeps the bank, which is the address modulo 8, and gives the pixels of one tap
	// different addresses. For tap 0 and k = 2 the address is 7 + 16 = 23, which is in bank 7
	// again.
	for (int t = 0; t < 3; t++)
		for (size_t k = 0; k < banks[t].size(); k++)
			router.createPixel(banks[t][k] + 8 * int(k), int(k), t);
	prd::TapSelTable tapSel;
	prd::TapAddrSelTable tapAddrSel;
	// The seed must be set right before routing, since the attempts draw from rand(). The C
	// standard does not fix the sequence that a seed gives, so the stored digest also depends on
	// the C library in use.
	srand(5);
	uint64_t h = 1469598103934665603ull;
	auto mix = [&h](int v) {
		for (int b = 0; b < 4; b++) {
			h ^= uint8_t(uint32_t(v) >> (8 * b));
			h *= 1099511628211ull;
		}
	};
	// This call fills both tables, so it has to come before the loops that read them. Its result
	// is part of the digest too.
	mix(router.route(tapSel, tapAddrSel));
	for (auto &row : tapSel)
		for (int v : row)
			mix(v);
	for (auto &row : tapAddrSel)
		for (int v : row)
			mix(v);
	return h;
}

// The digests are indexed by ext first and by width second. The widths themselves are not stored
// here; their order must match the widths array in the sweep test.
struct tSweepRow {
	ZTU32 zones, taps;
	uint64_t digest[3][3]; // by ext 0 to 2 and width 64, 1000, 4096
};

// Holds every pair of zones and taps whose product is at most 10. Equal values across a line are
// to be expected, since only the addresses modulo 8 choose the banks. With two zones and ext 0,
// widths 64 and 4096 start the second zone at 32 and 2048, both in bank 0, while 1000 starts it at
// 500, in bank 4; so the first and third digests agree and the second differs. With one zone and
// ext 0, tap k starts at k and the width plays no part.
const tSweepRow kSweep[] = {
    {1,
     1,
     {{0x8255CCFF51FC09ABull, 0x8255CCFF51FC09ABull, 0x8255CCFF51FC09ABull},
      {0xD685795871B9912Bull, 0xD685795871B9912Bull, 0xD685795871B9912Bull},
      {0x8255CCFF51FC09ABull, 0x8255CCFF51FC09ABull, 0x8255CCFF51FC09ABull}}},
    {1,
     2,
     {{0x25EC73A7D5A1942Bull, 0x25EC73A7D5A1942Bull, 0x25EC73A7D5A1942Bull},
      {0x3C71F10520DCAAABull, 0x3C71F10520DCAAABull, 0x3C71F10520DCAAABull},
      {0x25EC73A7D5A1942Bull, 0x25EC73A7D5A1942Bull, 0x25EC73A7D5A1942Bull}}},
    {1,
     3,
     {{0x9A0F4DED91137F4Bull, 0x9A0F4DED91137F4Bull, 0x9A0F4DED91137F4Bull},
      {0x2D4245FB5C1543CBull, 0x2D4245FB5C1543CBull, 0x2D4245FB5C1543CBull},
      {0x9A0F4DED91137F4Bull, 0x9A0F4DED91137F4Bull, 0x9A0F4DED91137F4Bull}}},
    {1,
     4,
     {{0x9FD5B187A4F4A28Bull, 0x9FD5B187A4F4A28Bull, 0x9FD5B187A4F4A28Bull},
      {0xCF5FB5A1B79A228Bull, 0xCF5FB5A1B79A228Bull, 0xCF5FB5A1B79A228Bull},
      {0x9FD5B187A4F4A28Bull, 0x9FD5B187A4F4A28Bull, 0x9FD5B187A4F4A28Bull}}},
    {1,
     5,
     {{0xA6CDC00107AD5ECBull, 0xA6CDC00107AD5ECBull, 0xA6CDC00107AD5ECBull},
      {0xD9144EC10D44764Bull, 0xD9144EC10D44764Bull, 0xD9144EC10D44764Bull},
      {0xA6CDC00107AD5ECBull, 0xA6CDC00107AD5ECBull, 0xA6CDC00107AD5ECBull}}},
    {1,
     6,
     {{0xA29F3A2607FA11ABull, 0xA29F3A2607FA11ABull, 0xA29F3A2607FA11ABull},
      {0x24F0886C9D7E5EABull, 0x24F0886C9D7E5EABull, 0x24F0886C9D7E5EABull},
      {0xA29F3A2607FA11ABull, 0xA29F3A2607FA11ABull, 0xA29F3A2607FA11ABull}}},
    {1,
     7,
     {{0xE6A38CAA37F69CABull, 0xE6A38CAA37F69CABull, 0xE6A38CAA37F69CABull},
      {0x007110D2BC79FA6Bull, 0x007110D2BC79FA6Bull, 0x007110D2BC79FA6Bull},
      {0xE6A38CAA37F69CABull, 0xE6A38CAA37F69CABull, 0xE6A38CAA37F69CABull}}},
    {1,
     8,
     {{0x1B6195B63E073C8Bull, 0x1B6195B63E073C8Bull, 0x1B6195B63E073C8Bull},
      {0x1B6195B63E073C8Bull, 0x1B6195B63E073C8Bull, 0x1B6195B63E073C8Bull},
      {0x1B6195B63E073C8Bull, 0x1B6195B63E073C8Bull, 0x1B6195B63E073C8Bull}}},
    {1,
     9,
     {{0xF2EF5D3EB8148DC3ull, 0xF2EF5D3EB8148DC3ull, 0xF2EF5D3EB8148DC3ull},
      {0x445918642857068Full, 0x32265D84816790BDull, 0x32265D84816790BDull},
      {0xF2EF5D3EB8148DC3ull, 0xF2EF5D3EB8148DC3ull, 0xF2EF5D3EB8148DC3ull}}},
    {1,
     10,
     {{0x1B68BE78B877B52Full, 0x1B68BE78B877B52Full, 0x1B68BE78B877B52Full},
      {0x445918642857068Full, 0xA590AA8F2FC67F3Full, 0xA590AA8F2FC67F3Full},
      {0x1B68BE78B877B52Full, 0x1B68BE78B877B52Full, 0x1B68BE78B877B52Full}}},
    {2,
     1,
     {{0xE68089A975321983ull, 0x5E1EF4599A52F3CBull, 0xE68089A975321983ull},
      {0xA61BAFDA0F1C380Bull, 0xA61BAFDA0F1C380Bull, 0xA61BAFDA0F1C380Bull},
      {0xE030B00D8FE5698Bull, 0xE6094E904598F38Bull, 0xE030B00D8FE5698Bull}}},
    {2,
     2,
     {{0xC5192B1029516603ull, 0xD896A679FEDCE14Bull, 0xC5192B1029516603ull},
      {0x6F48618E0C94BC4Bull, 0x6F48618E0C94BC4Bull, 0x6F48618E0C94BC4Bull},
      {0xA7558ABE62E3BC4Bull, 0x238AA0A9FA6F91CBull, 0xA7558ABE62E3BC4Bull}}},
    {2,
     3,
     {{0x787B9234A0A6B983ull, 0xE89BD0AC8FF45CCBull, 0x787B9234A0A6B983ull},
      {0x1C9AB23E4A65B1F1ull, 0x1C9AB23E4A65B1F1ull, 0x1C9AB23E4A65B1F1ull},
      {0x09AA11FBC5FB73E0ull, 0x2A907A16CBC54040ull, 0x09AA11FBC5FB73E0ull}}},
    {2,
     4,
     {{0x5CC7BBAF51493243ull, 0x794E357039541E8Bull, 0x5CC7BBAF51493243ull},
      {0x794E357039541E8Bull, 0x794E357039541E8Bull, 0x794E357039541E8Bull},
      {0x1555227F42A41E8Bull, 0x794E357039541E8Bull, 0x1555227F42A41E8Bull}}},
    {2,
     5,
     {{0xFEC610E411CC2BA7ull, 0x65E7BD7CF7CCBF5Full, 0xFEC610E411CC2BA7ull},
      {0xCBCA2CC05A298F6Dull, 0xCBCA2CC05A298F6Dull, 0xCBCA2CC05A298F6Dull},
      {0x445918642857068Full, 0xA9D31D5AB71E17BCull, 0xCA98576A51D5193Cull}}},
    {3,
     1,
     {{0xE2D72A64CFF2974Bull, 0xE2D72A64CFF2974Bull, 0xE2D72A64CFF2974Bull},
      {0xA46017E8A9E45C2Bull, 0xA46017E8A9E45C2Bull, 0xA46017E8A9E45C2Bull},
      {0x41DA2FE60791762Bull, 0x41DA2FE60791762Bull, 0x41DA2FE60791762Bull}}},
    {3,
     2,
     {{0x7F31C67698A362EBull, 0x7F31C67698A362EBull, 0x7F31C67698A362EBull},
      {0xAD6D68496A6A7723ull, 0xAD6D68496A6A7723ull, 0xAD6D68496A6A7723ull},
      {0xBBBE73F1C661CB0Bull, 0xBBBE73F1C661CB0Bull, 0xBBBE73F1C661CB0Bull}}},
    {3,
     3,
     {{0x8B388A758FCE892Cull, 0x8B388A758FCE892Cull, 0x8B388A758FCE892Cull},
      {0x8FF1E6D3177BF74Full, 0x8FF1E6D3177BF74Full, 0x8FF1E6D3177BF74Full},
      {0x445918642857068Full, 0xB94ED83EA98772AEull, 0xB94ED83EA98772AEull}}},
    {4,
     1,
     {{0xE636DE5C752DA003ull, 0xC7F41B4EEB40F54Bull, 0xE636DE5C752DA003ull},
      {0x9BDFF336ABF97903ull, 0xD55F46F1B7DC2EABull, 0x9BDFF336ABF97903ull},
      {0x56D37E4977952903ull, 0x740CDB7FC604C2EBull, 0x56D37E4977952903ull}}},
    {4,
     2,
     {{0xD906292BE061D503ull, 0x5089DAF045DF5C8Bull, 0xD906292BE061D503ull},
      {0xF50D6F127579EF43ull, 0x810D9CB540178D03ull, 0xF50D6F127579EF43ull},
      {0x1516D02747156F43ull, 0xC3EA7BFE189EA5C3ull, 0x1516D02747156F43ull}}},
    {5,
     1,
     {{0xD688D7FE74010E63ull, 0xF6FE3D37B744247Cull, 0xDFF6E76011506E4Bull},
      {0x6073498401D22CA3ull, 0x13CE5F6C7032DBA3ull, 0x80F21F02817B0DEBull},
      {0x9DAF9C5FB3582463ull, 0xAC8CED439A11DB23ull, 0x0A72E11A0DC494F0ull}}},
    {5,
     2,
     {{0x88FDD988FE60DB80ull, 0x58D9D7173972FBC3ull, 0x772959E65F2AC50Full},
      {0xC40AFF9C9E9049DCull, 0xC4012593228448D1ull, 0x1DA743B2E70110B7ull},
      {0x445918642857068Full, 0x3F3F7D1BF7F68B31ull, 0xD3E00A1C963B5971ull}}},
    {6,
     1,
     {{0x01609C4C01B6A063ull, 0x154C612579DDEEA3ull, 0x01609C4C01B6A063ull},
      {0xAAB365575AFF652Bull, 0xAC9F5F31B12C9AEBull, 0xAAB365575AFF652Bull},
      {0xDB8498C455314A8Bull, 0x3A4A32D9087A9E8Bull, 0xDB8498C455314A8Bull}}},
    {7,
     1,
     {{0xA12A21CB6BC2596Bull, 0x5D6A6E81C402EEC3ull, 0xA12A21CB6BC2596Bull},
      {0x06671A21ACDED6F2ull, 0x4622C2EA8D206B4Bull, 0x06671A21ACDED6F2ull},
      {0x609ED4FF5084E1C2ull, 0x7684A495C90359EBull, 0x609ED4FF5084E1C2ull}}},
    {8,
     1,
     {{0x99C6D189B688C5C3ull, 0xCF7EC0DB1EA5558Bull, 0x99C6D189B688C5C3ull},
      {0x6BBAEC8611808E03ull, 0xDB0310589705E7F0ull, 0x6BBAEC8611808E03ull},
      {0xB3964477844B4E03ull, 0xB97692BB29945663ull, 0xB3964477844B4E03ull}}},
    {9,
     1,
     {{0x3556D102C152BADDull, 0x3556D102C152BADDull, 0x3556D102C152BADDull},
      {0x332739F7EB984F9Aull, 0x332739F7EB984F9Aull, 0x332739F7EB984F9Aull},
      {0x445918642857068Full, 0xCBDD718E01093438ull, 0xCBDD718E01093438ull}}},
    {10,
     1,
     {{0x3D4338B6D0D16B13ull, 0xE1CBAB2B6C6E35C3ull, 0x07D731384CE7515Aull},
      {0xD35C67FD76099D4Eull, 0x29D7C719D5146930ull, 0x88002ABAC3A51563ull},
      {0x445918642857068Full, 0x0BAFF1E77DF3FBF0ull, 0x70E7BA5F9F49AAE8ull}}},
};

TEST(RouteSweep, TablesOfEveryGeometryAreUnchanged)
{
	// The order belongs to the table: entry w here goes with column w of each digest line, so a
	// width cannot be moved or added without changing kSweep.
	const ZTU32 widths[3] = {64, 1000, 4096};
	// EXPECT lets the sweep run on after a mismatch, so one run lists every geometry whose tables
	// changed. The null manual arrays leave starts and steps to the router.
	for (const tSweepRow &row : kSweep)
		for (ZTU32 ext = 0; ext < 3; ext++)
			for (int w = 0; w < 3; w++)
				EXPECT_EQ(digestOf(widths[w], row.zones, row.taps, ext, BDONormal,
				                   nullptr, nullptr),
				          row.digest[ext][w])
				    << row.zones << "x" << row.taps << " ext " << ext << " width "
				    << widths[w];
}

// The randomised set, then manual taps: four starting in one bank, three interleaved.
constexpr uint64_t kManualDigests[3] = {0xBD8A2124FC0C5C0Aull, 0xE636DE5C752DA003ull,
                                        0x9A0F4DED91137F4Bull};

// Manual starts that collide in the banks need the randomised attempts.
TEST(RouteSweep, TablesOfRandomisedAndManualSetsAreUnchanged)
{
	// Starts 0, 16, 32 and 48 are all 0 modulo 8, so with step 1 the four taps want the same bank
	// at every camera clock. These are also the taps of four zones of one tap at width 64 and ext
	// 0, and the expected digest equals that entry of kSweep.
	const ZTS32 start[4] = {0, 16, 32, 48}, step[4] = {1, 1, 1, 1};
	// Three taps that start side by side and step by 3, just as one zone of three taps at ext 0
	// gives; the digest again equals the one in kSweep.
	const ZTS32 startB[3] = {0, 1, 2}, stepB[3] = {3, 3, 3};
	// Each digest seeds the generator itself, so these checks do not depend on their order or on
	// tests run before.
	EXPECT_EQ(randomisedDigest(), kManualDigests[0]);
	// Zones x taps must equal the number of manual entries, here 1 x 4. The width of 0 does not
	// matter, as manual taps take nothing else from the geometry.
	EXPECT_EQ(digestOf(0, 1, 4, 0, BDOManual, start, step), kManualDigests[1]);
	EXPECT_EQ(digestOf(0, 1, 3, 0, BDOManual, startB, stepB), kManualDigests[2]);
}

} // namespace
