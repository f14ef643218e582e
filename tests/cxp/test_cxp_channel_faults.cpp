// The control channel of each CoaXPress family under faults and sharing: a holder killed or
// stopped mid-transaction, a handle inherited across fork(), a bring-up beside a reader, and
// both frame grabbers of one Hollis on one host link. Every answer a caller gets with success is
// the one to its own command.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZTci.h"
#include "ZTcxpProcesses.h"
#include "ZTcxpSampleBoards.h"
#include "base/ZTclock.h"
#include "board/core/ZTciLibBasePriv.h"
#include "support/ZTseamHook.h"
#include "support/ZTsimFixture.h"

namespace
{

constexpr unsigned kHollisSlave = 7; // the Hollis board's second frame grabber, host link 1

// Words of the camera's vendor memory, one per caller.
constexpr tCIU32 kVictimWord = 0x6100, kSurvivorWord = 0x6200, kOtherWord = 0x6300;
// Every answer this late: later than a wait-free access, within the 300 ms time-out.
constexpr uint32_t kLateUs = 250000;

// The library's error reports of this process, and its notes of an okWAIT answer.
std::mutex gLogLock;
std::vector<std::string> gReports;
int keepReports(unsigned, unsigned, const char *, const char *text)
{
	const std::string line = text ? text : "";
	if (line.find("(ERR") != std::string::npos || line.find("WAITing") != std::string::npos) {
		std::lock_guard guard(gLogLock);
		gReports.push_back(text);
	}
	return 0;
}
std::vector<std::string> reportsWith(const std::string &part)
{
	std::lock_guard guard(gLogLock);
	std::vector<std::string> found;
	for (const std::string &e : gReports)
		if (e.find(part) != std::string::npos)
			found.push_back(e);
	return found;
}

class CXPchannelFaults : public cZTcxpSampleBoards
{
protected:
	void SetUp() override
	{
		cZTcxpSampleBoards::SetUp();
		{
			std::lock_guard guard(gLogLock);
			gReports.clear();
		}
		ZTsetLogPush(keepReports);
	}
	void TearDown() override
	{
		ZTsetLogPush(nullptr);
		cZTcxpSampleBoards::TearDown();
	}
	static void lateAnswers(unsigned node)
	{
		ASSERT_EQ(ZTSimCXPInjectFault(node, 255, "lateAnswer", kLateUs, 0, -1), 0);
	}
	// The time of the first command packet to `address` the camera of `node` took after
	// `since` (simulator clock), waited for in real time; 0 when none came.
	static uint64_t awaitPacket(unsigned node, tCIU32 address, uint64_t since)
	{
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (std::chrono::steady_clock::now() < until) {
			const int count = ZTSimCXPPacketCount(node);
			for (int k = count - 1; k >= 0; --k) {
				tZTsimCXPPacket p{};
				if (ZTSimCXPPacketEntry(node, unsigned(k), &p) != 0 || p.time <= since)
					break;
				if (p.address == address)
					return p.time;
			}
			std::this_thread::sleep_for(std::chrono::microseconds(50));
		}
		return 0;
	}
	// Stops `child` while it waits for the answer to a command to `address`, that answer
	// `lateUs` late and not yet due: true once it is stopped so, false when no try caught it
	// there. `sleeping`: stopped in a sleep of the library's wait, not inside the simulated
	// driver, as a kernel stops a process only outside its own locks.
	static bool stopMidTransaction(cZTchild &child, unsigned node, tCIU32 address,
	                               uint32_t lateUs = kLateUs, bool sleeping = false)
	{
		for (int attempt = 0; attempt < 200; ++attempt) {
			const uint64_t sent = awaitPacket(node, address, ZTclock::monotonicNs());
			if (!sent)
				return false;
			child.signal(SIGSTOP);
			int status = 0;
			if (waitpid(child.pid(), &status, WUNTRACED) != child.pid() || !WIFSTOPPED(status))
				return false;
			if (ZTclock::monotonicNs() < sent + uint64_t(lateUs) * 1000u &&
			    (!sleeping || inSleep(child.pid())))
				return true;
			child.signal(SIGCONT);
		}
		return false;
	}
	static bool inSleep(pid_t pid)
	{
		std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
		long number = -1;
		// The library sleeps in select().
		return in >> number && (number == SYS_select || number == SYS_pselect6);
	}
	// A caller of `node` checking its answers until told to stop: its own word, or Standard.
	static std::unique_ptr<cZTchild> caller(unsigned node, tCIU32 word)
	{
		return std::make_unique<cZTchild>([node, word](cZTchild &self) {
			tCIp h = open(node);
			if (!h)
				return 101;
			for (tCIU32 k = 1; !self.stopAsked(); ++k) {
				if (word)
					self.counts().ownWord(h, 0, word, (word << 16) | (k & 0xFFFF));
				else
					self.counts().standard(h, 0);
			}
			CiVFGclose(h);
			return 0;
		});
	}
};

// A process is killed 20 times while it waits for a late answer on the channel; two other
// processes, one writing and reading a word of its own, one reading Standard, never take the
// dead one's answer (or each other's) for their own.
TEST_F(CXPchannelFaults, AKilledHoldersLateAnswerGoesToNoOtherCaller)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		lateAnswers(f.node);
		auto word = caller(f.node, kSurvivorWord), magic = caller(f.node, 0);
		int killed = 0;
		for (int round = 0; round < 20; ++round) {
			cZTchild victim([&](cZTchild &self) {
				tCIp h = open(f.node);
				for (tCIU32 k = 1; h; ++k)
					self.counts().ownWord(h, 0, kVictimWord, k);
				return 101;
			});
			ASSERT_TRUE(victim.started());
			if (stopMidTransaction(victim, f.node, kVictimWord))
				++killed;
			victim.signal(SIGKILL);
			victim.signal(SIGCONT);
			ASSERT_TRUE(victim.reap());
		}
		EXPECT_EQ(killed, 20) << "kills that met a transaction in flight";
		EXPECT_EQ(word->finish(), 0);
		EXPECT_EQ(magic->finish(), 0);
		EXPECT_EQ(word->counts().wrong, 0) << word->counts().text();
		EXPECT_EQ(magic->counts().wrong, 0) << magic->counts().text();
		EXPECT_EQ(word->counts().failed + magic->counts().failed, 0)
		    << word->counts().text() << "\n"
		    << magic->counts().text();
		EXPECT_GT(word->counts().accesses, 20);
		ASSERT_EQ(ZTSimCXPClearFaults(f.node), 0);
	}
}

