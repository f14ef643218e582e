// The tree file: the defaults it leaves to the library, the faults that open no device and those
// that refuse one node.
#include "ZTGTLFixture.h"

// The rows give useTree a whole document, without treeOf around it: one is not well-formed XML, so
// the parser's error name is expected with its line, and one parses but has the wrong root. Both
// must fail the open, leave the handle null and put the reason first in the trace.
TEST_F(cGtlTest, TextsThatAreNoDescriptionOpenNoDevice)
{
	struct {
		std::string xml;
		const char *why;
	} rows[] = {
	    {"<RegisterDescription><Integer Name=\"A\">", "line 1: XML_ERROR_MISMATCHED_ELEMENT"},
	    {"<Camera/>", "the root element is not RegisterDescription"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.xml);
		useTree(r.xml);
		// Emptied before the open, so that entry 0 below comes from this open and not from an
		// earlier row.
		ASSERT_EQ(ZTGTestTraceClear(), 0);
		ZTGTLDev d = nullptr;
		EXPECT_EQ(ZTGTLDevOpen(h1, &d), ZTGTL_ERR_NO_TREE);
		EXPECT_EQ(d, nullptr);
		EXPECT_STREQ(trace().at(0).valueText, r.why);
	}
	// The board takes the next good file.
	useTree(treeOf("<Integer Name=\"A\"/>"));
	// This is the same h1 that has just refused two files, so a failed open may leave nothing
	// behind that blocks the next one.
	EXPECT_NE(openDevice(h1), nullptr);
}

