// The log pipe sender and the message push, against FIFOs in a test directory.
#include "ZTLogClientApi.h"
#include "ZTLogIOSourceApi.h"
#include "logio/PipeHelpers.h"
#include "logio/WireBytes.h"
#include "logio/ZTLogClientPush.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSourceClass.h"
#include "support/TempDir.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Source = ZTLogIOSourceClass;

// Restores the process-wide block switch whatever a test leaves behind.
struct Unblocked {
	Unblocked() { Source::BlockAllSources(false); }
	~Unblocked() { Source::BlockAllSources(false); }
};

std::string selfExe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(Source, FindsNoServerWithoutAFifoOrWithoutItsReader)
{
	TempDir dir;
	Source src;
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectNoPipe);
	ASSERT_EQ(mkfifo(dir.file("Zentrel_ZTLogIO_MessagePipe").c_str(), 0600), 0);
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectNoPipe);
	EXPECT_FALSE(src.isConnected());
}

TEST(Source, ConnectsPushesOneMessageAndDisconnects)
{
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	Source src;
	EXPECT_EQ(src.push(ZTLogIOMessageClass()), Source::PushNotConnected);
	EXPECT_EQ(src.disconnect(), 1);
	ASSERT_EQ(src.connectTo(dir.path(), 0), Source::ConnectOk);
	EXPECT_TRUE(src.isConnected());
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectAlreadyConnected);

	ZTLogIOMessageClass m;
	m.setTitle("ELDB Error");
	m.setText("cZTVFG::x(ERR:): y");
	EXPECT_EQ(src.push(m), Source::PushOk);
	EXPECT_EQ(src.disconnect(), 0);
	EXPECT_FALSE(src.isConnected());

	Bytes got = server.drain();
	std::vector<std::string> t = splitTokens(got);
	ASSERT_EQ(t.size(), 8u);
	EXPECT_EQ(t[4], "title=ELDB Error");
	EXPECT_EQ(t[6], "text=cZTVFG::x(ERR:): y");
	EXPECT_EQ(t[7], ";");
	EXPECT_EQ(got.size(), m.toByteArray().size());
}

// The pipe's name lies in a world-writable directory: anything but a FIFO of this user or
// root at that name must be taken as "no server", never written to.
TEST(Source, RefusesANameThatIsNotATrustedFifo)
{
	struct Case {
		const char *what;
		void (*make)(const TempDir &dir, const std::string &pipe, const std::string &other);
	} cases[] = {
		{"regular file",
		 [](const TempDir &, const std::string &pipe, const std::string &) {
			 int fd = open(pipe.c_str(), O_CREAT | O_WRONLY, 0666);
			 close(fd);
		 }},
		{"link to a served FIFO",
		 [](const TempDir &, const std::string &pipe, const std::string &other) {
			 ASSERT_EQ(symlink(other.c_str(), pipe.c_str()), 0);
		 }},
		{"directory",
		 [](const TempDir &, const std::string &pipe, const std::string &) {
			 ASSERT_EQ(mkdir(pipe.c_str(), 0777), 0);
		 }},
	};
	for (const Case &c : cases) {
		TempDir dir, elsewhere;
		BareServer realServer(elsewhere.path());
		ASSERT_TRUE(realServer.good());
		std::string pipe = dir.path() + ZTLogIOSyncClass::PipeName;
		c.make(dir, pipe, realServer.path());
		Source src;
		EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectNoPipe) << c.what;
		EXPECT_TRUE(realServer.drain().empty()) << c.what;
		struct stat st;
		if (lstat(pipe.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
			EXPECT_EQ(st.st_size, 0) << c.what;
		}
	}
}

TEST(Source, RefusesAFifoOfAnotherUser)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to hand a FIFO to another user";
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	ASSERT_EQ(chown(server.path().c_str(), 65534, 65534), 0);
	Source src;
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectNoPipe);
	ASSERT_EQ(chown(server.path().c_str(), 0, 0), 0);
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectOk);
}

