// The tree file: the defaults it leaves to the library, and the faults that open no device.
#include "ZTGTLFixture.h"

TEST_F(cGtlTest, MalformedFilesOpenNoDevice)
{
	struct {
		std::string xml;
		const char *why;
	} rows[] = {
	    {"<RegisterDescription><Integer Name=\"A\">", "line 1: XML_ERROR_MISMATCHED_ELEMENT"},
	    {"<Camera/>", "the root element is not RegisterDescription"},
	    {treeOf("<Integer/>"), "line 3: Integer without a Name"},
	    {treeOf("<Integer Name=\"A\"/>\n<Float Name=\"A\"/>"), "line 4: a second node named A"},
	    {treeOf("<Integer Name=\"A\"><Value>ten</Value></Integer>"),
	     "line 3: Value is not an integer"},
	    {treeOf("<Integer Name=\"A\"><Min>4</Min><Max>2</Max></Integer>"),
	     "line 3: Min above Max, or Inc below 1"},
	    {treeOf("<Integer Name=\"A\"><Inc>0</Inc></Integer>"),
	     "line 3: Min above Max, or Inc below 1"},
	    {treeOf("<Integer Name=\"A\"><Min>0</Min><Inc>4</Inc><Value>6</Value></Integer>"),
	     "line 3: Value outside Min, Max and Inc"},
	    {treeOf("<Float Name=\"A\"><Value>1e999</Value></Float>"),
	     "line 3: Value is not a finite number"},
	    {treeOf("<Float Name=\"A\"><Max>1</Max><Value>2</Value></Float>"),
	     "line 3: Value outside Min, Max and Inc"},
	    {treeOf("<Float Name=\"A\"><Min>0</Min><Inc>0.5</Inc><Value>0.3</Value></Float>"),
	     "line 3: Value outside Min, Max and Inc"},
	    {treeOf("<Boolean Name=\"A\"><Value>2</Value></Boolean>"),
	     "line 3: Value neither OnValue nor OffValue, or the two alike"},
	    {treeOf("<Boolean Name=\"A\"><OnValue>0</OnValue></Boolean>"),
	     "line 3: Value neither OnValue nor OffValue, or the two alike"},
	    {treeOf("<String Name=\"A\"><MaxLength>2</MaxLength><Value>abc</Value></String>"),
	     "line 3: Value longer than MaxLength"},
	    {treeOf("<Register Name=\"A\"/>"), "line 3: Length missing or outside 1 to 65536"},
	    {treeOf("<Register Name=\"A\"><Length>65537</Length></Register>"),
	     "line 3: Length missing or outside 1 to 65536"},
	    {treeOf("<Register Name=\"A\"><Length>2</Length><Value>01</Value></Register>"),
	     "line 3: Value not Length bytes of hex"},
	    {treeOf("<Enumeration Name=\"A\"/>"), "line 3: Enumeration without an EnumEntry"},
	    {treeOf("<Enumeration Name=\"A\"><EnumEntry Name=\"B\"/></Enumeration>"),
	     "line 3: EnumEntry without a Value"},
	    {treeOf("<Enumeration Name=\"A\">\n<EnumEntry Name=\"B\"><Value>1</Value></EnumEntry>\n"
	            "<EnumEntry Name=\"C\"><Value>1</Value></EnumEntry></Enumeration>"),
	     "line 5: two entries with one Value"},
	    {treeOf("<Enumeration Name=\"A\"><EnumEntry Name=\"B\"><Value>1</Value></EnumEntry>"
	            "<Value>2</Value></Enumeration>"),
	     "line 3: Value of no EnumEntry"},
	    {treeOf("<EnumEntry Name=\"B\"><Value>1</Value></EnumEntry>"),
	     "line 3: EnumEntry outside an Enumeration"},
	    {treeOf("<Category Name=\"A\">\n<pFeature>B</pFeature></Category>"),
	     "line 4: pFeature names no node"},
	    {treeOf("<Integer Name=\"A\"><AccessMode>RX</AccessMode></Integer>"),
	     "line 3: AccessMode 'RX' is not known"},
	    {treeOf("<Integer Name=\"A\"><Visibility>Hidden</Visibility></Integer>"),
	     "line 3: Visibility 'Hidden' is not known"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.xml);
		useTree(r.xml);
		ASSERT_EQ(ZTGTestTraceClear(), 0);
		ZTGTLDev d = nullptr;
		EXPECT_EQ(ZTGTLDevOpen(h1, &d), ZTGTL_ERR_NO_TREE);
		EXPECT_EQ(d, nullptr);
		EXPECT_STREQ(trace().at(0).valueText, r.why);
	}
	// The board takes the next good file.
	useTree(treeOf("<Integer Name=\"A\"/>"));
	EXPECT_NE(openDevice(h1), nullptr);
}

