// Devices and nodes: life cycle, handle checks, per-board values, where the tree comes from.
#include "ZTGTLFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/ZTboundedFile.h"
#include "support/ZTboundedRun.h"

namespace
{

const char *const kNodeNames[] = {
    "Root",
    "ImageFormat",
    "Width",
    "SensorWidth",
    "PixelFormat",
    "PixelFormat_Mono8",
    "PixelFormat_Mono10",
    "PixelFormat_Mono12",
    "ReverseX",
    "LUTData",
    "Acquisition",
    "AcquisitionStart",
    "AcquisitionStop",
    "ExposureTime",
    "TLParamsLocked",
    "DeviceVendorName",
    "DeviceUserID",
    "GainRaw",
    "SecretKey",
};

int64_t width(ZTGTLNode node)
{
	int64_t v = -1;
	ZTGTLUtilU64 size = 8;
	EXPECT_EQ(ZTGTLNodeRead(node, ZTGTL_NODE_VALUE, &v, &size), ZTGTL_SUCCESS);
	return v;
}

} // namespace

TEST_F(cGtlTest, NodeNamesFollowTheFileInOrder)
{
	ZTGTLUtilU64 count = 0;
	ASSERT_EQ(ZTGTLDevNodeEnum(dev, &count), ZTGTL_SUCCESS);
	ASSERT_EQ(count, std::size(kNodeNames));
	for (ZTGTLUtilU64 i = 0; i < count; ++i) {
		ZTGTLUtilU64 size = 0;
		ASSERT_EQ(ZTGTLDevNodeName(dev, i, nullptr, &size), ZTGTL_SUCCESS);
		EXPECT_EQ(size, strlen(kNodeNames[i]) + 1);
		std::string name(size, 'x');
		// One byte short: refused with the size it needs, the buffer untouched.
		ZTGTLUtilU64 shortSize = size - 1;
		EXPECT_EQ(ZTGTLDevNodeName(dev, i, name.data(), &shortSize), ZTGTL_ERR_TOO_SMALL);
		EXPECT_EQ(shortSize, size);
		EXPECT_EQ(name, std::string(size, 'x'));
		ASSERT_EQ(ZTGTLDevNodeName(dev, i, name.data(), &size), ZTGTL_SUCCESS);
		EXPECT_STREQ(name.c_str(), kNodeNames[i]);
		EXPECT_EQ(ZTGTLDevNodeExists(dev, kNodeNames[i]), 1);
	}
	ZTGTLUtilU64 size = 64;
	char name[64];
	EXPECT_EQ(ZTGTLDevNodeName(dev, count, name, &size), ZTGTL_ERR_NOT_FOUND);
	EXPECT_EQ(ZTGTLDevNodeName(dev, 0, name, nullptr), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(ZTGTLDevNodeExists(dev, "Height"), 0);
	EXPECT_EQ(ZTGTLDevNodeExists(dev, "width"), 0); // names are case-sensitive
	EXPECT_EQ(ZTGTLDevNodeExists(dev, nullptr), 0);
}

TEST_F(cGtlTest, EmptyTreeHasNoNodes)
{
	useTree(treeOf(""));
	ZTGTLDev empty = openDevice(h1);
	ZTGTLUtilU64 count = 99;
	EXPECT_EQ(ZTGTLDevNodeEnum(empty, &count), ZTGTL_SUCCESS);
	EXPECT_EQ(count, 0u);
	ZTGTLUtilU64 size = 0;
	EXPECT_EQ(ZTGTLDevNodeName(empty, 0, nullptr, &size), ZTGTL_ERR_NOT_FOUND);
}

// Handles are checked against the library's tables: none of these may be followed.
TEST_F(cGtlTest, BadHandlesAreRefusedByEveryEntry)
{
	ZTGTLDev closed = nullptr;
	ASSERT_EQ(ZTGTLDevOpen(h0, &closed), ZTGTL_SUCCESS);
	ZTGTLNode closedNode = openNode(closed, "Width");
	ASSERT_EQ(ZTGTLDevClose(closed), ZTGTL_SUCCESS);
	ZTGTLNode live = openNode(dev, "Width");
	int local = 0;

	struct tBad {
		const char *what;
		ZTGTLDev device;
		ZTGTLNode node;
	} bad[] = {
	    {"NULL", nullptr, nullptr},
	    {"closed", closed, closedNode},
	    {"foreign", reinterpret_cast<ZTGTLDev>(&local), reinterpret_cast<ZTGTLNode>(&local)},
	    {"other kind", reinterpret_cast<ZTGTLDev>(live), reinterpret_cast<ZTGTLNode>(dev)},
	};
	for (const tBad &b : bad) {
		SCOPED_TRACE(b.what);
		ZTGTLUtilU64 n = 7, size = 8;
		ZTGTLNode node = nullptr;
		int64_t value = 1;
		EXPECT_EQ(ZTGTLDevNodeEnum(b.device, &n), ZTGTL_ERR_HANDLE);
		EXPECT_EQ(ZTGTLDevNodeName(b.device, 0, nullptr, &size), ZTGTL_ERR_HANDLE);
		EXPECT_EQ(ZTGTLDevNodeExists(b.device, "Width"), 0);
		EXPECT_EQ(ZTGTLNodeOpen(b.device, "Width", &node), ZTGTL_ERR_HANDLE);
		EXPECT_EQ(ZTGTLNodeRead(b.node, ZTGTL_NODE_VALUE, &value, &size), ZTGTL_ERR_HANDLE);
		EXPECT_EQ(ZTGTLNodeWrite(b.node, ZTGTL_NODE_VALUE, &value, 8), ZTGTL_ERR_HANDLE);
		EXPECT_EQ(ZTGTLNodeClose(b.node), ZTGTL_ERR_HANDLE);
		EXPECT_EQ(ZTGTLDevClose(b.device), ZTGTL_ERR_HANDLE);
		EXPECT_EQ(n, 7u);
		EXPECT_EQ(node, nullptr);
	}
	// Nothing of it touched the live ones.
	EXPECT_EQ(width(live), 640);
}

TEST_F(cGtlTest, NodeHandlesBelongToTheirDevice)
{
	ZTGTLNode a = openNode(dev, "Width");
	EXPECT_EQ(openNode(dev, "Width"), a); // the same node answers its handle again
	ZTGTLDev other = openDevice(h0);
	ZTGTLNode b = openNode(other, "Width");
	EXPECT_NE(b, a);

	// A closed node handle is never given out again.
	ASSERT_EQ(ZTGTLNodeClose(a), ZTGTL_SUCCESS);
	ZTGTLNode again = openNode(dev, "Width");
	EXPECT_NE(again, a);
	int64_t v = 0;
	EXPECT_EQ(read(a, ZTGTL_NODE_VALUE, v), ZTGTL_ERR_HANDLE);

	// Closing a device closes its nodes, not those of another device.
	ASSERT_EQ(ZTGTLDevClose(dev), ZTGTL_SUCCESS);
	EXPECT_EQ(read(again, ZTGTL_NODE_VALUE, v), ZTGTL_ERR_HANDLE);
	EXPECT_EQ(width(b), 640);
	dev = openDevice(h0);
	ZTGTLNode missing = nullptr;
	EXPECT_EQ(ZTGTLNodeOpen(dev, "Height", &missing), ZTGTL_ERR_NOT_FOUND);
	EXPECT_EQ(ZTGTLNodeOpen(dev, nullptr, &missing), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(ZTGTLNodeOpen(dev, "Width", nullptr), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(missing, nullptr);
}

TEST_F(cGtlTest, DevicesOfOneBoardShareItsValues)
{
	ZTGTLDev sameBoard = openDevice(h0b); // another board object of device index 0
	ZTGTLDev otherBoard = openDevice(h1);
	ASSERT_EQ(write(openNode(dev, "Width"), ZTGTL_NODE_VALUE, int64_t(1024)), ZTGTL_SUCCESS);
	EXPECT_EQ(width(openNode(sameBoard, "Width")), 1024);
	EXPECT_EQ(width(openNode(otherBoard, "Width")), 640);
}

TEST_F(cGtlTest, ValuesStayWhileTheTreeFileStays)
{
	ASSERT_EQ(write(openNode(dev, "Width"), ZTGTL_NODE_VALUE, int64_t(32)), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTLDevClose(dev), ZTGTL_SUCCESS);
	dev = openDevice(h0);
	EXPECT_EQ(width(openNode(dev, "Width")), 32);

	// The reset control forgets the values of boards without an open device.
	ASSERT_EQ(ZTGTLDevClose(dev), ZTGTL_SUCCESS);
	ASSERT_EQ(ZTGTestReset(), 0);
	dev = openDevice(h0);
	EXPECT_EQ(width(openNode(dev, "Width")), 640);

	// Another file gives a fresh tree, but only to a board's first device.
	ASSERT_EQ(write(openNode(dev, "Width"), ZTGTL_NODE_VALUE, int64_t(48)), ZTGTL_SUCCESS);
	useTree(treeOf("<Integer Name=\"Width\"><Value>7</Value></Integer>"));
	EXPECT_EQ(width(openNode(openDevice(h0b), "Width")), 48);
	EXPECT_EQ(width(openNode(openDevice(h1), "Width")), 7);
}

TEST_F(cGtlTest, DevOpenExTakesOnlyTheBoardsOwnIndex)
{
	ZTGTLDev d = nullptr;
	EXPECT_EQ(ZTGTLDevOpenEx(1, h0, 0, &d), ZTGTL_ERR_BOARD);
	EXPECT_EQ(ZTGTLDevOpenEx(0, h0, 1, &d), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(ZTGTLDevOpenEx(0, h0, 0, nullptr), ZTGTL_ERR_ARGUMENT);
	EXPECT_EQ(d, nullptr);
	ASSERT_EQ(ZTGTLDevOpenEx(1, h1, 0, &d), ZTGTL_SUCCESS);
	EXPECT_EQ(ZTGTLDevClose(d), ZTGTL_SUCCESS);
}

// The board library decides what a board handle is; its answer is in the trace.
TEST_F(cGtlTest, BoardHandlesTheBoardLibraryRefuses)
{
	tCIinterface foreign{5, nullptr};
	board1->BreakGuard();
	ZTGTLDev d = nullptr;
	struct {
		tCIp board;
		int32_t boardStatus;
	} cases[] = {{nullptr, kCIEnullArg}, {&foreign, kCIEbadToken}, {h1, kCIEbadToken}};
	for (const auto &c : cases) {
		ASSERT_EQ(ZTGTestTraceClear(), 0);
		EXPECT_EQ(ZTGTLDevOpen(c.board, &d), ZTGTL_ERR_BOARD);
		ASSERT_EQ(trace().size(), 1u);
		EXPECT_EQ(trace()[0].boardStatus, c.boardStatus);
	}
	board1->MendGuard();
	EXPECT_EQ(d, nullptr);
}

// A tree file's name given to what is no file of its kind: each open answers at once, in
// bounded memory, and says why (a FIFO once held the open for ever, /dev/zero was read whole).
TEST_F(cGtlTest, ATreeFileThatIsNoRegularFileOfItsBoundIsRefusedAtOnce)
{
	TempDir dir;
	const std::string fifo = dir.file("tree.fifo"), zero = dir.file("zero.xml"),
	                  sparse = dir.file("sparse.xml");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
	{
		const int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0); // takes no room
		close(fd);
	}
	const struct {
		std::string path, why;
	} cases[] = {
	    {fifo, "not a regular file"},
	    {zero, "not a regular file"},
	    {dir.path(), "not a regular file"},
	    {sparse, "larger than " + std::to_string(kZTcameraFileBytes) + " bytes"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		const tZTboundedRun r = ZTrunBounded(
		    [&](std::string &said) -> long {
			    ZTGTLDev d = nullptr;
			    const ZTGTLUtilStatus rc = ZTGTLDevOpen(h1, &d);
			    for (const tZTGTestCall &call : trace())
				    said += std::string(call.valueText) + "\n";
			    return rc;
		    },
		    [&] {
			    setenv(ZTGTL_TREE_FILE_ENV, c.path.c_str(), 1);
			    ZTGTestTraceClear();
		    });
		ASSERT_TRUE(r.answered) << r.ended;
		EXPECT_LT(r.cpuSeconds, kZTboundedCpuSeconds);
		EXPECT_LT(r.rssGrowthKiB, kZTboundedRssKiB);
		EXPECT_EQ(r.answer, ZTGTL_ERR_NO_TREE);
		EXPECT_NE(r.said.find("cannot read the tree file " + c.path + " (" + c.why + ")"),
		          std::string::npos)
		    << r.said;
	}
}

TEST_F(cGtlTest, WithoutATreeFileNoDeviceOpens)
{
	cZTVFGtool hollis(6, 1); // a CoaXPress board of the built-in set
	ASSERT_EQ(hollis.VFGcirc(), kCIEnoErr);
	TempDir dir;
	struct {
		const char *file; // nullptr: the variable unset
		tCIp board;
		const char *why;
	} cases[] = {
	    {nullptr, h1, "no tree file named (ZENTREL_GENTL_XML)"},
	    {nullptr, hollis.GetCIP(), "the camera's XmlManifestSize (0x0008) cannot be read"},
	    {"/nonexistent/tree.xml", h1, "cannot read the tree file /nonexistent/tree.xml"},
	    {"/tmp", h1, "cannot read the tree file /tmp"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		if (c.file)
			setenv(ZTGTL_TREE_FILE_ENV, c.file, 1);
		else
			unsetenv(ZTGTL_TREE_FILE_ENV);
		ASSERT_EQ(ZTGTestTraceClear(), 0);
		ZTGTLDev d = nullptr;
		EXPECT_EQ(ZTGTLDevOpen(c.board, &d), ZTGTL_ERR_NO_TREE);
		EXPECT_EQ(d, nullptr);
		EXPECT_THAT(trace().at(0).valueText, ::testing::StartsWith(c.why));
	}
	// A board with an open device keeps its tree without the file.
	EXPECT_NE(openDevice(h0), nullptr);
}