TEST(Source, TimesOutAtOnceOnAFullPipe)
{
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	int filler = fillPipe(server.path());
	ASSERT_GE(filler, 0);
	Source src;
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectTimedOut);
	EXPECT_FALSE(src.isConnected());
	// The push waits a bounded time for room, then drops the message.
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "x"), kZTLogClientErrConnect);
	close(filler);
}

TEST(Source, BlockedSourcesRefuseEveryConnect)
{
	Unblocked restore;
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	bool previous = true;
	EXPECT_EQ(ZTLogIOBlockAllSources(true, &previous), 0);
	EXPECT_FALSE(previous);
	bool blocked = false;
	EXPECT_EQ(ZTLogIOAllSourcesBlocked(&blocked), 0);
	EXPECT_TRUE(blocked);
	EXPECT_EQ(ZTLogIOAllSourcesBlocked(nullptr), -10001);

	Source src;
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectBlocked);
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "x"), kZTLogClientErrConnect);

	EXPECT_EQ(ZTLogIOBlockAllSources(false, nullptr), 0);
	EXPECT_EQ(Source::BlockAllSources(false), false);
	EXPECT_EQ(src.connectTo(dir.path(), 0), Source::ConnectOk);
	EXPECT_TRUE(server.drain().empty());
}

TEST(Source, WriteToAVanishedServerFailsWithoutEndingTheProcess)
{
	TempDir dir;
	auto server = std::make_unique<BareServer>(dir.path());
	ASSERT_TRUE(server->good());
	Source src;
	ASSERT_EQ(src.connectTo(dir.path(), 0), Source::ConnectOk);
	server.reset(); // the only reader goes: a write now raises SIGPIPE
	EXPECT_EQ(src.push(ZTLogIOMessageClass()), Source::PushWriteFailed);
	sigset_t pending;
	sigpending(&pending);
	EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(Source, CEntriesCheckTheirArguments)
{
	_ZTLogIOSource *src = nullptr;
	_ZTLogIOMessage *msg = nullptr;
	EXPECT_EQ(ZTLogIOAcquireSource(nullptr), -10001);
	ASSERT_EQ(ZTLogIOAcquireSource(&src), 0);
	ASSERT_EQ(ZTLogIOMakeMessage(&msg), 0);
	EXPECT_EQ(ZTLogIOReleaseSource(nullptr), -10002);
	EXPECT_EQ(ZTLogIOConnect(nullptr, 0), -10002);
	EXPECT_EQ(ZTLogIODisconnect(nullptr), -10002);
	EXPECT_EQ(ZTLogIOPushMessage(nullptr, msg), -10002);
	EXPECT_EQ(ZTLogIOPushMessage(src, nullptr), -10001);
	EXPECT_EQ(ZTLogIODisconnect(src), -12002);
	EXPECT_EQ(ZTLogIOPushMessage(src, msg), -12002);
	EXPECT_EQ(ZTLogIOFreeMessage(msg), 0);
	EXPECT_EQ(ZTLogIOReleaseSource(src), 0);
}

TEST(MessagePush, SendsTypeSourceTitleTextAndTheProgramPath)
{
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 0x28, 4, "CoaXPress Register Error", "bad ack"),
		  0);
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 2, 1, nullptr, nullptr), 0);

	Bytes got = server.drain();
	ZTLogIOMessageClass first, second;
	Bytes rest;
	first.fromByteArray(got, rest);
	second.fromByteArray(Bytes(rest), rest);
	EXPECT_TRUE(rest.empty());
	EXPECT_EQ(first.type(), 8u); // 0x20 is no type bit
	EXPECT_EQ(first.source(), 4u);
	EXPECT_EQ(first.title(), "CoaXPress Register Error");
	EXPECT_EQ(first.text(), "bad ack");
	EXPECT_EQ(first.application(), selfExe());
	EXPECT_EQ(first.pid(), uint64_t(getpid()));
	EXPECT_TRUE(first.hasBeenSent());
	EXPECT_EQ(second.type(), 2u);
	EXPECT_EQ(second.title(), "");
	EXPECT_EQ(second.text(), "");
}