// A holder stopped mid-transaction while another caller gives up on the channel: once the holder
// goes on, each later write of that caller is made (its read-back shows it) or refused, and the
// holder's own answers stay its own. In real time: a process stops in the library's sleeps.
TEST_F(CXPchannelFaults, AStoppedHolderGoesOnAndEveryLaterWriteIsMade)
{
	ASSERT_EQ(ZTSimUseVirtualTime(0), 0);
	constexpr uint32_t kLate = 30000;
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		ASSERT_EQ(ZTSimCXPInjectFault(f.node, 255, "lateAnswer", kLate, 0, -1), 0);
		const tZTboard h(open(f.node));
		ASSERT_NE(h, nullptr);
		auto holder = caller(f.node, kVictimWord);
		tZTanswerCounts mine;
		for (tCIU32 round = 1; round <= 8; ++round) {
			ASSERT_TRUE(stopMidTransaction(*holder, f.node, kVictimWord, kLate, true));
			// The wait gives up as a wait past its bound does.
			ASSERT_EQ(ZTSimFailRequest(f.node, ZT_CHANNEL_LOCK, ETIMEDOUT, 1), 0);
			EXPECT_EQ(CiCXPwriteReg(h.get(), 0, kSurvivorWord, round), kCIEtimeoutErr);
			holder->signal(SIGCONT);
			mine.ownWord(h.get(), 0, kSurvivorWord, 0x1000 + round);
			mine.standard(h.get(), 0);
		}
		EXPECT_EQ(mine.wrong, 0) << mine.text();
		EXPECT_EQ(mine.failed, 0) << mine.text();
		EXPECT_EQ(holder->finish(), 0);
		EXPECT_EQ(holder->counts().wrong, 0) << holder->counts().text();
		ASSERT_EQ(ZTSimCXPClearFaults(f.node), 0);
	}
}

