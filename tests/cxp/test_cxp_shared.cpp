// The handles of one CoaXPress board as separate callers, in threads and in processes: the
// control channel of a host link carries one transaction at a time, and a camera-file
// application reads lists of its own while another process stores to the descriptor store.
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "ZTci.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTdeviceSeam.h"
#include "ZTcxpSampleBoards.h"

namespace
{

constexpr tCIU32 kStandard = 0x0, kMagic = 0xC0A79AE5u, kVendor = 0x6000;
constexpr int kReads = 300;

// The library's error reports of this process, shown when an application fails.
std::mutex gErrorsLock;
std::vector<std::string> gErrors;
int keepErrors(unsigned, unsigned, const char *, const char *text)
{
	if (text && std::string(text).find("(ERR") != std::string::npos) {
		std::lock_guard guard(gErrorsLock);
		gErrors.push_back(text);
	}
	return 0;
}
std::string errorsSoFar()
{
	std::lock_guard guard(gErrorsLock);
	std::string all;
	for (const std::string &e : gErrors)
		all += e + "\n";
	gErrors.clear();
	return all;
}

class CXPshared : public cZTcxpSampleBoards
{
protected:
	// Reads `address` on the master link `count` times; the number of answers that were not
	// `expected` (a failed read counts too).
	static int wrongReads(tCIp h, tCIU32 address, tCIU32 expected, int count)
	{
		int wrong = 0;
		for (int k = 0; k < count; ++k) {
			tCIU32 value = 0;
			if (CiCXPreadReg(h, 255, address, &value) != kCIEnoErr || value != expected)
				++wrong;
		}
		return wrong;
	}
};

// Every application of the sample camera file succeeds while another process keeps storing the
// link word to the node's descriptor store, every few milliseconds: the bring-up reads its
// configuration after the store has changed under the core's cache.
TEST_F(CXPshared, ApplicationsSucceedWhileAnotherProcessStoresToTheDescriptorStore)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		int go[2], stop[2];
		ASSERT_EQ(pipe(go), 0);
		ASSERT_EQ(pipe(stop), 0);
		pid_t child = -1;
		ASSERT_EQ(inChild(child,
		                  [&] {
			                  close(go[0]);
			                  close(stop[1]);
			                  tCIp h = open(f.node);
			                  char sample[] = "CXPArea640x480x8.ztml";
			                  if (!h || CiVFGapplyCameraFile(h, sample) != kCIEnoErr)
				                  return 1;
			                  (void)!write(go[1], "g", 1);
			                  int failed = 0;
			                  // Stores until the parent is done, at most a bounded number.
			                  for (int round = 0; round < 20000; ++round) {
				                  tCIU32 word = 0;
				                  if (CiCXPgetLink(h, &word) != kCIEnoErr ||
				                      CiCXPsetLink(h, round % 2 ? 1u : 15u) != kCIEnoErr)
					                  ++failed;
				                  // A pause between stores: a store that never rests makes
				                  // every inquiry give up after its passes, a rule of its own.
				                  struct timeval pause {0, 5000};
				                  fd_set set;
				                  FD_ZERO(&set);
				                  FD_SET(stop[0], &set);
				                  if (select(stop[0] + 1, &set, nullptr, nullptr, &pause) > 0)
					                  break;
			                  }
			                  CiVFGclose(h);
			                  return failed ? 2 : 0;
		                  }),
		          0);
		close(go[1]);
		close(stop[0]);
		char byte = 0;
		ASSERT_EQ(read(go[0], &byte, 1), 1) << "the child's own application failed";
		tCIp h = open(f.node);
		ASSERT_NE(h, nullptr);
		ZTsetLogPush(keepErrors);
		for (int k = 0; k < 5; ++k) {
			char sample[] = "CXPArea640x480x8.ztml";
			errorsSoFar();
			EXPECT_EQ(CiVFGapplyCameraFile(h, sample), kCIEnoErr) << k << "\n" << errorsSoFar();
		}
		ZTsetLogPush(nullptr);
		CiVFGclose(h);
		close(stop[1]);
		close(go[0]);
		EXPECT_EQ(exitCode(child), 0);
	}
}

