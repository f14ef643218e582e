// Every family of exported C entries under a failed allocation: for each allocation a sequence
// of calls makes, one run in which just that allocation throws std::bad_alloc. No exception
// may leave an entry (a C caller cannot catch it: the process would end), and a clean run after
// all of them must still succeed, so a refused call leaves nothing half done behind.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "PRD.h"
#include "ZTLogClientApi.h"
#include "ZTLogIOMessageApi.h"
#include "ZTLogIOSourceApi.h"
#include "ZTML_C_Interface.h"
#include "ZTci.h"
#include "ZTciDefault.h"
#include "ZTciIface.h"
#include "ZTciTools.h"
#include "ZTfailingNew.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZThandleRegistry.h"
#include "support/ZTsimFixture.h"
#include "support/ZTgen1InstallDir.h"

namespace
{

// A run of calls; true when every call succeeded.
using tRun = std::function<bool()>;

// Runs `run` once for each allocation it makes, that allocation failing (every one of the
// first 128, then every few more); then once more without a failure, which must succeed.
void underEveryFailure(const char *family, const tRun &run)
{
	SCOPED_TRACE(family);
	const unsigned live = cZThandleRegistry::LiveCount();
	long n = 0;
	for (; n < 100000; n += n < 128 ? 1 : n / 16) {
		ZTfailAllocationAfter(n);
		bool escaped = false;
		try {
			run();
		} catch (...) {
			escaped = true;
		}
		const bool failed = ZTallocationFailed();
		ZTfailAllocationAfter(-1);
		EXPECT_FALSE(escaped) << "an exception left an entry; allocation " << n << " failed";
		EXPECT_EQ(ZTSimOpenDescriptorCount(), 0)
		    << "a descriptor was left open; allocation " << n << " failed";
		// A board object whose constructor failed must not leave its handle cell live.
		EXPECT_EQ(cZThandleRegistry::LiveCount(), live)
		    << "a handle cell was left live; allocation " << n << " failed";
		if (!failed)
			break; // the run made fewer allocations: each has failed once
	}
	EXPECT_GT(n, 0) << "the run allocated nothing";
	EXPECT_TRUE(run()) << "a clean run after the failures";
}

// Closes a handle that a failed run left open, with allocations working again.
struct tBoard {
	tCIp h = nullptr;
	~tBoard()
	{
		const long countdown = ZTpauseAllocationFailure();
		if (h && CiVerifyCIP(h) == kCIEnoErr)
			CiVFGclose(h);
		ZTresumeAllocationFailure(countdown);
	}
};

// The simulator stands for the kernel driver, which never throws: its own allocations never
// fail, only the library's. Each call through the device seam is shielded.
struct tShielded {
	long countdown = ZTpauseAllocationFailure();
	~tShielded() { ZTresumeAllocationFailure(countdown); }
};
const tZTdeviceSeam *sDriver = nullptr;
const tZTdeviceSeam kShieldedDriver = {
    [](const char *path, int flags) { return tShielded(), sDriver->open(path, flags); },
    [](int fd) { return tShielded(), sDriver->close(fd); },
    [](int fd, unsigned long code, void *record) {
	    return tShielded(), sDriver->ioctl(fd, code, record);
    },
    [](void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
	    return tShielded(), sDriver->mmap(addr, length, prot, flags, fd, offset);
    },
    [](void *addr, size_t length) { return tShielded(), sDriver->munmap(addr, length); },
    [](struct pollfd *fds, nfds_t count, int timeoutMs) {
	    return tShielded(), sDriver->poll(fds, count, timeoutMs);
    },
};

class EntryBoundary : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		sDriver = &ZTdevice();
		ZTinstallDeviceSeam(&kShieldedDriver);
		// The library's log lines go nowhere, whoever reads the log pipe meanwhile: the same
		// allocations in every run.
		ZTLogIOBlockAllSources(true, &wereBlocked_);
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
		for (unsigned node : {0u, 6u, 8u})
			ASSERT_EQ(ZTSimSetFramePeriod(node, 0), 0);
		const int wiring[4] = {0, -1, -1, -1};
		ASSERT_EQ(ZTSimCXPAttachCamera(6, nullptr, wiring), 0);
	}
	void TearDown() override
	{
		ZTinstallDeviceSeam(sDriver);
		ZTLogIOBlockAllSources(wereBlocked_, nullptr);
		ZTSimUseVirtualTime(0);
		cZTsimTest::TearDown();
	}
	static std::string fixture(const char *name)
	{
		std::string path = ZT_INSTALL_FIXTURES;
		path += '/';
		return path += name;
	}

	// The first generation's sample files, searched first for as long as the test runs.
	ZTgen1InstallDir dir_{ZT_INSTALL_FIXTURES};

