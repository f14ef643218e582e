// Reading a description: prologs real cameras' files have, and a camera that answers a block of
// its description short.
#include "ZTGTLCameraFixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>

using ::testing::HasSubstr;

// A comment, then a processing instruction, before the root: well-formed, so the description
// opens, from the camera and from a file, and a fault further on keeps its line.
TEST_F(cGtlCameraTest, AWellFormedPrologOpens)
{
	const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
	                        "<!-- written by the vendor's tool; <?not an instruction?> -->\n"
	                        "<?xml-stylesheet type=\"text/xsl\" href=\"view.xsl\"?>\n"
	                        "<RegisterDescription>\n"
	                        "<Integer Name=\"Bad\"><Value>x</Value></Integer>\n"
	                        "<Integer Name=\"A\"><Value>1</Value></Integer>\n"
	                        "<Port Name=\"Device\"/>\n"
	                        "</RegisterDescription>\n";
	ASSERT_TRUE(bringUp(describe(xml)));
	std::string why;
	ASSERT_EQ(tryOpen(why), ZTGTL_SUCCESS) << why;
	EXPECT_THAT(why, HasSubstr("line 5:"));
	dev = openDevice();
	EXPECT_EQ(valueText(node("A")), "1");
	closeDevices();

	const std::string path = dir.file("prolog.xml");
	std::ofstream(path) << xml;
	setenv(ZTGTL_TREE_FILE_ENV, path.c_str(), 1);
	EXPECT_EQ(tryOpen(why), ZTGTL_SUCCESS) << why;
	EXPECT_THAT(why, HasSubstr("line 5:"));
	dev = openDevice();
	EXPECT_EQ(valueText(node("A")), "1");
	closeDevices();
	unsetenv(ZTGTL_TREE_FILE_ENV);
}

// A block of the description answered short, with success: the first block or a later one. No
// device opens, the trace says what the camera answered, and the camera as it is opens next.
// Control packets of 4 bytes make every read one of a word, so the faults can count them.
TEST_F(cGtlCameraTest, AShortBlockOfTheDescriptionOpensNoDevice)
{
	const std::string xml = treeOf("<Integer Name=\"A\"><Value>1</Value></Integer>");
	ASSERT_TRUE(bringUp(describe(xml, "packetsize=4")));
	std::string why;
	ASSERT_EQ(tryOpen(why), ZTGTL_SUCCESS) << why;
	closeDevices();
	// The reads of a whole open before the description's first block.
	int before = 0;
	bool reached = false;
	for (const tZTsimCXPPacket &p : packets()) {
		if (p.command != 0)
			continue;
		if (p.address == kXmlAt) {
			reached = true;
			break;
		}
		++before;
	}
	ASSERT_TRUE(reached);

	for (const int block : {0, 5}) {
		SCOPED_TRACE("block " + std::to_string(block));
		// Whole answers up to the block, then one of 2 bytes for 4.
		ASSERT_EQ(ZTSimCXPInjectFault(kHollis, 0, "replySize", 4, 0, before + block), 0);
		ASSERT_EQ(ZTSimCXPInjectFault(kHollis, 255, "replySize", 2, 0, 1), 0);
		ZTSimCXPPacketLogClear(kHollis);
		EXPECT_EQ(tryOpen(why), ZTGTL_ERR_NO_TREE);
		EXPECT_THAT(why, HasSubstr("cannot be read whole"));
		EXPECT_THAT(why, HasSubstr("answered 2 of 4 bytes"));
		const auto p = packets();
		ASSERT_FALSE(p.empty());
		EXPECT_EQ(p.back().address, kXmlAt + 4 * uint32_t(block)) << "no read after it";
		EXPECT_EQ(p.back().dataBytes, 2u);
		ZTSimCXPClearFaults(kHollis);

		ASSERT_EQ(tryOpen(why), ZTGTL_SUCCESS) << why;
		dev = openDevice();
		EXPECT_EQ(valueText(node("A")), "1");
		closeDevices();
	}
}
