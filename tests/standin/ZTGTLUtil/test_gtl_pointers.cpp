// What the nodes that pointers name give: the flags of a node's access, whatever their kind, the
// rows of an indexed value's table and a register's address.
#include "ZTGTLFixture.h"

// Non-zero is true for a lock, an availability and an implementation flag alike.
TEST_F(cGtlTest, AccessFlagsOfEveryKind)
{
	struct {
		const char *flag, *pointer;
		uint32_t access;
	} rows[] = {
	    {"<Float Name=\"F\"><Value>1.5</Value></Float>", "pIsLocked", ZTGTL_ACCESS_RO},
	    {"<Float Name=\"F\"><Value>-0.25</Value></Float>", "pIsLocked", ZTGTL_ACCESS_RO},
	    {"<Float Name=\"F\"><Value>0</Value></Float>", "pIsLocked", ZTGTL_ACCESS_RW},
	    {"<Float Name=\"F\"><Value>0.5</Value></Float>", "pIsAvailable", ZTGTL_ACCESS_RW},
	    {"<Float Name=\"F\"><Value>0</Value></Float>", "pIsAvailable", ZTGTL_ACCESS_NA},
	    {"<Float Name=\"F\"><Value>0</Value></Float>", "pIsImplemented", ZTGTL_ACCESS_NI},
	    {"<Boolean Name=\"F\"><Value>1</Value></Boolean>", "pIsLocked", ZTGTL_ACCESS_RO},
	    {"<Integer Name=\"F\"><Value>-1</Value></Integer>", "pIsLocked", ZTGTL_ACCESS_RO},
	    {"<Enumeration Name=\"F\"><EnumEntry Name=\"E\"><Value>2</Value></EnumEntry></Enumeration>",
	     "pIsLocked", ZTGTL_ACCESS_RO},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.pointer) + " " + r.flag);
		useTree(treeOf(std::string(r.flag) + "<Integer Name=\"W\"><" + r.pointer + ">F</" +
		               r.pointer + "><Value>3</Value></Integer>"));
		ZTGTLDev d = nullptr;
		ASSERT_EQ(ZTGTLDevOpen(h1, &d), ZTGTL_SUCCESS);
		ZTGTLNode w = openNode(d, "W");
		uint32_t access = 0;
		EXPECT_EQ(read(w, ZTGTL_NODE_ACCESS, access), ZTGTL_SUCCESS);
		EXPECT_EQ(access, r.access);
		const bool readable = r.access == ZTGTL_ACCESS_RO || r.access == ZTGTL_ACCESS_RW;
		EXPECT_EQ(readText(w, ZTGTL_NODE_VALUE_STR),
		          readable ? "3" : "?" + std::to_string(ZTGTL_ERR_ACCESS));
		EXPECT_EQ(writeText(w, ZTGTL_NODE_VALUE_STR, "4"),
		          r.access == ZTGTL_ACCESS_RW ? ZTGTL_SUCCESS : ZTGTL_ERR_ACCESS);
		EXPECT_EQ(ZTGTLDevClose(d), ZTGTL_SUCCESS);
	}
}

