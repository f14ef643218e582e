// Random sharing of one CoaXPress board's channel: four processes, each a random mix of register
// writes and reads of its own word, Standard reads, block writes and reads of its own memory,
// link words, bring-ups and forks, while the test stops, continues and kills them at random.
// Every answer given with success must be the one to what its own process wrote.
//
// A fixed seed and a budget of seconds a family; a longer run, with another seed:
//   ZT_CXP_CHANNEL_SECONDS=60 ZT_CXP_CHANNEL_SEED=7 build/tests/cxp/test_cxp_channel_faults
//       --gtest_filter='*RandomSharing*'
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZTci.h"
#include "ZTcxpProcesses.h"
#include "ZTcxpSampleBoards.h"

namespace
{

constexpr int kWorkers = 4;

// Each worker's own camera memory: a word and a block; and one word for the children each
// worker process forks, which may outlive it by a moment when it is killed.
constexpr tCIU32 kWordAt = 0x6000, kForkWordAt = 0x6100, kForkWords = 64, kBlockAt = 0x6400,
                 kBlockSpan = 0x100;

double envNumber(const char *name, double fallback)
{
	const char *text = std::getenv(name);
	return text && *text ? std::atof(text) : fallback;
}

class CXPchannelRandom : public cZTcxpSampleBoards
{
protected:
	// What the child forked by a worker does: its inherited handle is refused the channel, a
	// handle of its own is not.
	static int forkedChild(cZTchild &self, tCIp inherited, unsigned node, tCIU32 word,
	                       uint32_t seed)
	{
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		tZTanswerCounts &c = self.counts();
		c.ownWord(inherited, 0, word, seed, kCIEinvalidStateErr);
		if (c.refused != 1)
			return 2;
		tCIp own = open(node);
		if (!own)
			return 3;
		for (tCIU32 k = 0; k < 4; ++k)
			c.ownWord(own, 0, word, seed + k);
		CiVFGclose(own);
		return 0;
	}

	static int worker(cZTchild &self, unsigned node, unsigned index, unsigned spawn,
	                  uint32_t seed)
	{
		const tCIU32 forkWord = kForkWordAt + 4 * (spawn % kForkWords);
		std::mt19937 rng(seed);
		tZTanswerCounts &c = self.counts();
		tCIp h = nullptr;
		for (int k = 0; k < 100 && !(h = open(node)); ++k)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		if (!h)
			return 101;
		while (!self.stopAsked()) {
			const unsigned pick = rng() % 100;
			if (pick < 35) {
				c.ownWord(h, 0, kWordAt + 4 * index, tCIU32(rng()));
			} else if (pick < 50) {
				c.standard(h, 0);
			} else if (pick < 68) {
				std::vector<tCIU8> bytes(4 * (1 + rng() % (kBlockSpan / 4)));
				for (tCIU8 &b : bytes)
					b = tCIU8(rng());
				c.ownBlock(h, 0, kBlockAt + kBlockSpan * index, bytes);
			} else if (pick < 90) {
				// Affinity to link 0, the caller and a count above.
				c.linkWord(h, (index + 1) << 24 | (rng() & 0xFFFF) << 8 | 1u, 1u);
			} else if (pick < 94) {
				++c.bringUps;
				char sample[] = "CXPArea640x480x8.ztml";
				if (CiVFGapplyCameraFile(h, sample) != kCIEnoErr)
					++c.bringUpsFailed;
			} else {
				++c.forks;
				const uint32_t childSeed = uint32_t(rng());
				cZTchild child([&](cZTchild &me) {
					return forkedChild(me, h, node, forkWord, childSeed);
				});
				const int code = child.finish(60);
				c.add(child.counts());
				if (code == 2) {
					++c.wrong;
					c.note("an inherited handle was not refused%.0u%.0u%.0u", 0, 0, 0);
				} else if (code != 0) {
					++c.failed;
				}
			}
		}
		CiVFGclose(h);
		return 0;
	}
};

TEST_F(CXPchannelRandom, RandomSharingGivesEveryProcessItsOwnAnswers)
{
	const double seconds = envNumber("ZT_CXP_CHANNEL_SECONDS", 2);
	const uint32_t seed = uint32_t(envNumber("ZT_CXP_CHANNEL_SEED", 79));
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		std::mt19937 rng(seed + f.node);
		std::unique_ptr<cZTchild> workers[kWorkers];
		uint32_t spawned = 0;
		auto spawn = [&](unsigned index) {
			const unsigned spawn = spawned++;
			const uint32_t workerSeed = seed * 1000003u + f.node * 101u + spawn;
			const unsigned node = f.node;
			workers[index] = std::make_unique<cZTchild>([=](cZTchild &self) {
				return worker(self, node, index, spawn, workerSeed);
			});
		};
		for (unsigned i = 0; i < kWorkers; ++i)
			spawn(i);
		tZTanswerCounts total;
		int stops = 0, kills = 0;
		const auto until =
		    std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < until) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10 + rng() % 90));
			const unsigned action = rng() % 10, i = rng() % kWorkers;
			if (action < 4) {
				++stops;
				workers[i]->signal(SIGSTOP);
				std::this_thread::sleep_for(std::chrono::milliseconds(1 + rng() % 30));
				workers[i]->signal(SIGCONT);
			} else if (action < 6) {
				++kills;
				workers[i]->signal(SIGKILL);
				ASSERT_TRUE(workers[i]->reap());
				total.add(workers[i]->counts());
				spawn(i);
			}
		}
		for (std::unique_ptr<cZTchild> &w : workers) {
			EXPECT_EQ(w->finish(60), 0) << "a worker that did not end by itself";
			total.add(w->counts());
		}
		std::printf("%s: %s; %d bring-ups (%d failed), %d forks; %d stops, %d kills\n",
		            f.name, total.text().c_str(), total.bringUps, total.bringUpsFailed,
		            total.forks, stops, kills);
		EXPECT_EQ(total.wrong, 0) << total.text();
		EXPECT_GT(total.accesses, 0);
	}
}

} // namespace
