// The tests' log capture, fed through a reader in a test directory.
#include "logio/PipeHelpers.h"
#include "logio/WireBytes.h"
#include "logio/ZTLogClientPush.h"
#include "logio/ZTLogIOMessageClass.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// Checks that the capture gives back what this process pushed, in order and with its fields
// intact. Each test uses a pipe in its own temporary directory, which keeps /tmp out of it. The
// capture must exist and be ready before the first push, since a push needs a reader; take() then
// hands over the messages collected so far and leaves none behind.
TEST(LogCapture, TakesThisProcessMessagesInOrderWithEveryField)
{
	TempDir dir;
	PipeLogCapture capture(dir.path());
	ASSERT_TRUE(capture.ready());

	ASSERT_EQ(ZTLogClientMessagePushTo(dir.path(), 8, 2, "ELDB Error", "cZTVFG::Open(ERR:): no"), 0);
	// A message of another process is left out.
	ZTLogIOMessageClass foreign;
	Bytes remainder;
	// A new record carries this process's id, so the foreign id is brought in by parsing;
	// toByteArray then writes the parsed id.
	foreign.fromByteArray(tokens({"pid=1", "title=foreign", ";"}), remainder);
	ASSERT_TRUE(writeToPipe(dir.file("Zentrel_ZTLogIO_MessagePipe"), foreign.toByteArray()));
	ASSERT_EQ(ZTLogClientMessagePushTo(dir.path(), 4, 3, "CLSerial(1) Message", "second"), 0);

	std::vector<CapturedLog> logs = capture.take();
	ASSERT_EQ(logs.size(), 2u);
	EXPECT_EQ(logs[0].type, 8u);
	EXPECT_EQ(logs[0].source, 2u);
	EXPECT_EQ(logs[0].title, "ELDB Error");
	EXPECT_EQ(logs[0].text, "cZTVFG::Open(ERR:): no");
	EXPECT_EQ(logs[0].application, std::filesystem::read_symlink("/proc/self/exe").string());
	EXPECT_EQ(logs[0].pid, uint64_t(getpid()));
	EXPECT_NE(logs[0].timestampSent, 0);
	EXPECT_EQ(logs[1].title, "CLSerial(1) Message");
	EXPECT_EQ(logs[1].text, "second");

	EXPECT_TRUE(capture.take().empty());
	ASSERT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "LDB Message", "x"), 0);
	EXPECT_EQ(capture.takeMatching("LDB Message", "x").size(), 1u);
}

// Far more than the pipe holds: the capture must keep draining it while the test logs.
TEST(LogCapture, KeepsUpWithMoreThanThePipeHolds)
{
	TempDir dir;
	PipeLogCapture capture(dir.path());
	ASSERT_TRUE(capture.ready());
	std::string text(900, 'v');
	// A Linux pipe holds 64 KB by default, and the texts alone come to 400 * 900 = 360000 bytes,
	// over five times that.
	const int count = 400; // about 400 KB
	for (int i = 0; i < count; i++)
		ASSERT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, std::to_string(i).c_str(), text.c_str()), 0)
			<< i;
	std::vector<CapturedLog> logs = capture.take();
	ASSERT_EQ(logs.size(), size_t(count));
	// Each title is its push number, so a lost or reordered message shows at its index.
	for (int i = 0; i < count; i++)
		EXPECT_EQ(logs[size_t(i)].title, std::to_string(i));
}

TEST(LogCapture, IsNotReadyWhereNoReaderCanBeSetUp)
{
	TempDir dir;
	PipeLogCapture capture(dir.file("missing"));
	EXPECT_FALSE(capture.ready());
}

} // namespace