TEST(MessagePush, DropsTheMessageWithoutAServer)
{
	TempDir dir;
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "x"), kZTLogIOErrNoServer);
}

} // namespace

namespace {

// The one message a wait-free reader takes from the pipe, or "" when none is there.
std::string textIn(BareServer &server)
{
	Bytes got = server.drain();
	if (got.empty())
		return "";
	ZTLogIOMessageClass m;
	Bytes rest;
	m.fromByteArray(got, rest);
	return m.text();
}

// The messages in bytes a reader took, past the filler's 'z' bytes before them: title, text.
std::vector<std::pair<std::string, std::string>> messagesIn(const Bytes &taken)
{
	Bytes got(std::find_if(taken.begin(), taken.end(), [](uint8_t b) { return b != 'z'; }),
		  taken.end());
	std::vector<std::pair<std::string, std::string>> out;
	Bytes rest;
	while (ZTLogIOMessageClass::containsMessageArray(got)) {
		ZTLogIOMessageClass m;
		m.fromByteArray(got, rest);
		out.emplace_back(m.title(), m.text());
		got.swap(rest);
	}
	return out;
}

std::pair<std::string, std::string> lostLine(int count)
{
	return {"LogClient Warning",
		"ZTLogClientMessagePush: messages lost while the log pipe was full: " + std::to_string(count)};
}

// A reader holds the pipe and takes nothing: one push waits its bound for room, the others do
// not wait at all; once the reader has taken everything, the first message through comes after
// one line that counts the lost ones.
TEST(MessagePush, AStalledReaderCostsOneWaitAndHearsHowManyWereLost)
{
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	int filler = fillPipe(server.path());
	ASSERT_GE(filler, 0);
	const uint64_t droppedBefore = ZTLogClientDroppedCount();
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < 50; ++i)
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "lost"), kZTLogClientErrConnect) << i;
	const auto spent = std::chrono::steady_clock::now() - start;
	const auto bound = std::chrono::milliseconds(kZTLogClientPushWaitMs);
	EXPECT_GE(spent, bound - std::chrono::milliseconds(50));
	// A wait per push would cost 50 bounds; the 49 that do not wait take far less than 9 on
	// the busiest machine.
	EXPECT_LT(spent, 10 * bound);
	EXPECT_EQ(ZTLogClientDroppedCount() - droppedBefore, 50u);
	close(filler);

	EXPECT_TRUE(messagesIn(server.drain()).empty());
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "after"), 0);
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "next"), 0);
	using tLine = std::pair<std::string, std::string>;
	EXPECT_EQ(messagesIn(server.drain()),
		  (std::vector<tLine>{lostLine(50), {"t", "after"}, {"t", "next"}}));
}

// After a stall, a reader that takes what the pipe holds, however slowly, is waited for: no
// message pushed while it drains is lost.
TEST(MessagePush, NothingIsLostWhileTheReaderDrains)
{
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	int filler = fillPipe(server.path());
	ASSERT_GE(filler, 0);
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "lost"), kZTLogClientErrConnect);
	close(filler);

	// A first bite of half a page, more than a message but no room yet; then a page at a
	// time, with pauses.
	Bytes taken;
	std::atomic<bool> bitten{false}, stop{false};
	std::thread reader([&] {
		uint8_t buffer[4096];
		ssize_t n = read(server.fd(), buffer, 2048);
		if (n > 0)
			taken.insert(taken.end(), buffer, buffer + n);
		bitten = true;
		while (!stop) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			while ((n = read(server.fd(), buffer, sizeof buffer)) > 0)
				taken.insert(taken.end(), buffer, buffer + n);
		}
	});
	for (int i = 0; i < 30000 && !bitten; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_TRUE(bitten);
	using tLine = std::pair<std::string, std::string>;
	std::vector<tLine> want{lostLine(1)};
	for (int i = 0; i < 30; ++i) {
		const std::string text = "kept " + std::to_string(i);
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", text.c_str()), 0) << i;
		want.emplace_back("t", text);
	}
	stop = true;
	reader.join();
	const Bytes rest = server.drain();
	taken.insert(taken.end(), rest.begin(), rest.end());
	EXPECT_EQ(messagesIn(taken), want);
}