private:
	bool wereBlocked_ = false;
};

TEST_F(EntryBoundary, SystemEntriesLetNoExceptionOut)
{
	underEveryFailure("system", [] {
		tCIU32 count = 0, type = 0, sw = 0, index = 0, hi = 0, lo = 0, numa = 0;
		char bus[128] = {}, name[128] = {};
		tCIvfgStateEntry live[64] = {};
		bool ok = CiSysVFGenum(&count) == kCIEnoErr;
		ok &= CiSysVFGinfo2(0, &type, &sw, &index, bus, &hi, &lo, name, &numa) == kCIEnoErr;
		// Its answer depends on the cameras (none on the CoaXPress boards here).
		CiSysFindLiveVFGs(int(sizeof live), live);
		ok &= CiErrStr(kCIEmemoryErr) != nullptr;
		ok &= CiGetZTdefault(0) != nullptr;
		return ok;
	});
}

// Out of memory inside the board object's own constructor, where its handle cell is already
// taken: each diagnostic an open pushes fails in turn. The open answers the memory code and
// leaves no live cell and no descriptor behind.
long sPushesLeft = -1;
int pushThatRunsOut(unsigned, unsigned, const char *, const char *)
{
	if (sPushesLeft >= 0 && sPushesLeft-- == 0)
		throw std::bad_alloc();
	return 0;
}

TEST_F(EntryBoundary, AConstructorOutOfMemoryLeavesNoLiveHandle)
{
	const unsigned live = cZThandleRegistry::LiveCount();
	ZTsetLogPush(pushThatRunsOut);
	for (long n = 0; n < 64; ++n) {
		SCOPED_TRACE(n);
		sPushesLeft = n;
		tBoard board;
		const tCIerrorCode rc = CiVFGopen(8, 1, &board.h);
		const bool ranOut = sPushesLeft < 0;
		sPushesLeft = -1;
		if (!ranOut) {
			EXPECT_EQ(rc, kCIEnoErr);
			break; // the open pushed fewer diagnostics: each has failed once
		}
		EXPECT_EQ(rc, kCIEmemoryErr);
		EXPECT_EQ(cZThandleRegistry::LiveCount(), live);
		EXPECT_EQ(ZTSimOpenDescriptorCount(), 0);
	}
	ZTsetLogPush(nullptr);
}

// A board's whole life on the Orvik, the first generation and a CoaXPress board: open, bring-up,
// inquiry, buffers, an acquisition started and stopped, close.
TEST_F(EntryBoundary, BoardEntriesLetNoExceptionOut)
{
	const struct {
		const char *family;
		unsigned node;
		const char *cameraFile; // nullptr: CiVFGinitialize
	} boards[] = {{"Orvik", 8, "orvikCL.ztml"}, {"Pilar", 0, nullptr}, {"Hollis", 6, "cxpSingle.ztml"}};
	for (const auto &b : boards) {
		std::string file = b.cameraFile ? fixture(b.cameraFile) : "";
		underEveryFailure(b.family, [&] {
			tBoard board;
			if (CiVFGopen(b.node, 1, &board.h) != kCIEnoErr)
				return false;
			bool ok = (b.cameraFile ? CiVFGapplyCameraFile(board.h, file.data())
			                        : CiVFGinitialize(board.h, nullptr)) == kCIEnoErr;
			tCItypedData *lists[7] = {}; // the board's own
			ok &= CiVFGinquire(board.h, &lists[0], &lists[1], &lists[2], &lists[3],
			                   &lists[4], &lists[5], &lists[6]) == kCIEnoErr;
			ok &= CiDrvrBuffConfigure(board.h, 4, 0, 0, 0, 0) == kCIEnoErr;
			tCIU32 count = 0;
			tCIU8 **frames = nullptr;
			ok &= CiMapFrameBuffers(board.h, 0, &count, &frames) == kCIEnoErr;
			ok &= CiAqStart(board.h, 0) == kCIEnoErr;
			ok &= CiAqAbort(board.h) == kCIEnoErr;
			ok &= CiUnmapFrameBuffers(board.h) == kCIEnoErr;
			ok &= CiVFGclose(board.h) == kCIEnoErr;
			return ok;
		});
	}
}

