// Fixture of the GenTL utility library's tests.
#include "ZTGTLFixture.h"

#include <cstdlib>
#include <fstream>

#ifndef ZTGTL_FIXTURE_DIR
#error "ZTGTL_FIXTURE_DIR names the folder of the tree fixtures"
#endif

// Sets up the tests that take their node tree from a file instead of a camera. The file is named
// in the environment before the first device is opened. Two board objects are opened on board 0
// and one on board 1, so a test can compare two handles of one board with a handle of another. The
// handles h0, h0b and h1 belong to those board objects and end with them.
void cGtlTest::SetUp()
{
	cZTsimTest::SetUp();
	ASSERT_EQ(ZTGTestReset(), 0);
	setenv(ZTGTL_TREE_FILE_ENV, fixturePath().c_str(), 1);
	board0 = std::make_unique<cGtlBoard>(0, 1);
	board0b = std::make_unique<cGtlBoard>(0, 1);
	board1 = std::make_unique<cGtlBoard>(1, 1);
	for (auto *b : {board0.get(), board0b.get(), board1.get()})
		ASSERT_EQ(b->VFGcirc(), kCIEnoErr);
	h0 = board0->GetCIP();
	h0b = board0b->GetCIP();
	h1 = board1->GetCIP();
	dev = openDevice(h0);
}

// Devices are closed first because they were opened on the board handles released below.
void cGtlTest::TearDown()
{
	for (ZTGTLDev d : mOpened)
		ZTGTLDevClose(d);
	ZTGTestReset();
	unsetenv(ZTGTL_TREE_FILE_ENV);
	board0.reset();
	board0b.reset();
	board1.reset();
	cZTsimTest::TearDown();
}

// Writes over the same file on each call. The device in dev was opened by SetUp, before this tree
// was named.
void cGtlTest::useTree(const std::string &xml)
{
	const std::string path = mDir.file("tree.xml");
	std::ofstream(path, std::ios::trunc) << xml;
	setenv(ZTGTL_TREE_FILE_ENV, path.c_str(), 1);
}

std::string cGtlTest::treeOf(const std::string &nodes)
{
	return "<?xml version=\"1.0\"?>\n<RegisterDescription>\n" + nodes +
	       "\n</RegisterDescription>\n";
}

ZTGTLDev cGtlTest::openDevice(tCIp board)
{
	ZTGTLDev device = nullptr;
	EXPECT_EQ(ZTGTLDevOpen(board, &device), ZTGTL_SUCCESS);
	if (device)
		mOpened.push_back(device);
	return device;
}

ZTGTLNode cGtlTest::openNode(ZTGTLDev device, const char *name)
{
	ZTGTLNode node = nullptr;
	EXPECT_EQ(ZTGTLNodeOpen(device, name, &node), ZTGTL_SUCCESS) << name;
	return node;
}

// Reads in two steps, first the size and then the bytes, and keeps zero bytes in the result. The
// second call may report a smaller size, so the buffer is cut to it. An error comes back as "?"
// and the status number.
std::string cGtlTest::readBlock(ZTGTLNode node, uint32_t field)
{
	ZTGTLUtilU64 size = 0;
	if (ZTGTLUtilStatus rc = ZTGTLNodeRead(node, field, nullptr, &size))
		return "?" + std::to_string(rc);
	std::string bytes(size, '\0');
	if (ZTGTLUtilStatus rc = ZTGTLNodeRead(node, field, bytes.data(), &size))
		return "?" + std::to_string(rc);
	bytes.resize(size);
	return bytes;
}

// Drops the first zero byte and what follows: a block of 'a', 'b' and zero gives "ab". An error
// text passes through unchanged.
std::string cGtlTest::readText(ZTGTLNode node, uint32_t field)
{
	std::string bytes = readBlock(node, field);
	return bytes.substr(0, bytes.find('\0'));
}

ZTGTLUtilStatus cGtlTest::writeText(ZTGTLNode node, uint32_t field, const std::string &text)
{
	return ZTGTLNodeWrite(node, field, text.data(), text.size());
}

std::vector<tZTGTestCall> cGtlTest::trace()
{
	std::vector<tZTGTestCall> calls(static_cast<size_t>(ZTGTestTraceCount()));
	for (unsigned i = 0; i < calls.size(); ++i)
		ZTGTestTraceEntry(i, &calls[i]);
	return calls;
}

std::string cGtlTest::fixturePath()
{
	return ZTGTL_FIXTURE_DIR "/camera.xml";
}