// A faulty element refuses its node (A), which is then no node; the device opens, the rest of
// the file works, and the open's trace gives the fault.
TEST_F(cGtlTest, AFaultyElementRefusesItsNodeAlone)
{
	// The outcomes are the statuses expected from opening A, so one column serves ZTGTLNodeOpen
	// and, as r.a == KEPT, ZTGTLDevNodeExists.
	const ZTGTLUtilStatus GONE = ZTGTL_ERR_NOT_FOUND, KEPT = ZTGTL_SUCCESS;
	struct {
		std::string xml;
		const char *why;
		ZTGTLUtilStatus a; // opening A
	} rows[] = {
	    {"<Integer/>", "line 3: Integer without a Name", GONE},
	    {"<Integer Name=\"A\"/>\n<Float Name=\"A\"/>", "line 4: a second node named A", KEPT},
	    {"<Integer Name=\"A\"><Value>ten</Value></Integer>", "line 3: Value is not an integer",
	     GONE},
	    {"<Integer Name=\"A\"><Min>4</Min><Max>2</Max></Integer>",
	     "line 3: Min above Max, or Inc below 1", GONE},
	    {"<Integer Name=\"A\"><Inc>0</Inc></Integer>", "line 3: Min above Max, or Inc below 1",
	     GONE},
	    {"<Integer Name=\"A\"><Min>0</Min><Inc>4</Inc><Value>6</Value></Integer>",
	     "line 3: Value outside Min, Max and Inc", GONE},
	    {"<Float Name=\"A\"><Value>1e999</Value></Float>", "line 3: Value is not a finite number",
	     GONE},
	    {"<Float Name=\"A\"><Max>1</Max><Value>2</Value></Float>",
	     "line 3: Value outside Min, Max and Inc", GONE},
	    {"<Float Name=\"A\"><Min>0</Min><Inc>0.5</Inc><Value>0.3</Value></Float>",
	     "line 3: Value outside Min, Max and Inc", GONE},
	    {"<Boolean Name=\"A\"><Value>2</Value></Boolean>",
	     "line 3: Value neither OnValue nor OffValue, or the two alike", GONE},
	    {"<Boolean Name=\"A\"><OnValue>0</OnValue></Boolean>",
	     "line 3: Value neither OnValue nor OffValue, or the two alike", GONE},
	    {"<String Name=\"A\"><MaxLength>2</MaxLength><Value>abc</Value></String>",
	     "line 3: Value longer than MaxLength", GONE},
	    {"<Register Name=\"A\"/>", "line 3: Length missing or outside 1 to 65536", GONE},
	    {"<Register Name=\"A\"><Length>65537</Length></Register>",
	     "line 3: Length missing or outside 1 to 65536", GONE},
	    {"<Register Name=\"A\"><Length>2</Length><Value>01</Value></Register>",
	     "line 3: Value not Length bytes of hex", GONE},
	    {"<IntReg Name=\"A\"><Length>4</Length></IntReg>",
	     "line 3: Address missing or outside the 32-bit space", GONE},
	    {"<Enumeration Name=\"A\"/>", "line 3: Enumeration without an EnumEntry", GONE},
	    {"<Enumeration Name=\"A\"><EnumEntry Name=\"B\"/></Enumeration>",
	     "line 3: EnumEntry without a Value (and 1 more)", GONE},
	    {"<Enumeration Name=\"A\">\n<EnumEntry Name=\"B\"><Value>1</Value></EnumEntry>\n"
	     "<EnumEntry Name=\"C\"><Value>1</Value></EnumEntry></Enumeration>",
	     "line 5: two entries with one Value", KEPT},
	    {"<Enumeration Name=\"A\"><EnumEntry Name=\"B\"><Value>1</Value></EnumEntry>"
	     "<Value>2</Value></Enumeration>",
	     "line 3: Value of no EnumEntry", GONE},
	    {"<EnumEntry Name=\"A\"><Value>1</Value></EnumEntry>",
	     "line 3: EnumEntry outside an Enumeration", GONE},
	    {"<Category Name=\"A\">\n<pFeature>B</pFeature></Category>",
	     "line 4: pFeature names no node", KEPT},
	    {"<Integer Name=\"A\"><AccessMode>RX</AccessMode></Integer>",
	     "line 3: AccessMode 'RX' is not known", GONE},
	    {"<Integer Name=\"A\"><Visibility>Hidden</Visibility></Integer>",
	     "line 3: Visibility 'Hidden' is not known", GONE},
	    {"<Integer Name=\"A\"><pIndex>Good</pIndex><ValueIndexed>1</ValueIndexed></Integer>",
	     "line 3: ValueIndexed without an integer Index", GONE},
	    {"<Integer Name=\"A\"><Max>5</Max><pIndex>Good</pIndex>"
	     "<ValueIndexed Index=\"0\">9</ValueIndexed></Integer>",
	     "line 3: ValueIndexed outside Min, Max and Inc", GONE},
	    {"<Integer Name=\"A\"><pMin>Nothing</pMin></Integer>",
	     "line 3: pMin names no constant nor any other node", KEPT},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.xml);
		// Good comes after A, so it shows that reading goes on past the fault. Two rows also use
		// it as their pIndex: Good holds 5, so the entry for Index 0 is not the one selected, yet
		// its 9 above Max 5 still refuses A.
		useTree(treeOf(r.xml + "\n<Integer Name=\"Good\"><Value>5</Value></Integer>"));
		ASSERT_EQ(ZTGTestTraceClear(), 0);
		ZTGTLDev d = nullptr;
		ASSERT_EQ(ZTGTLDevOpen(h1, &d), ZTGTL_SUCCESS);
		// One entry reports the whole file: the first fault in full and the rest as a count. An
		// EnumEntry without a Value is lost, which leaves its Enumeration with no entry, hence
		// "and 1 more".
		EXPECT_STREQ(trace().at(0).valueText, r.why);
		ZTGTLNode a = nullptr, good = nullptr;
		EXPECT_EQ(ZTGTLNodeOpen(d, "A", &a), r.a);
		EXPECT_EQ(ZTGTLDevNodeExists(d, "A"), r.a == KEPT);
		ASSERT_EQ(ZTGTLNodeOpen(d, "Good", &good), ZTGTL_SUCCESS);
		// Writing 6 over the file's 5 and reading it back shows that Good works as a node and is
		// not merely listed.
		EXPECT_EQ(writeText(good, ZTGTL_NODE_VALUE_STR, "6"), ZTGTL_SUCCESS);
		EXPECT_EQ(readText(good, ZTGTL_NODE_VALUE_STR), "6");
		EXPECT_EQ(ZTGTLDevClose(d), ZTGTL_SUCCESS); // the next file is read anew
	}
	// What the refusals leave: the first of two entries, and a bound that names nothing.
	useTree(treeOf("<Enumeration Name=\"A\"><EnumEntry Name=\"B\"><Value>1</Value></EnumEntry>"
	               "<EnumEntry Name=\"C\"><Value>1</Value></EnumEntry></Enumeration>"
	               "<Integer Name=\"D\"><pMin>Nothing</pMin></Integer>"));
	ZTGTLDev d = openDevice(h1);
	uint64_t entries = 0;
	// Both entries have Value 1, so the later one, C, is dropped and the count is 1, not 2.
	EXPECT_EQ(read(openNode(d, "A"), ZTGTL_NODE_ENTRY_COUNT, entries), ZTGTL_SUCCESS);
	EXPECT_EQ(entries, 1u);
	EXPECT_EQ(readText(openNode(d, "A"), ZTGTL_NODE_ENTRY_NAME), "B");
	int64_t min = 0;
	// The missing bound shows only when it is asked for: the minimum gives NOT_FOUND, while the
	// value still reads as its default 0.
	EXPECT_EQ(read(openNode(d, "D"), ZTGTL_NODE_MIN, min), ZTGTL_ERR_NOT_FOUND);
	EXPECT_EQ(readText(openNode(d, "D"), ZTGTL_NODE_VALUE_STR), "0");
}