TEST_F(EntryBoundary, ToolEntriesLetNoExceptionOut)
{
	const std::string copy = dir_.file("copy.tdp");
	std::string camera = fixture("orvikCL.ztml"), config = fixture("cfgOrvCL.4.0");
	underEveryFailure("tools", [&] {
		tCItypedData *list = nullptr;
		bool ok = CiParseCamFile(camera.data(), 1, &list) == kCIEnoErr;
		ok &= CiTDPtoFile(list, copy.c_str()) == kCIEnoErr;
		CiFreeTDP(list);
		list = CiFileToTDP(copy.c_str());
		ok &= list != nullptr;
		tCIU32 value = 7;
		char key[] = "extra";
		ok &= CiAddTDP(&list, kCItdpU32, 0, key, &value) == kCIEnoErr;
		CiFreeTDP(list);
		list = nullptr;
		ok &= CiParseCfgFile(config.data(), &list) == kCIEnoErr;
		CiFreeTDP(list);
		list = nullptr;
		ok &= CiGetZTMLmodes(camera.data(), &list) == kCIEnoErr;
		CiFreeTDP(list);
		char name[] = "orvikCL.ztml", foundName[512] = {}, foundPath[512] = {};
		ok &= CiFindFileFromEnvCI(name, foundName, foundPath) == kCIEnoErr;
		return ok;
	});
}

TEST_F(EntryBoundary, PixelRouterEntriesLetNoExceptionOut)
{
	underEveryFailure("pixel router", [] {
		tBoard board;
		if (CiVFGopen(8, 1, &board.h) != kCIEnoErr)
			return false;
		ZTS32 start[8] = {}, step[8] = {};
		void *routes = nullptr;
		bool ok = PixelRouterCreate(640, 1, 2, 0, start, step, 0, &routes) == 0;
		ok &= routes && PixelRouterToBoard(board.h, routes, 0, 2) == 0;
		PixelRouterDelete(routes);
		ok &= CiVFGclose(board.h) == kCIEnoErr;
		return ok;
	});
}

TEST_F(EntryBoundary, CameraFileEntriesLetNoExceptionOut)
{
	underEveryFailure("camera file", [] {
		ZTMLCam cam = nullptr;
		ZTMLProp root = nullptr, width = nullptr;
		ZTMLIter it = nullptr;
		bool ok = ZTMLCamInitData(&cam, "<root><camera><w>640</w><h>480</h></camera></root>") ==
		          ZTMLErr_NoError;
		ok &= ZTMLCamRootPropInit(cam, &root) == ZTMLErr_NoError;
		ok &= ZTMLPropInit(&width) == ZTMLErr_NoError;
		ok &= ZTMLIterInit(&it) == ZTMLErr_NoError;
		ok &= ZTMLPropDescendent(root, width, "camera/w") == ZTMLErr_NoError;
		ZTMLInt32 value = 0;
		ok &= ZTMLPropGetInt32(width, &value) == ZTMLErr_NoError && value == 640;
		ok &= ZTMLPropSetStr(width, "1280") == ZTMLErr_NoError;
		ok &= ZTMLPropIter(root, it) == ZTMLErr_NoError;
		char text[256];
		ZTMLSizeT size = sizeof text;
		ok &= ZTMLCamWriteData(cam, text, &size) == ZTMLErr_NoError;
		for (ZTMLH h : {ZTMLH(it), ZTMLH(width), ZTMLH(root), ZTMLH(cam)})
			if (h)
				ok &= ZTMLHFree(h) == ZTMLErr_NoError;
		return ok;
	});
}

TEST_F(EntryBoundary, LogEntriesLetNoExceptionOut)
{
	ZTLogIOBlockAllSources(false, nullptr);
	underEveryFailure("log client", [] {
		_ZTLogIOMessage *msg = nullptr;
		_ZTLogIOSource *src = nullptr;
		bool ok = ZTLogIOMakeMessage(&msg) == kZTLogIOSuccess;
		ok &= ZTLogIOSetMsgTitle(msg, "a title") == kZTLogIOSuccess;
		ok &= ZTLogIOSetMsgText(msg, "a text long enough to be allocated on the heap") ==
		      kZTLogIOSuccess;
		char text[128];
		size_t size = sizeof text;
		ok &= ZTLogIOGetMsgText(msg, text, &size) == kZTLogIOSuccess;
		ok &= ZTLogIOAcquireSource(&src) == kZTLogIOSuccess;
		ok &= ZTLogIOPushMessage(src, msg) == kZTLogIOErrNotConnected;
		ok &= ZTLogIOReleaseSource(src) == kZTLogIOSuccess;
		ok &= ZTLogIOFreeMessage(msg) == kZTLogIOSuccess;
		// Without a server the message is dropped; either way nothing is thrown.
		const int32_t pushed = ZTLogClientMessagePush(1, 1, "a title", "a text");
		ok &= pushed == kZTLogIOSuccess || pushed == kZTLogIOErrNoServer;
		return ok;
	});
}

} // namespace