// The value is the row of the index's value now, else the default; a write goes where the read
// came from, within the bounds of the node it lands in.
TEST_F(cGtlTest, IndexedValuesTakeTheirIndexsRow)
{
	useTree(treeOf(R"(
  <Enumeration Name="Sel">
    <EnumEntry Name="S0"><Value>0</Value></EnumEntry><EnumEntry Name="S1"><Value>1</Value></EnumEntry>
    <EnumEntry Name="S2"><Value>2</Value></EnumEntry><EnumEntry Name="S3"><Value>3</Value></EnumEntry>
  </Enumeration>
  <Integer Name="Table"><Max>100</Max><pIndex>Sel</pIndex>
    <ValueIndexed Index="0">10</ValueIndexed><ValueIndexed Index="1">20</ValueIndexed>
    <pValueIndexed Index="2">Other</pValueIndexed><ValueDefault>99</ValueDefault></Integer>
  <Integer Name="Other"><Value>30</Value><Max>50</Max></Integer>
  <Float Name="Gain"><pIndex>Sel</pIndex><ValueIndexed Index="1">1.5</ValueIndexed>
    <pValueDefault>Other</pValueDefault></Float>
  <Integer Name="Sparse"><pIndex>Sel</pIndex><ValueIndexed Index="0">1</ValueIndexed></Integer>)"));
	ZTGTLDev d = openDevice(h1);
	const std::string RANGE = "?" + std::to_string(ZTGTL_ERR_RANGE);
	struct {
		const char *selector, *node, *write; // write nullptr: a read only
		ZTGTLUtilStatus status;              // of the write
		const char *reads;
	} steps[] = {
	    {"S0", "Table", nullptr, ZTGTL_SUCCESS, "10"},
	    {"S0", "Gain", nullptr, ZTGTL_SUCCESS, "30"},
	    {"S0", "Sparse", nullptr, ZTGTL_SUCCESS, "1"},
	    {"S1", "Table", nullptr, ZTGTL_SUCCESS, "20"},
	    {"S1", "Gain", nullptr, ZTGTL_SUCCESS, "1.5"},
	    {"S1", "Sparse", nullptr, ZTGTL_SUCCESS, RANGE.c_str()},
	    {"S1", "Sparse", "1", ZTGTL_ERR_RANGE, RANGE.c_str()},
	    {"S2", "Table", nullptr, ZTGTL_SUCCESS, "30"},
	    {"S3", "Table", nullptr, ZTGTL_SUCCESS, "99"},
	    // A constant row keeps what is written; the other rows stay.
	    {"S1", "Table", "21", ZTGTL_SUCCESS, "21"},
	    {"S0", "Table", nullptr, ZTGTL_SUCCESS, "10"},
	    {"S1", "Gain", "2.5", ZTGTL_SUCCESS, "2.5"},
	    {"S3", "Table", "98", ZTGTL_SUCCESS, "98"},
	    {"S3", "Table", "101", ZTGTL_ERR_RANGE, "98"},
	    // A pointer row writes its node, within that node's bounds.
	    {"S2", "Table", "40", ZTGTL_SUCCESS, "40"},
	    {"S2", "Other", nullptr, ZTGTL_SUCCESS, "40"},
	    {"S2", "Table", "60", ZTGTL_ERR_RANGE, "40"},
	    {"S0", "Gain", "45", ZTGTL_SUCCESS, "45"},
	    {"S0", "Gain", "45.5", ZTGTL_ERR_RANGE, "45"},
	    {"S2", "Table", nullptr, ZTGTL_SUCCESS, "45"},
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(std::string(s.selector) + " " + s.node + " " + (s.write ? s.write : "-"));
		ASSERT_EQ(writeText(openNode(d, "Sel"), ZTGTL_NODE_VALUE_STR, s.selector),
		          ZTGTL_SUCCESS);
		ZTGTLNode n = openNode(d, s.node);
		if (s.write) {
			EXPECT_EQ(writeText(n, ZTGTL_NODE_VALUE_STR, s.write), s.status);
		}
		EXPECT_EQ(readText(n, ZTGTL_NODE_VALUE_STR), s.reads);
	}
}

// A Register's address is its Address elements, its pAddress values and its pIndex products,
// read when it is asked; a term that cannot be read refuses the address, never a number.
TEST_F(cGtlTest, ARegistersAddressSumsItsPointers)
{
	useTree(treeOf(R"(
  <Integer Name="Sel"><Value>3</Value></Integer>
  <Integer Name="Base"><Value>0x40</Value></Integer>
  <Integer Name="Step"><Value>0x100</Value></Integer>
  <Integer Name="Far"><Value>0xFFFFFFFF</Value></Integer>
  <Integer Name="Hidden"><pValue>HiddenReg</pValue></Integer>
  <IntReg Name="HiddenReg"><Address>0</Address><Length>4</Length></IntReg>
  <IntSwissKnife Name="K"><Formula>1</Formula></IntSwissKnife>
  <Register Name="Plain"><Address>0x1000</Address><Length>4</Length></Register>
  <Register Name="Summed"><Address>0x1000</Address><Address>0x10</Address>
    <pAddress>Base</pAddress><pIndex>Sel</pIndex><pIndex Offset="0x20">Sel</pIndex>
    <pIndex pOffset="Step">Sel</pIndex>
    <Length>4</Length></Register>
  <Register Name="OutOfSpace"><Address>0x10</Address><pAddress>Far</pAddress>
    <Length>4</Length></Register>
  <Register Name="OnCamera"><Address>0x10</Address><pIndex>Hidden</pIndex>
    <Length>4</Length></Register>
  <Register Name="ByFormula"><Address>0x10</Address><pAddress>K</pAddress>
    <Length>4</Length></Register>)"));
	ZTGTLDev d = openDevice(h1);
	struct {
		const char *sel, *node;
		ZTGTLUtilStatus status;
		int64_t address;
	} rows[] = {
	    {"3", "Plain", ZTGTL_SUCCESS, 0x1000},
	    {"3", "Summed", ZTGTL_SUCCESS, 0x1000 + 0x10 + 0x40 + 3 * 4 + 3 * 0x20 + 3 * 0x100},
	    {"1", "Summed", ZTGTL_SUCCESS, 0x1000 + 0x10 + 0x40 + 4 + 0x20 + 0x100},
	    {"1", "OutOfSpace", ZTGTL_ERR_RANGE, 0},
	    {"1", "OnCamera", ZTGTL_ERR_CAMERA, 0},
	    {"1", "ByFormula", ZTGTL_ERR_NOT_FOUND, 0},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.node) + " at " + r.sel);
		ASSERT_EQ(writeText(openNode(d, "Sel"), ZTGTL_NODE_VALUE_STR, r.sel),
		          ZTGTL_SUCCESS);
		int64_t address = 0;
		EXPECT_EQ(read(openNode(d, r.node), ZTGTL_NODE_ADDRESS, address), r.status);
		EXPECT_EQ(address, r.address);
	}
}