TEST_F(cGtlTest, WhatTheFileLeavesOut)
{
	// Blanks around numbers and names are dropped (0x10, B, Mode), while a String keeps its own.
	// Hidden has no Address, which refuses it, and Go sits two Groups deep to show that the
	// nesting does not hide it.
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
		// Passed by address, so it is set to the full room again for each name. The 32 bytes hold
		// the longest name here, five characters, with the terminator that push_back relies on.
		ZTGTLUtilU64 size = sizeof name;
		ASSERT_EQ(ZTGTLDevNodeName(d, i, name, &size), ZTGTL_SUCCESS);
		names.push_back(name);
	}
	// Kinds the library does not model are passed over; entries follow their enumeration.
	EXPECT_EQ(names, (std::vector<std::string>{"Plain", "Go", "Gain", "Flag", "Mode", "ModeA",
	                                           "ModeB", "All", "Note"}));

	// The values expected where the file gives none: Gain reads 1 because its Min of 1 rules out
	// 0, and Mode reads its first entry, ModeA. An entry is read-only and reads as its Symbolic,
	// so ModeB gives B. A null value means that the text is not read.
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
		// No element has a DisplayName, so the node's own name stands in for it.
		EXPECT_EQ(readText(node, ZTGTL_NODE_DISPLAY_NAME), r.node);
		if (r.value) {
			EXPECT_EQ(readText(node, ZTGTL_NODE_VALUE_STR), r.value);
		}
	}
	int64_t modeB = 0;
	EXPECT_EQ(read(openNode(d, "ModeB"), ZTGTL_NODE_VALUE, modeB), ZTGTL_SUCCESS);
	EXPECT_EQ(modeB, 16);
	// ModeA has no Symbolic and falls back to its name.
	EXPECT_EQ(readText(openNode(d, "ModeA"), ZTGTL_NODE_SYMBOLIC), "ModeA");
	uint64_t features = 0;
	// The count of 1 depends on the blanks around Mode being dropped, since a pFeature that names
	// no node is a fault.
	EXPECT_EQ(read(openNode(d, "All"), ZTGTL_NODE_FEATURE_COUNT, features), ZTGTL_SUCCESS);
	EXPECT_EQ(features, 1u);
}
