// Camera-file applications of one CoaXPress board side by side, in processes: bring-ups at
// once, and a bring-up beside a process that stores to the descriptor store without a pause.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ZTci.h"
#include "board/core/ZTciLibBasePriv.h"
#include "ZTcxpSampleBoards.h"

namespace
{

char kSample[] = "CXPArea640x480x8.ztml";

// The library's error reports of this process, shown beside a failed application.
std::mutex gErrorsLock;
std::string gErrors;
int keepErrors(unsigned, unsigned, const char *, const char *text)
{
	if (text) {
		std::lock_guard guard(gErrorsLock);
		gErrors += std::string(text) + "\n";
		if (gErrors.size() > 6000)
			gErrors.erase(0, gErrors.size() - 6000);
	}
	return 0;
}
std::string takeErrors()
{
	std::lock_guard guard(gErrorsLock);
	std::string all;
	all.swap(gErrors);
	return all;
}

using CXPsideBySide = cZTcxpSampleBoards;

// Four processes apply the camera file to one frame grabber at once, a few times each: every
// application succeeds, none fails for another's bring-up (a later one waits for the one that
// runs).
TEST_F(CXPsideBySide, BringUpsOfOneBoardAtOnceAllSucceed)
{
	constexpr int kProcesses = 4, kRounds = 3;
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		int go[2];
		ASSERT_EQ(pipe(go), 0);
		std::vector<pid_t> children;
		for (int p = 0; p < kProcesses; ++p) {
			pid_t &child = children.emplace_back(0);
			ASSERT_EQ(inChild(child, [&] {
				close(go[1]);
				char byte = 0;
				tCIp h = open(f.node);
				if (!h || read(go[0], &byte, 1) != 0)
					return 1;
				ZTsetLogPush(keepErrors);
				int failed = 0;
				for (int k = 0; k < kRounds; ++k)
					if (tCIRC rc = CiVFGapplyCameraFile(h, kSample); rc != kCIEnoErr) {
						std::fprintf(stderr, "%s round %d: %d\n%s", f.name, k, int(rc),
						             takeErrors().c_str());
						++failed;
					}
				CiVFGclose(h);
				return failed ? 10 + failed : 0;
			}), 0);
		}
		close(go[0]);
		close(go[1]); // all start together
		for (pid_t child : children)
			EXPECT_EQ(exitCode(child), 0) << "10 + the applications that failed";
	}
}

// One process applies the camera file while another loops reading and storing the link word
// without a pause: every application succeeds, the reader is never starved by the storer.
TEST_F(CXPsideBySide, BringUpsSucceedBesideAStorerThatNeverRests)
{
	constexpr int kApplications = 20;
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		int ready[2], stop[2];
		ASSERT_EQ(pipe(ready), 0);
		ASSERT_EQ(pipe(stop), 0);
		pid_t storer = 0;
		ASSERT_EQ(inChild(storer, [&] {
			close(ready[0]);
			close(stop[1]);
			tCIp h = open(f.node);
			if (!h)
				return 1;
			(void)!write(ready[1], "r", 1);
			int failed = 0;
			// Until the parent is done (its end of the pipe closes), at most a bound.
			for (int round = 0; round < 200000; ++round) {
				if (CiCXPsetLink(h, round % 2 ? 1u : 15u) != kCIEnoErr)
					++failed;
				struct pollfd p = {stop[0], POLLIN, 0};
				if (poll(&p, 1, 0) > 0)
					break;
			}
			CiVFGclose(h);
			return failed ? 2 : 0;
		}), 0);
		close(ready[1]);
		close(stop[0]);
		char byte = 0;
		ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the storer did not open";
		tCIp h = open(f.node);
		ASSERT_NE(h, nullptr);
		ZTsetLogPush(keepErrors);
		for (int k = 0; k < kApplications; ++k) {
			takeErrors();
			EXPECT_EQ(CiVFGapplyCameraFile(h, kSample), kCIEnoErr) << k << "\n" << takeErrors();
		}
		ZTsetLogPush(nullptr);
		CiVFGclose(h);
		close(stop[1]);
		close(ready[0]);
		EXPECT_EQ(exitCode(storer), 0) << "the storer's own reads and stores failed";
	}
}

} // namespace