// A reader that takes a byte now and then never makes room for a message: its stall costs one
// bounded wait in all, not one per push, and the lost ones are counted exactly.
TEST(MessagePush, ATricklingReaderCostsOneWaitInAll)
{
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	int filler = fillPipe(server.path());
	ASSERT_GE(filler, 0);
	std::atomic<bool> stop{false};
	std::thread trickle([&] {
		uint8_t byte;
		while (!stop) {
			if (read(server.fd(), &byte, 1) < 0 && errno != EAGAIN)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
	});
	constexpr int kPushes = 6;
	std::chrono::steady_clock::duration spent{};
	for (int i = 0; i < kPushes; ++i) {
		if (i)
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
		const auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "lost"), kZTLogClientErrConnect) << i;
		spent += std::chrono::steady_clock::now() - start;
	}
	stop = true;
	trickle.join();
	const auto bound = std::chrono::milliseconds(kZTLogClientPushWaitMs);
	EXPECT_GE(spent, bound - std::chrono::milliseconds(50));
	// A second wait would take a whole bound more; the pushes that do not wait take far less
	// than that on the busiest machine.
	EXPECT_LT(spent, 2 * bound);
	close(filler);

	EXPECT_TRUE(messagesIn(server.drain()).empty());
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "after"), 0);
	using tLine = std::pair<std::string, std::string>;
	EXPECT_EQ(messagesIn(server.drain()), (std::vector<tLine>{lostLine(kPushes), {"t", "after"}}));
}

// A reader that takes more than a message's worth between two pushes, but never a whole page,
// never makes room: it is waited for once, in vain, and not again while the stall lasts, however
// much it goes on taking. So the pushes of the stall cost the wait that began it and that one.
TEST(MessagePush, AReaderTakingLessThanAPageIsWaitedForOnceInAStall)
{
	TempDir dir;
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	int filler = fillPipe(server.path());
	ASSERT_GE(filler, 0);
	// Bites of 400 bytes, more than a message (about a hundred) and in all less than the page
	// that would give a push room.
	constexpr int kPushes = 8;
	constexpr size_t kBite = 400;
	static_assert(kPushes * kBite < 4096);
	const auto bound = std::chrono::milliseconds(kZTLogClientPushWaitMs);
	int waits = 0;
	for (int i = 0; i < kPushes; ++i) {
		if (i) {
			uint8_t bite[kBite];
			ASSERT_EQ(read(server.fd(), bite, kBite), ssize_t(kBite));
		}
		const auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "lost"), kZTLogClientErrConnect) << i;
		// A wait lasts its whole bound (no room comes); a push that does not wait takes far
		// less on the busiest machine.
		waits += std::chrono::steady_clock::now() - start >= bound - std::chrono::milliseconds(50);
	}
	EXPECT_GE(waits, 2) << "the wait that began the stall, and one for the reader that took";
	EXPECT_LE(waits, 3) << "a wait per push for a reader that never makes room";
	close(filler);

	server.drain();
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "after"), 0);
	using tLine = std::pair<std::string, std::string>;
	EXPECT_EQ(messagesIn(server.drain()), (std::vector<tLine>{lostLine(kPushes), {"t", "after"}}));
}

