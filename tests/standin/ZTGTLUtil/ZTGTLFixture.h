// Fixture of the GenTL utility library's tests: simulated boards behind live board objects and
// a tree file, the library's controls reset around each test.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZTGTLUtil.h"
#include "ZTGTLUtilTest.h"
#include "board/core/ZTciLibBaseTools.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

// A board object on a simulated node, whose guard words a test can break.
class cGtlBoard : public cZTVFGtool
{
public:
	using cZTVFGtool::cZTVFGtool;
	void BreakGuard() { mTailGuard ^= 1; }
	void MendGuard() { mTailGuard ^= 1; }
};

class cGtlTest : public cZTsimTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Writes `xml` as the tree file and names it.
	void useTree(const std::string &xml);
	// A tree file of `nodes` (node elements) inside the root element.
	static std::string treeOf(const std::string &nodes);

	// Opens a device (closed at the end of the test); fails the test when it does not open.
	ZTGTLDev openDevice(tCIp board);
	ZTGTLNode openNode(ZTGTLDev device, const char *name);

	// Fixed-size reads: the status and the value read.
	template <typename T> ZTGTLUtilStatus read(ZTGTLNode node, uint32_t field, T &value)
	{
		ZTGTLUtilU64 size = sizeof value;
		return ZTGTLNodeRead(node, field, &value, &size);
	}
	template <typename T> ZTGTLUtilStatus write(ZTGTLNode node, uint32_t field, T value)
	{
		return ZTGTLNodeWrite(node, field, &value, sizeof value);
	}
	// Two-step read of a variable-size field: the bytes, or "?<status>" on failure.
	static std::string readBlock(ZTGTLNode node, uint32_t field);
	// The same for a text: up to its NUL.
	static std::string readText(ZTGTLNode node, uint32_t field);
	static ZTGTLUtilStatus writeText(ZTGTLNode node, uint32_t field, const std::string &text);

	static std::vector<tZTGTestCall> trace();
	static std::string fixturePath();

	std::unique_ptr<cGtlBoard> board0, board0b, board1;
	tCIp h0 = nullptr, h0b = nullptr, h1 = nullptr; // board 0 twice, board 1
	ZTGTLDev dev = nullptr;                         // a device on board 0, fixture tree

private:
	TempDir mDir;
	std::vector<ZTGTLDev> mOpened;
};