TEST_F(cGtlTest, WhatTheFileLeavesOut)
{
	useTree(treeOf(R"(
  <Port Name="Device"/>
  <Integer Name="Plain"><Unknown>1</Unknown></Integer>
  <Group Comment="outer"><Group Comment="inner">
    <Command Name="Go"/>
  </Group></Group>
  <IntReg Name="Hidden"/>
  <Float Name="Gain"><Min>1</Min></Float>
  <Boolean Name="Flag"/>
  <Enumeration Name="Mode">
    <EnumEntry Name="ModeA"><Value>-3</Value></EnumEntry>
    <EnumEntry Name="ModeB"><Value> 0x10 </Value><Symbolic> B </Symbolic></EnumEntry>
  </Enumeration>
  <Category Name="All"><pFeature> Mode </pFeature></Category>
  <String Name="Note"><Value>  spaced  </Value></String>)"));
	ZTGTLDev d = openDevice(h1);
	std::vector<std::string> names;
	ZTGTLUtilU64 count = 0;
	ASSERT_EQ(ZTGTLDevNodeEnum(d, &count), ZTGTL_SUCCESS);
	for (ZTGTLUtilU64 i = 0; i < count; ++i) {
		char name[32];
		ZTGTLUtilU64 size = sizeof name;
		ASSERT_EQ(ZTGTLDevNodeName(d, i, name, &size), ZTGTL_SUCCESS);
		names.push_back(name);
	}
	// Kinds the library does not model are passed over; entries follow their enumeration.
	EXPECT_EQ(names, (std::vector<std::string>{"Plain", "Go", "Gain", "Flag", "Mode", "ModeA",
	                                           "ModeB", "All", "Note"}));

	struct {
		const char *node;
		uint32_t access;
		const char *value;
	} rows[] = {
	    {"Plain", ZTGTL_ACCESS_RW, "0"},  {"Gain", ZTGTL_ACCESS_RW, "1"},
	    {"Flag", ZTGTL_ACCESS_RW, "0"},   {"Mode", ZTGTL_ACCESS_RW, "ModeA"},
	    {"ModeB", ZTGTL_ACCESS_RO, "B"},  {"All", ZTGTL_ACCESS_RO, nullptr},
	    {"Go", ZTGTL_ACCESS_WO, nullptr}, {"Note", ZTGTL_ACCESS_RW, "  spaced  "},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.node);
		ZTGTLNode node = openNode(d, r.node);
		uint32_t access = 0, visibility = 9;
		EXPECT_EQ(read(node, ZTGTL_NODE_ACCESS, access), ZTGTL_SUCCESS);
		EXPECT_EQ(access, r.access);
		EXPECT_EQ(read(node, ZTGTL_NODE_VISIBILITY, visibility), ZTGTL_SUCCESS);
		EXPECT_EQ(visibility, uint32_t(ZTGTL_VISIBILITY_BEGINNER));
		EXPECT_EQ(readText(node, ZTGTL_NODE_DISPLAY_NAME), r.node);
		if (r.value) {
			EXPECT_EQ(readText(node, ZTGTL_NODE_VALUE_STR), r.value);
		}
	}
	int64_t modeB = 0;
	EXPECT_EQ(read(openNode(d, "ModeB"), ZTGTL_NODE_VALUE, modeB), ZTGTL_SUCCESS);
	EXPECT_EQ(modeB, 16);
	EXPECT_EQ(readText(openNode(d, "ModeA"), ZTGTL_NODE_SYMBOLIC), "ModeA");
	uint64_t features = 0;
	EXPECT_EQ(read(openNode(d, "All"), ZTGTL_NODE_FEATURE_COUNT, features), ZTGTL_SUCCESS);
	EXPECT_EQ(features, 1u);
}