// Without a server the pipe is not opened again until the kernel reports a pipe made or opened
// there; so a reader is found by the first message after it opened its pipe, however it came.
TEST(MessagePush, AReaderIsFoundByTheFirstMessageAfterItsOpen)
{
	enum tHow { kNewPipe, kOpenedOldPipe, kMovedIn, kSyncReader };
	for (tHow how : {kNewPipe, kOpenedOldPipe, kMovedIn, kSyncReader}) {
		SCOPED_TRACE(how);
		TempDir dir;
		const std::string pipe = dir.path() + ZTLogIOSyncClass::PipeName;
		if (how == kOpenedOldPipe) { // a pipe left behind by a server that died
			ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
		}
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "lost"), kZTLogIOErrNoServer);

		std::unique_ptr<BareServer> bare;
		std::unique_ptr<ZTLogIOSyncClass> sync;
		int oldReader = -1;
		switch (how) {
		case kNewPipe:
			bare = std::make_unique<BareServer>(dir.path());
			ASSERT_TRUE(bare->good());
			break;
		case kOpenedOldPipe:
			oldReader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
			ASSERT_GE(oldReader, 0);
			break;
		case kMovedIn: {
			TempDir other;
			bare = std::make_unique<BareServer>(other.path());
			ASSERT_TRUE(bare->good());
			ASSERT_EQ(rename(bare->path().c_str(), pipe.c_str()), 0);
			break;
		}
		case kSyncReader:
			sync = std::make_unique<ZTLogIOSyncClass>(dir.path());
			ASSERT_TRUE(sync->isGood());
			break;
		}
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "found"), 0);
		std::string text;
		if (bare) {
			text = textIn(*bare);
		} else if (sync) {
			ZTLogIOMessageClass m;
			EXPECT_EQ(sync->waitNextMessage(m, 1000), ZTLogIOSyncClass::WaitMessage);
			text = m.text();
		} else {
			Bytes got(4096);
			const ssize_t n = read(oldReader, got.data(), got.size());
			ASSERT_GT(n, 0);
			got.resize(size_t(n));
			ZTLogIOMessageClass m;
			Bytes rest;
			m.fromByteArray(got, rest);
			text = m.text();
			close(oldReader);
		}
		EXPECT_EQ(text, "found");
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "again"), bare || sync ? 0 : kZTLogIOErrNoServer);
	}
}

// A child shares the parent's kernel watches: what it pushes must not take away the report
// that tells the parent of a new reader.
TEST(MessagePush, AChildPushingLeavesTheParentsWatchesAlone)
{
	TempDir dir;
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "lost"), kZTLogIOErrNoServer);
	BareServer server(dir.path());
	ASSERT_TRUE(server.good());
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
		_exit(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "child") == 0 ? 0 : 1);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(textIn(server), "child");
	EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "parent"), 0);
	EXPECT_EQ(textIn(server), "parent");
}

// A hold keeps a call's lines back and pushes them, in order, when the outermost hold ends: a
// reader that came during the hold gets them all, and none reaches it before.
TEST(MessagePush, AHoldPushesItsLinesInOrderWhenTheOutermostEnds)
{
	TempDir dir;
	std::unique_ptr<BareServer> server;
	{
		cZTLogClientHold outer;
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "before"), 0);
		server = std::make_unique<BareServer>(dir.path());
		ASSERT_TRUE(server->good());
		{
			cZTLogClientHold inner;
			EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "inner"), 0);
		}
		EXPECT_TRUE(server->drain().empty());
		EXPECT_EQ(ZTLogClientMessagePushTo(dir.path(), 1, 1, "t", "after"), 0);
	}
	Bytes got = server->drain(), rest;
	std::vector<std::string> texts;
	while (ZTLogIOMessageClass::containsMessageArray(got)) {
		ZTLogIOMessageClass m;
		m.fromByteArray(got, rest);
		texts.push_back(m.text());
		got.swap(rest);
	}
	EXPECT_EQ(texts, (std::vector<std::string>{"before", "inner", "after"}));

	// Without a reader the held lines go nowhere, and pushes after the hold work as before.
	TempDir none;
	{
		cZTLogClientHold lines;
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(ZTLogClientMessagePushTo(none.path(), 1, 1, "t", "lost"), 0);
	}
	EXPECT_EQ(ZTLogClientMessagePushTo(none.path(), 1, 1, "t", "lost"), kZTLogIOErrNoServer);
	BareServer late(none.path());
	ASSERT_TRUE(late.good());
	EXPECT_EQ(ZTLogClientMessagePushTo(none.path(), 1, 1, "t", "found"), 0);
	EXPECT_EQ(textIn(late), "found");
}

} // namespace
