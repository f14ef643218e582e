// The server-side pipe reader, set up in test directories.
#include "logio/PipeHelpers.h"
#include "logio/WireBytes.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSyncClass.h"
#include "support/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Sync = ZTLogIOSyncClass;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Uses lstat, so a link that points to a FIFO does not count as one. A name that is missing gives
// false as well.
bool isFifo(const std::string &path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Asks about the name itself: a dangling link still counts as existing, because lstat does not
// follow it.
bool exists(const std::string &path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

// A file that cannot be opened gives "", the same as an empty one, so a comparison with expected
// text fails in both cases.
std::string contents(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Sets only title and text and leaves the other fields as a new message has them. The default
// length of 4 gives the text "tttt".
Bytes packed(const std::string &title, size_t textLength = 4)
{
	ZTLogIOMessageClass m;
	m.setTitle(title);
	m.setText(std::string(textLength, 't'));
	return m.toByteArray();
}

Bytes joined(const Bytes &a, const Bytes &b)
{
	Bytes out = a;
	out.insert(out.end(), b.begin(), b.end());
	return out;
}

// A message of over 2000 bytes: full text and application path.
Bytes packedLong(const std::string &title)
{
	ZTLogIOMessageClass m;
	m.setTitle(title);
	m.setText(std::string(1024, 'x'));
	m.setApplication(std::string(1024, 'a'));
	return m.toByteArray();
}

TEST(Sync, ClaimsTheDirectoryAndCleansUpAfterItself)
{
	TempDir dir;
	std::string pipe = dir.file("Zentrel_ZTLogIO_MessagePipe");
	std::string pidFile = dir.file("Zentrel_ZTLogIO_MessagePipe.pid");
	{
		// The inner scope ends the reader's life before the checks below it, which look for what
		// its destructor must have removed.
		Sync reader(dir.path());
		ASSERT_TRUE(reader.isGood());
		EXPECT_EQ(reader.serverName(), dir.path());
		EXPECT_TRUE(isFifo(pipe));
		EXPECT_EQ(contents(pidFile), std::to_string(getpid()) + "\n");
	}
	EXPECT_FALSE(exists(pipe));
	EXPECT_FALSE(exists(pidFile));
}

TEST(Sync, SettingUpElsewhereLeavesTheFirstDirectory)
{
	TempDir first, second;
	Sync reader(first.path());
	ASSERT_TRUE(reader.isGood());
	// The same object moves: taking the second directory must also remove the pipe and pid file
	// from the first, while the reader is still alive.
	ASSERT_TRUE(reader.setServerName(second.path()));
	EXPECT_FALSE(exists(first.file("Zentrel_ZTLogIO_MessagePipe")));
	EXPECT_FALSE(exists(first.file("Zentrel_ZTLogIO_MessagePipe.pid")));
	EXPECT_TRUE(isFifo(second.file("Zentrel_ZTLogIO_MessagePipe")));
	EXPECT_EQ(reader.serverName(), second.path());
}

TEST(Sync, ReturnsTwoMessagesWrittenAtOnceInOrder)
{
	TempDir dir;
	Sync reader(dir.path());
	ASSERT_TRUE(reader.isGood());
	ASSERT_TRUE(writeToPipe(dir.file("Zentrel_ZTLogIO_MessagePipe"), joined(packed("one"), packed("two"))));

	ZTLogIOMessageClass m;
	ASSERT_EQ(reader.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "one");
	// The pipe is empty now: the second message must come from the bytes kept back.
	int peek = open(dir.file("Zentrel_ZTLogIO_MessagePipe").c_str(), O_RDONLY | O_NONBLOCK);
	uint8_t byte;
	// A non-blocking read of an empty FIFO fails with -1 as long as some write end is open; with
	// none open it would return 0.
	EXPECT_EQ(read(peek, &byte, 1), -1);
	close(peek);
	ASSERT_EQ(reader.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "two");
	EXPECT_EQ(m.text(), "tttt");
	// Nothing may be left over or delivered twice once both messages are out.
	EXPECT_EQ(reader.waitNextMessage(m, 0), Sync::WaitTimedOut);
}

TEST(Sync, JoinsAMessageThatSpansTwoReads)
{
	TempDir dir;
	Sync reader(dir.path());
	ASSERT_TRUE(reader.isGood());
	Bytes a = packedLong("a"), b = packedLong("b");
	// Guards the premise of the test: each message carries 2048 bytes of text and path, and the
	// pair must be longer than the greatest length of a single message.
	ASSERT_GT(a.size() + b.size(), ZTLogIOMessageClass::ByteArrayLengthMax);
	ASSERT_TRUE(writeToPipe(dir.file("Zentrel_ZTLogIO_MessagePipe"), joined(a, b)));

	ZTLogIOMessageClass m;
	ASSERT_EQ(reader.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "a");
	ASSERT_EQ(reader.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "b");
	// Both long fields are compared in full, since a byte lost or repeated where the reads join
	// could fall in either.
	EXPECT_EQ(m.application(), std::string(1024, 'a'));
	EXPECT_EQ(m.text(), std::string(1024, 'x'));
	EXPECT_EQ(reader.waitNextMessage(m, 0), Sync::WaitTimedOut);
}

// A wait that times out must not throw away the start of a message whose rest is on its way.
TEST(Sync, KeepsAPartMessageOverATimeout)
{
	TempDir dir;
	Sync reader(dir.path());
	ASSERT_TRUE(reader.isGood());
	std::string pipe = dir.file("Zentrel_ZTLogIO_MessagePipe");
	Bytes b = packed("second", 40);
	// Both parts are cut at the same index, so no byte is lost or repeated: a size of 101 would
	// give 50 bytes now and 51 later.
	size_t half = b.size() / 2;
	ASSERT_TRUE(writeToPipe(pipe, joined(packed("first"), Bytes(b.begin(), b.begin() + half))));

	ZTLogIOMessageClass m;
	ASSERT_EQ(reader.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "first");
	EXPECT_EQ(reader.waitNextMessage(m, 0), Sync::WaitTimedOut);
	ASSERT_TRUE(writeToPipe(pipe, Bytes(b.begin() + half, b.end())));
	ASSERT_EQ(reader.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "second");
	EXPECT_EQ(m.text(), std::string(40, 't'));
	// packed() sets no pid, so this one was filled in by the message itself in the sending
	// process, which here is the test.
	EXPECT_EQ(m.pid(), uint64_t(getpid()));
}

TEST(Sync, CancelIsPostedOnceAndTakenByTheNextWait)
{
	TempDir dir;
	Sync reader(dir.path());
	ASSERT_TRUE(reader.isGood());
	ZTLogIOMessageClass m;

	EXPECT_FALSE(reader.cancelWaitNextMessage(false)); // nothing to withdraw
	EXPECT_TRUE(reader.cancelWaitNextMessage(true));
	EXPECT_FALSE(reader.cancelWaitNextMessage(true)); // already pending
	// Safe to wait without limit only because the cancel is already pending; if it were not kept
	// until the next wait, the test would hang here.
	EXPECT_EQ(reader.waitNextMessage(m, Sync::WaitForever), Sync::WaitCancelled);
	EXPECT_EQ(reader.waitNextMessage(m, 0), Sync::WaitTimedOut);

	EXPECT_TRUE(reader.cancelWaitNextMessage(true));
	// Withdrawing answers true when a cancel was pending, and the wait after it must then time out
	// instead of reporting a cancel.
	EXPECT_TRUE(reader.cancelWaitNextMessage(false));
	EXPECT_EQ(reader.waitNextMessage(m, 0), Sync::WaitTimedOut);

	// A pending cancel wins over a waiting message, which stays for the next wait.
	ASSERT_TRUE(writeToPipe(dir.file("Zentrel_ZTLogIO_MessagePipe"), packed("kept")));
	EXPECT_TRUE(reader.cancelWaitNextMessage(true));
	EXPECT_EQ(reader.waitNextMessage(m, 0), Sync::WaitCancelled);
	ASSERT_EQ(reader.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "kept");
}

TEST(Sync, CancelFromAnotherThreadEndsAWaitWithoutLimit)
{
	TempDir dir;
	Sync reader(dir.path());
	ASSERT_TRUE(reader.isGood());
	int result = -1;
	std::thread waiter([&] {
		ZTLogIOMessageClass m;
		result = reader.waitNextMessage(m, Sync::WaitForever);
	});
	// The cancel may come before or after the thread has entered its wait. Either order must end
	// it, since a cancel posted early stays pending.
	EXPECT_TRUE(reader.cancelWaitNextMessage(true));
	waiter.join();
	// Read only after the join, which orders the thread's write before this read, so a plain int
	// is enough.
	EXPECT_EQ(result, Sync::WaitCancelled);
}

TEST(Sync, AReaderThatIsNotSetUpAnswersNotGood)
{
	TempDir dir;
	Sync reader(dir.file("missing"));
	EXPECT_FALSE(reader.isGood());
	ZTLogIOMessageClass m;
	EXPECT_EQ(reader.waitNextMessage(m, 0), Sync::WaitNotGood);
	EXPECT_FALSE(reader.cancelWaitNextMessage(true));
	EXPECT_FALSE(exists(dir.file("missing")));
}

TEST(Sync, ASecondReaderOfTheSameDirectoryIsRefused)
{
	TempDir dir;
	Sync owner(dir.path());
	ASSERT_TRUE(owner.isGood());

	// Another process.
	pid_t child = fork();
	ASSERT_GE(child, 0);
	// The child holds a copy of owner. Leaving through _exit runs no destructors, so that copy
	// cannot remove the parent's pipe and pid file. Exit status 0 means the second reader was
	// refused.
	if (child == 0) {
		Sync other(dir.path());
		_exit(other.isGood() ? 1 : 0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);

	// And this process: a second reader must not take over the first one's pipe.
	{
		// Needs a check of its own, because some locks, such as fcntl record locks, do not
		// conflict within one process. The scope also destroys the refused reader before the
		// checks below, so its cleanup must leave the owner's files alone.
		Sync again(dir.path());
		EXPECT_FALSE(again.isGood());
	}

	EXPECT_TRUE(isFifo(dir.file("Zentrel_ZTLogIO_MessagePipe")));
	EXPECT_EQ(contents(dir.file("Zentrel_ZTLogIO_MessagePipe.pid")), std::to_string(getpid()) + "\n");
	ASSERT_TRUE(writeToPipe(dir.file("Zentrel_ZTLogIO_MessagePipe"), packed("still here")));
	ZTLogIOMessageClass m;
	ASSERT_EQ(owner.waitNextMessage(m, 0), Sync::WaitMessage);
	EXPECT_EQ(m.title(), "still here");
}

// The pid file's name lies in a world-writable directory: only a plain file of our own user
// may be truncated and locked there.
TEST(Sync, RefusesAPidFileItCannotTrust)
{
	// Each case puts something different at the pid file's name. The victim path matters only to
	// the link case, but its content is checked after all of them.
	struct Case {
		const char *what;
		bool needsRoot;
		void (*make)(const std::string &pidFile, const std::string &victim);
	} cases[] = {
		{"link to another file", false,
		 [](const std::string &pidFile, const std::string &victim) {
			 ASSERT_EQ(symlink(victim.c_str(), pidFile.c_str()), 0);
		 }},
		{"FIFO", false,
		 [](const std::string &pidFile, const std::string &) {
			 ASSERT_EQ(mkfifo(pidFile.c_str(), 0666), 0);
		 }},
		{"directory", false,
		 [](const std::string &pidFile, const std::string &) {
			 ASSERT_EQ(mkdir(pidFile.c_str(), 0777), 0);
		 }},
		{"file of another user", true,
		 [](const std::string &pidFile, const std::string &) {
			 // The temporary stream is closed at the end of this statement, so the content is
			 // written before the file changes hands.
			 std::ofstream(pidFile) << "1\n";
			 ASSERT_EQ(chown(pidFile.c_str(), 65534, 65534), 0);
		 }},
	};
	for (const Case &c : cases) {
		if (c.needsRoot && geteuid() != 0)
			continue;
		// Fresh directories for each case keep one case's obstacle out of the next.
		TempDir dir, elsewhere;
		std::string victim = elsewhere.file("precious");
		std::ofstream(victim) << "keep me";
		c.make(dir.file("Zentrel_ZTLogIO_MessagePipe.pid"), victim);
		Sync reader(dir.path());
		EXPECT_FALSE(reader.isGood()) << c.what;
		// A refused pid file must also mean that no pipe is left for senders to find.
		EXPECT_FALSE(exists(dir.file("Zentrel_ZTLogIO_MessagePipe"))) << c.what;
		// Had the link been followed and its target truncated, this would read "" or a pid.
		EXPECT_EQ(contents(victim), "keep me") << c.what;
	}
}

TEST(Sync, LocalServerIsAlwaysTmpAndReportsABadTmpdir)
{
	TempDir dir;
	std::string file = dir.file("plain");
	std::ofstream(file) << "x";
	const char *old = getenv("TMPDIR");
	// Copied because setenv may invalidate the pointer getenv returned; after that, old serves
	// only to tell whether the variable was set.
	std::string saved = old ? old : "";

	setenv("TMPDIR", file.c_str(), 1);
	CaptureStderr();
	EXPECT_EQ(Sync::localServerDefault(), "/tmp");
	// The whole line is compared, including the bracketed number, so any change to the message's
	// wording must be made here too.
	EXPECT_EQ(GetCapturedStderr(), "localServerDefault[223]: TMPDIR is not an accessible directory.\n");

	// With a usable directory the answer is still "/tmp": the variable is checked but does not
	// choose the result.
	setenv("TMPDIR", dir.path().c_str(), 1);
	CaptureStderr();
	EXPECT_EQ(Sync::localServerDefault(), "/tmp");
	EXPECT_EQ(GetCapturedStderr(), "");

	// Puts the environment back for later tests in this process. An unset variable and one set to
	// "" both leave saved empty, so old decides between them.
	if (old)
		setenv("TMPDIR", saved.c_str(), 1);
	else
		unsetenv("TMPDIR");
}

} // namespace