// A child process that inherited a handle across fork() shares its file with the parent, so the
// driver cannot tell them apart: its channel access is refused with a reason, while a handle it
// opens itself gets its own channel; the parent's answers stay its own meanwhile.
TEST_F(CXPchannelFaults, AnInheritedHandleIsRefusedTheChannelAndAnOwnHandleIsNot)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		const tZTboard h(open(f.node));
		ASSERT_NE(h, nullptr);
		tCIU32 value = 0;
		ASSERT_EQ(CiCXPreadReg(h.get(), 0, 0, &value), kCIEnoErr);
		cZTchild child([&](cZTchild &self) {
			ZTsetLogPush(keepReports);
			tCIp own = open(f.node);
			if (!own)
				return 101;
			for (tCIU32 k = 1; k <= 300; ++k) {
				self.counts().ownWord(h.get(), 0, kOtherWord, k, kCIEinvalidStateErr);
				self.counts().ownWord(own, 0, kOtherWord, 0x10000 + k);
			}
			CiVFGclose(own);
			const bool named = !reportsWith("the handle was opened by process").empty();
			return named ? 0 : 102;
		});
		tZTanswerCounts parent;
		for (tCIU32 k = 1; k <= 300; ++k)
			parent.ownWord(h.get(), 0, kSurvivorWord, k);
		EXPECT_EQ(child.finish(), 0) << "the refusal names its cause";
		const tZTanswerCounts &c = child.counts();
		EXPECT_EQ(c.refused, 300) << c.text();
		EXPECT_EQ(c.wrong, 0) << c.text();
		EXPECT_EQ(c.failed, 0) << c.text();
		EXPECT_EQ(parent.wrong, 0) << parent.text();
		EXPECT_EQ(parent.failed, 0) << parent.text();
	}
}

// A child forked while its parent is inside a transaction on a handle inherits the handle as it
// was then, its channel held: the child is refused the channel all the same, never served under
// its parent's hold, and the parent's transaction goes on as its own.
TEST_F(CXPchannelFaults, AChildForkedInsideATransactionIsRefusedTheChannel)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		const tZTboard h(open(f.node));
		ASSERT_NE(h, nullptr);
		ASSERT_EQ(CiCXPwriteReg(h.get(), 0, kSurvivorWord, 0x5A5A), kCIEnoErr);
		cZTseamHook hook(f.node);
		bool taken = false;
		pid_t child = -1;
		hook.Before([&](unsigned long code, const void *record) {
			if (code == ZT_CHANNEL_LOCK &&
			    static_cast<const tZTreqChannelLock *>(record)->operation == kZTchannelTake)
				taken = true;
			else if (taken && code == ZT_REGISTER_READ && child < 0)
				inChild(child, [&] {
					tCIU32 value = 0;
					const tCIRC read = CiCXPreadReg(h.get(), 0, kOtherWord, &value);
					const tCIRC write = CiCXPwriteReg(h.get(), 0, kOtherWord, 1);
					return read == kCIEinvalidStateErr && write == kCIEinvalidStateErr ? 0 : 1;
				});
		});
		tCIU32 value = 0;
		EXPECT_EQ(CiCXPreadReg(h.get(), 0, kSurvivorWord, &value), kCIEnoErr);
		hook.Stop();
		ASSERT_GT(child, 0) << "the fork met the transaction";
		EXPECT_EQ(exitCode(child), 0) << "the child was served on its parent's hold";
		EXPECT_EQ(value, 0x5A5Au);
	}
}

