// The camera fixture of the CoaXPress channel and access tests.
#include "ZTcxpCameraFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ZTci.h"

// Gives each test a board opened against a simulated camera, with clean packet and message logs,
// plus helpers to rewire, disturb and observe that camera. SetUp attaches the camera before it
// opens the board, and clears the logs last so that the traffic of the bring-up is not counted.
void cZTcxpCameraTest::SetUp()
{
	cZTcxpTest::SetUp();
	ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	attachCamera({0});
	board_ = open(kNode);
	ASSERT_NE(board_, nullptr);
	handle_ = board_->GetCIP();
	// The master link is found once, as the bring-up would, before the test's own traffic.
	ASSERT_EQ(board_->CXPgetMasterLink(kCiCXPuseMasterLink), 0u);
	ASSERT_EQ(ZTSimCXPPacketLogClear(kNode), 0);
	pushes_.clear();
}

void cZTcxpCameraTest::TearDown()
{
	for (const std::string &f : files_)
		std::remove(f.c_str());
	cZTcxpTest::TearDown();
}

cZTtestCXP *cZTcxpCameraTest::openSecond(const char *retry, unsigned flags)
{
	if (retry)
		setenv("ZENTREL_CXP_RETRY", retry, 1);
	// The retry variable is set just for this open and removed afterwards, even if the open
	// failed.
	cZTtestCXP *b = open(kHollisSlaveNode, flags);
	unsetenv("ZENTREL_CXP_RETRY");
	// VFG 1 has no master of its own (the camera's one connection is on link 0): its
	// accesses name their link.
	if (b)
		b->nakedIO = 1;
	return b;
}

std::vector<tZTsimCXPPacket> cZTcxpCameraTest::packets() const
{
	std::vector<tZTsimCXPPacket> out;
	const int n = ZTSimCXPPacketCount(kNode);
	for (int k = 0; k < n; ++k) {
		tZTsimCXPPacket p{};
		if (ZTSimCXPPacketEntry(kNode, unsigned(k), &p) == 0)
			out.push_back(p);
	}
	return out;
}

std::vector<tPushed> cZTcxpCameraTest::pushedFrom(const std::string &prefix) const
{
	// rfind from position 0 can match at the very start alone.
	std::vector<tPushed> out;
	for (const tPushed &p : pushes_)
		if (p.text.rfind(prefix, 0) == 0)
			out.push_back(p);
	return out;
}

void cZTcxpCameraTest::useVersion2(bool on, unsigned link)
{
	// The major version is in the upper half. Board and camera are changed together so that they
	// agree; the board's link blocks are 32 registers apart, so link 1 uses register 151.
	const uint32_t version = on ? 0x20000u : 0x10001u;
	ASSERT_EQ(ZTSimRegisterPoke(kNode, 119 + 32 * link, version), 0);
	ASSERT_EQ(ZTSimCXPPokeRegister(kNode, link, 0x4048, version), 0);
}

void cZTcxpCameraTest::fault(const char *name, uint32_t value, uint32_t value2, int count)
{
	ASSERT_EQ(ZTSimCXPInjectFault(kNode, 0, name, value, value2, count), 0) << name;
}

double cZTcxpCameraTest::now()
{
	return cZTVFG::GetTOD();
}

void cZTcxpCameraTest::attachCamera(std::vector<int> wiring, const std::string &description)
{
	// Unnamed links become -1: {0} turns into {0, -1, -1, -1}.
	wiring.resize(4, -1);
	for (unsigned link = 0; link < 4; ++link)
		ZTSimCXPDetachCamera(kNode, link);
	const std::string path = description.empty() ? "" : writeFile("camera.txt", description);
	ASSERT_EQ(ZTSimCXPAttachCamera(kNode, path.empty() ? nullptr : path.c_str(), wiring.data()),
	          0);
}

std::string cZTcxpCameraTest::writeFile(const std::string &name, const std::string &bytes)
{
	const std::string path = "/tmp" + shmName_ + "-" + name;
	// The unnamed stream closes at the end of this statement, so the file is complete before the
	// simulator opens it.
	std::ofstream(path, std::ios::binary) << bytes;
	files_.push_back(path);
	return path;
}
