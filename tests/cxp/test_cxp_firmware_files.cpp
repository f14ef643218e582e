// Firmware files of the CoaXPress families as a loader parses them: each family accepts only its
// product and the selector of its board and revision, whatever the letter case.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../core/ZTfirmwareWriter.h"
#include "ZTci.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/cxp/ZTciLibHlsCXP.h"
#include "board/cxp/ZTciLibRwnCXP.h"
#include "board/cxp/ZTciLibUloCXP.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

namespace
{

// Log texts in arrival order. The hook is a plain function pointer with nowhere to carry context,
// so the store has to be global.
std::vector<std::string> gTexts;

// Log hook handed to ZTsetLogPush. A null text is kept as an empty string, because building a
// std::string from a null pointer is undefined.
int keepText(unsigned, unsigned, const char *, const char *text)
{
	gTexts.emplace_back(text ? text : "");
	return 0;
}

class CXPfirmwareFiles : public cZTsimTest
{
protected:
	// One board of each family, then one of each with a PCI id its family does not know.
	std::string boardSet() const override
	{
		// The number after "video" is the node a row names: nodes 0 to 2 carry ids their families
		// accept, and nodes 3 to 5 the same types with an id one higher, which must be refused as
		// unknown.
		return "defaults registers=2048 unit=4096 version=0x90921C84 setup=5 fps=100\n"
		       "video0 zentrel board=0 type=4 pci=0x7000 fg=0 master=1\n"
		       "video1 zentrel board=1 type=11 pci=0xA001 fg=0 master=1\n"
		       "video2 zentrel board=2 type=18 pci=0xB04E fg=0 master=1\n"
		       "video3 zentrel board=3 type=4 pci=0x7001 fg=0 master=1\n"
		       "video4 zentrel board=4 type=11 pci=0xA002 fg=0 master=1\n"
		       "video5 zentrel board=5 type=18 pci=0xB04F fg=0 master=1\n";
	}
	void TearDown() override
	{
		// The hook is removed before the base class tears the simulator down, so nothing logged
		// from there on reaches keepText.
		ZTsetLogPush(nullptr);
		cZTsimTest::TearDown();
	}
	TempDir dir_;
};

using tMake = cZTVFG *(*)(unsigned, unsigned);
// Factories as function pointers let a table row pick the class under test. The object is then
// built directly for a node, without going through CiVFGopen.
const tMake kHollis = ZTmakeFamily<cZTVFGHlsCXP>, kUlo = ZTmakeFamily<cZTVFGUloCXP>,
            kRowan = ZTmakeFamily<cZTVFGRwnCXP>;

} // namespace