// One process applies the sample camera file while another writes and reads a word of its own:
// the bring-up holds the channel a transaction at a time, so the reader never waits past its
// bound and never takes an answer of the bring-up's; every application succeeds. In real time,
// where the bring-up's steps and the reader's transactions interleave as they do on a board.
TEST_F(CXPchannelFaults, ABringUpBesideAReaderHoldsTheChannelATransactionAtATime)
{
	ASSERT_EQ(ZTSimUseVirtualTime(0), 0);
	std::vector<std::unique_ptr<cZTchild>> bringUps;
	std::vector<tZTanswerCounts> readers(std::size(kFamilies));
	for (const tFamily &f : kFamilies)
		bringUps.push_back(std::make_unique<cZTchild>([&f](cZTchild &) {
			ZTsetLogPush(keepReports);
			tCIp h = open(f.node);
			char sample[] = "CXPArea640x480x8.ztml";
			const tCIRC rc = h ? CiVFGapplyCameraFile(h, sample) : kCIEnotOpen;
			if (h)
				CiVFGclose(h);
			if (rc != kCIEnoErr)
				return 1;
			return reportsWith("control channel busy").empty() ? 0 : 2;
		}));
	// Each family's reader in a thread of its own: the three bring-ups run side by side.
	std::vector<std::thread> threads;
	for (size_t n = 0; n < std::size(kFamilies); ++n)
		threads.emplace_back([&, n] {
			tCIp h = open(kFamilies[n].node);
			for (tCIU32 k = 1; h && bringUps[n]->running(); ++k)
				readers[n].ownWord(h, 0, kSurvivorWord, k);
			if (h)
				CiVFGclose(h);
		});
	for (std::thread &t : threads)
		t.join();
	for (size_t n = 0; n < std::size(kFamilies); ++n) {
		SCOPED_TRACE(kFamilies[n].name);
		EXPECT_EQ(bringUps[n]->finish(), 0) << "1: the application failed, 2: a wait timed out";
		EXPECT_EQ(readers[n].wrong, 0) << readers[n].text();
		EXPECT_GT(readers[n].accesses, 0);
	}
	// A reader's command may go unanswered while the bring-up re-trains the link; it never
	// meets an okWAIT (its camera sends none), a tag not its own or a busy channel.
	for (const std::string &e : reportsWith(""))
		EXPECT_NE(e.find("timed out after"), std::string::npos) << e;
}

// Both frame grabbers of the Hollis reach host link 1: the master's handle naming the link, the
// second grabber's through its own master link, in two processes. One transaction at a time
// on the link, whichever node: every answer is the caller's own. The channel opens nothing: each
// node's open count is its handles'.
TEST_F(CXPchannelFaults, BothGrabbersOfOneHollisShareTheirHostLinksChannel)
{
	const unsigned master = kFamilies[0].node;
	const int wiring[4] = {-1, 0, -1, -1};
	ASSERT_EQ(ZTSimCXPDetachCamera(master, 0), 0);
	ASSERT_EQ(ZTSimCXPAttachCamera(kHollisSlave, nullptr, wiring), 0);
	ASSERT_EQ(ZTSimCXPInjectFault(master, 1, "lateAnswer", 2000, 0, -1), 0);
	const tZTboard h(open(master));
	ASSERT_NE(h, nullptr);
	cZTchild slave([](cZTchild &self) {
		tCIp own = open(kHollisSlave);
		if (!own)
			return 101;
		self.counts().standard(own, 255); // its master link found
		self.ready();
		for (tCIU32 k = 1; k <= 500; ++k)
			self.counts().ownWord(own, 255, kOtherWord, k);
		while (!self.stopAsked())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		CiVFGclose(own);
		return 0;
	});
	// An open, its first access and its close may wait out the time-out on a link without a
	// camera: on the shared virtual clock that would end the other process's waits, so neither
	// happens while the other one's accesses run.
	ASSERT_TRUE(slave.awaitReady());
	tZTanswerCounts mine;
	for (tCIU32 k = 1; k <= 500; ++k)
		mine.ownWord(h.get(), 1, kSurvivorWord, k);
	EXPECT_EQ(slave.finish(), 0);
	EXPECT_EQ(slave.counts().wrong, 0) << slave.counts().text();
	EXPECT_EQ(slave.counts().failed, 0) << slave.counts().text();
	EXPECT_EQ(mine.wrong, 0) << mine.text();
	EXPECT_EQ(mine.failed, 0) << mine.text();

	const int fd = openNode(master, O_RDONLY);
	ASSERT_GT(fd, 0);
	EXPECT_EQ(dynamic(fd).openCount, 2u) << "the handle and this look";
	const int slaveFd = openNode(kHollisSlave, O_RDONLY);
	ASSERT_GT(slaveFd, 0);
	EXPECT_EQ(dynamic(slaveFd).openCount, 1u) << "this look alone: the child closed its handle";
	ZTdevice().close(slaveFd);
	ZTdevice().close(fd);
}

} // namespace