// Two handles of one board in two threads, each reading its own register: every answer is the
// one asked for, never the other thread's.
TEST_F(CXPshared, TwoHandlesInThreadsGetTheirOwnAnswers)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		const tCIU32 mine = 0x5A000000u | f.node;
		ASSERT_EQ(ZTSimCXPPokeRegister(f.node, 0, kVendor, mine), 0);
		tCIp a = open(f.node), b = open(f.node);
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		std::atomic<int> wrongA{-1};
		std::thread other([&] { wrongA = wrongReads(a, kStandard, kMagic, kReads); });
		const int wrongB = wrongReads(b, kVendor, mine, kReads);
		other.join();
		EXPECT_EQ(wrongA.load(), 0);
		EXPECT_EQ(wrongB, 0);
		CiVFGclose(a);
		CiVFGclose(b);
	}
}

// The same with the other handle in another process.
TEST_F(CXPshared, TwoProcessesGetTheirOwnAnswers)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		const tCIU32 mine = 0xA5000000u | f.node;
		ASSERT_EQ(ZTSimCXPPokeRegister(f.node, 0, kVendor, mine), 0);
		pid_t child = -1;
		ASSERT_EQ(inChild(child,
		                  [&] {
			                  tCIp h = open(f.node);
			                  if (!h)
				                  return 1;
			                  const int wrong = wrongReads(h, kStandard, kMagic, kReads);
			                  CiVFGclose(h);
			                  return wrong ? 2 : 0;
		                  }),
		          0);
		tCIp h = open(f.node);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(wrongReads(h, kVendor, mine, kReads), 0);
		CiVFGclose(h);
		EXPECT_EQ(exitCode(child), 0);
	}
}

// Another open of the node holding host link 0's channel byte: a register read waits for it,
// then answers; held for longer than one transaction may last, the read gives a time-out.
TEST_F(CXPshared, ARegisterReadWaitsForTheChannelAnotherOpenHolds)
{
	const unsigned node = kFamilies[0].node;
	tCIp h = open(node);
	ASSERT_NE(h, nullptr);
	tCIU32 value = 0;
	ASSERT_EQ(CiCXPreadReg(h, 0, kStandard, &value), kCIEnoErr);
	const int holder = openNode(node, O_RDWR);
	ASSERT_GT(holder, 0);
	auto channel = [&](short type) {
		struct flock range {};
		range.l_type = type;
		range.l_whence = SEEK_SET;
		range.l_start = 1; // host link 0's channel byte
		range.l_len = 1;
		return ZTdevice().lock(holder, F_OFD_SETLK, &range) == 0 ? 0 : errno;
	};
	ASSERT_EQ(channel(F_WRLCK), 0);
	std::atomic<bool> done{false};
	std::atomic<tCIRC> rc{kCIEfailureErr};
	value = 0;
	std::thread reader([&] {
		rc = CiCXPreadReg(h, 0, kStandard, &value);
		done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(done.load()) << "the read went past the held channel";
	ASSERT_EQ(channel(F_UNLCK), 0);
	reader.join();
	EXPECT_EQ(rc.load(), kCIEnoErr);
	EXPECT_EQ(value, kMagic);

	// The longest transaction of another caller: twice the control time-out and the longest
	// okWAIT, in real time.
	ASSERT_EQ(channel(F_WRLCK), 0);
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(CiCXPreadReg(h, 0, kStandard, &value), kCIEtimeoutErr);
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10600));
	ZTdevice().close(holder);
	EXPECT_EQ(CiCXPreadReg(h, 0, kStandard, &value), kCIEnoErr) << "the holder's close let it go";
	EXPECT_EQ(value, kMagic);
	CiVFGclose(h);
}

} // namespace