TEST_F(CXPfirmwareFiles, EachFamilyTakesOnlyItsProductAndTheSelectorOfItsBoard)
{
	// In a row, this leaves the whole keyword line out of the file, which differs from a keyword
	// with an empty value.
	const char *none = nullptr;
	// The rows also pin the order of the checks. With revision 0 and both keywords missing, Hollis
	// reports the revision, so that is settled before the header is looked at. With a good
	// revision and both missing, it reports Product before Selector.
	const struct {
		tMake make;
		unsigned node;
		uint32_t fpgaId; // of the board's master
		const char *product, *selector;
		tCIRC expected;
		// Compared as a whole text, so wording, letter case and number format all count. Ulo
		// prints an unknown id in decimal, 0xA002 as 40962, where Hollis and Rowan print
		// hexadecimal.
		const char *message;
	} rows[] = {
	    // Hollis 0x7000.
	    {kHollis, 0, 1, "Hollis-CXP", "HLS-PC2-CXP4", kCIEnoErr,
	     "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {kHollis, 0, 1, none, "HLS-PC2-CXP4", kCIEparseErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to get Product"},
	    {kHollis, 0, 1, none, none, kCIEparseErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to get Product"},
	    {kHollis, 0, 1, "hOLLIS-cxp", "HLS-PC2-CXP4", kCIEnoErr,
	     "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {kHollis, 0, 1, "Rowan-CXP", "HLS-PC2-CXP4", kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'Rowan-CXP' is incorrect Product"},
	    {kHollis, 0, 1, "Hollis-CXP", none, kCIEparseErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to get Selector"},
	    {kHollis, 0, 1, "Hollis-CXP", "HLS-PC2-CXP2", kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'HLS-PC2-CXP2' is not 'HLS-PC2-CXP4' Selector"},
	    {kHollis, 0, 1, "Hollis-CXP", "hls-pc2-cxp4", kCIEnoErr,
	     "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {kHollis, 0, 0, "Hollis-CXP", "HLS-PC2-CXP4", kCIEfailureErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to determine board revision"},
	    {kHollis, 0, 0, none, none, kCIEfailureErr,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): failed to determine board revision"},
	    {kHollis, 0, 2, "Hollis-CXP", "hls-pc2-cxp4, mk ii", kCIEnoErr,
	     "cZTVFGHlsCXP::ValidateFirmware: we validate"},
	    {kHollis, 0, 2, "Hollis-CXP", "HLS-PC2-CXP4", kCIEbadFileFormat,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 'HLS-PC2-CXP4' is not 'HLS-PC2-CXP4, MK II' "
	     "Selector"},
	    {kHollis, 3, 1, "Hollis-CXP", "HLS-PC2-CXP4", kCIEnotSupported,
	     "cZTVFGHlsCXP::ValidateFirmware(ERR:): 0x7001 is unknown devID"},
	    // Ulo 0xA001: the missing-keyword messages carry the short class name.
	    {kUlo, 1, 1, "ulo-CXP", "ULO-PC2-CXP1", kCIEnoErr,
	     "cZTVFGUloCXP::ValidateFirmware: we validate"},
	    {kUlo, 1, 1, none, "ULO-PC2-CXP1", kCIEparseErr,
	     "cZTVFGUlo::ValidateFirmware(ERR:): failed to get Product"},
	    {kUlo, 1, 1, "Hollis-CXP", "ULO-PC2-CXP1", kCIEbadFileFormat,
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): 'Hollis-CXP' is incorrect Product"},
	    {kUlo, 1, 1, "Ulo-CXP", none, kCIEparseErr,
	     "cZTVFGUlo::ValidateFirmware(ERR:): failed to get Selector"},
	    {kUlo, 1, 1, "Ulo-CXP", "ULO-PC2-CXP1, Mk II", kCIEbadFileFormat,
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): 'ULO-PC2-CXP1, Mk II' is not 'ULO-PC2-CXP1' "
	     "Selector"},
	    {kUlo, 1, 1, "Ulo-CXP", "ulo-pc2-cxp1", kCIEnoErr,
	     "cZTVFGUloCXP::ValidateFirmware: we validate"},
	    {kUlo, 1, 0, "Ulo-CXP", "ULO-PC2-CXP1", kCIEfailureErr,
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): failed to determine board revision"},
	    {kUlo, 1, 2, "Ulo-CXP", "ulo-pc2-cxp1, mk ii", kCIEnoErr,
	     "cZTVFGUloCXP::ValidateFirmware: we validate"},
	    {kUlo, 4, 1, "Ulo-CXP", "ULO-PC2-CXP1", kCIEnotSupported,
	     "cZTVFGUloCXP::ValidateFirmware(ERR:): 40962 unkown devID"},
	    // Rowan 0xB04E never reads the revision.
	    {kRowan, 2, 1, "ROWAN-cxp", "RWN-PC3-CXP4-E", kCIEnoErr,
	     "cZTVFGRwnCXP::ValidateFirmware: we validate"},
	    {kRowan, 2, 1, none, "RWN-PC3-CXP4-E", kCIEparseErr,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): failed to get Product"},
	    {kRowan, 2, 1, "Ulo-CXP", "RWN-PC3-CXP4-E", kCIEbadFileFormat,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): 'Ulo-CXP' is incorrect Product"},
	    {kRowan, 2, 1, "Rowan-CXP", none, kCIEparseErr,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): failed to get Selector"},
	    {kRowan, 2, 1, "Rowan-CXP", "RWN-PC3-CXP4-M", kCIEbadFileFormat,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): 'RWN-PC3-CXP4-M' is not 'RWN-PC3-CXP4-E' "
	     "Selector"},
	    {kRowan, 2, 1, "Rowan-CXP", "rwn-pc3-cxp4-e", kCIEnoErr,
	     "cZTVFGRwnCXP::ValidateFirmware: we validate"},
	    {kRowan, 2, 0, "Rowan-CXP", "RWN-PC3-CXP4-E", kCIEnoErr,
	     "cZTVFGRwnCXP::ValidateFirmware: we validate"},
	    {kRowan, 5, 1, "Rowan-CXP", "RWN-PC3-CXP4-E", kCIEnotSupported,
	     "cZTVFGRwnCXP::ValidateFirmware(ERR:): 0xB04F is unknown devID"},
	};
	// Five bytes, with both ends of the byte range among them, so a value lost or altered in the
	// text form of the file shows up in the comparison.
	const std::vector<uint8_t> image = {0, 1, 254, 255, 17};
	ZTsetLogPush(keepText);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.message);
		SCOPED_TRACE(std::string(r.product ? r.product : "-") + " / " +
		             (r.selector ? r.selector : "-"));
		// The revision sits in the upper half of register 357: an fpgaId of 2 is written as
		// 0x00020000. It has to be in place before the parse, which validates against it.
		ASSERT_EQ(ZTSimRegisterPoke(r.node, 357, r.fpgaId << 16), 0);
		tFirmwareText text;
		text.header = {";FileFormat: 1", ";Comment: made by the test"};
		// Header lines are added just for keywords the row has, so a null takes the parser down
		// its "failed to get" path.
		if (r.product)
			text.header.push_back(std::string(";Product: ") + r.product);
		if (r.selector)
			text.header.push_back(std::string(";Selector: ") + r.selector);
		text.bytes = image;
		std::string path = dir_.file("image.fsh");
		// The temporary stream is destroyed at the end of this statement, which flushes and closes
		// the file before the parser opens it. Truncation matters because the rows reuse one file
		// name.
		std::ofstream(path, std::ios::binary | std::ios::trunc) << text.Build();

		std::unique_ptr<cZTVFG> board(r.make(r.node, 1));
		ASSERT_NE(board, nullptr);
		// Cleared after the object is built, so a message from its construction cannot satisfy the
		// search below.
		gTexts.clear();
		// A size the parser never wrote would stay 0xDEAD and fail the comparison with 5. The two
		// pointers start null so that a refusal can be seen to leave nothing behind.
		tCIU32 size = 0xDEAD;
		tCIU8 *bytes = nullptr;
		tCItypedData *list = nullptr;
		EXPECT_EQ(board->DoParseFirmwareFile(path.data(), &size, &bytes, &list),
		          r.expected);
		EXPECT_NE(std::find(gTexts.begin(), gTexts.end(), r.message), gTexts.end());
		if (r.expected == kCIEnoErr) {
			// This must stop the test on a mismatch: the next line reads image.size() bytes from
			// the buffer, and a shorter one would be overrun.
			ASSERT_EQ(size, image.size());
			EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes));
			// The header keywords travel with the bytes: a successful parse hands the caller the
			// list that holds them.
			EXPECT_NE(cZTVFG::FindInTDP(list, ";Product:"), nullptr);
		} else {
			EXPECT_EQ(list, nullptr) << "the parsed list is freed on a refusal";
			EXPECT_EQ(bytes, nullptr);
		}
		// After a successful parse the buffer and the list belong to the caller, who gives them
		// back through the class's own release functions rather than delete or free.
		cZTVFG::Free(bytes);
		cZTVFG::FreeTDP(list);
	}
}
