// The log client against the machine-wide pipe in /tmp: the C entries and the library's push.
#include "ZTLogClientApi.h"
#include "ZTLogIOSourceApi.h"
#include "logio/PipeHelpers.h"
#include "logio/ZTLogIOSourceClass.h"
#include "logio/ZTLogIOSyncClass.h"
#include "support/LogCapture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Runs the client's C entries against the one pipe in /tmp that the whole machine shares. The
// fixture first becomes the server itself, so a test goes on only where no other server holds the
// pipe; the tests then stop that server, fill its pipe or put a capture in its place. Blocking
// applies to all sources at once, so it is lifted both before and after each test.
const std::string kPipe = "/tmp/Zentrel_ZTLogIO_MessagePipe";

// Owns /tmp's pipe for one test; skips the test where another log server holds it.
class LocalServer : public testing::Test
{
protected:
	void SetUp() override
	{
		ZTLogIOSourceClass::BlockAllSources(false);
		reader = std::make_unique<ZTLogIOSyncClass>();
		if (!reader->isGood())
			GTEST_SKIP() << "another log server holds /tmp";
	}
	void TearDown() override
	{
		// Runs after a failed assertion too, so a test that ends while sources are blocked does
		// not block the next one.
		ZTLogIOSourceClass::BlockAllSources(false);
		reader.reset();
	}
	// Leaves /tmp without a server, as this machine normally is.
	void stopServer() { reader.reset(); }

	std::unique_ptr<ZTLogIOSyncClass> reader;
};

TEST_F(LocalServer, PushWithoutAServerIsDroppedQuietly)
{
	stopServer();
	ASSERT_FALSE(std::filesystem::exists(kPipe));
	EXPECT_EQ(ZTLogClientMessagePush(1, 1, "LDB Message", "x"), -12003);

	// A FIFO that nobody reads is no server either.
	ASSERT_EQ(mkfifo(kPipe.c_str(), 0600), 0);
	EXPECT_EQ(ZTLogClientMessagePush(1, 1, "LDB Message", "x"), -12003);
	_ZTLogIOSource *src = nullptr;
	ASSERT_EQ(ZTLogIOAcquireSource(&src), 0);
	EXPECT_EQ(ZTLogIOConnect(src, 0), -12003);
	EXPECT_EQ(ZTLogIOReleaseSource(src), 0);
	// The test made this FIFO itself, so it must remove it; a leftover would break the check above
	// that no pipe exists.
	unlink(kPipe.c_str());
}

TEST_F(LocalServer, ConnectAnswersEachStateWithItsCode)
{
	_ZTLogIOSource *src = nullptr;
	ASSERT_EQ(ZTLogIOAcquireSource(&src), 0);
	EXPECT_EQ(ZTLogIOConnect(src, 0), 0);
	EXPECT_EQ(ZTLogIOConnect(src, 0), -12001);
	EXPECT_EQ(ZTLogIODisconnect(src), 0);
	EXPECT_EQ(ZTLogIODisconnect(src), -12002);

	bool old = true;
	EXPECT_EQ(ZTLogIOBlockAllSources(true, &old), 0);
	EXPECT_FALSE(old);
	EXPECT_EQ(ZTLogIOConnect(src, 0), -12000);
	// A blocked push has a code of its own, unlike the -12000 that connecting gives.
	EXPECT_EQ(ZTLogClientMessagePush(1, 1, "LDB Message", "x"), -13001);
	EXPECT_EQ(ZTLogIOBlockAllSources(false, &old), 0);
	EXPECT_TRUE(old);

	// The filler must stay open over the connect to keep the pipe full. A server exists here, so
	// the answer differs from the -12003 for no server.
	int filler = fillPipe(kPipe);
	ASSERT_GE(filler, 0);
	EXPECT_EQ(ZTLogIOConnect(src, 0), -10004);
	close(filler);
	EXPECT_EQ(ZTLogIOReleaseSource(src), 0);
}

TEST_F(LocalServer, LibraryPushReachesTheCapture)
{
	// The capture needs the same pipe, so the fixture's reader has to let go of it first.
	stopServer();
	PipeLogCapture capture;
	ASSERT_TRUE(capture.ready());
	EXPECT_EQ(ZTLogClientMessagePush(8, 2, "ELDB Error", "cZTVFG::VFGopen(ERR:): no device"), 0);
	std::vector<CapturedLog> logs = capture.take();
	ASSERT_EQ(logs.size(), 1u);
	EXPECT_EQ(logs[0].type, 8u);
	EXPECT_EQ(logs[0].source, 2u);
	EXPECT_EQ(logs[0].title, "ELDB Error");
	EXPECT_EQ(logs[0].text, "cZTVFG::VFGopen(ERR:): no device");
	EXPECT_EQ(logs[0].application, std::filesystem::read_symlink("/proc/self/exe").string());
}

} // namespace
