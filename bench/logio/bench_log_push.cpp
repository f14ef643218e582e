// One diagnostic through the message push: no server (no pipe, or a pipe nobody reads), a
// reading server, a stalled one.
#include "logio/ZTLogClientPush.h"
#include "logio/ZTLogIOSyncClass.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ZTbenchRatio.h"

namespace
{

// A private server directory for one benchmark.
class cDir
{
public:
	cDir()
	{
		char name[] = "/tmp/zt-bench-log-XXXXXX";
		if (mkdtemp(name))
			mPath = name;
	}
	~cDir()
	{
		if (!mPath.empty()) {
			unlink((mPath + ZTLogIOSyncClass::PipeName).c_str());
			rmdir(mPath.c_str());
		}
	}
	const std::string &path() const { return mPath; }
	std::string pipe() const { return mPath + ZTLogIOSyncClass::PipeName; }

private:
	std::string mPath;
};

const char kText[] = "cZTVFG::RegPeek: 0x00000005 is 0x12345678";

// The floor the push used to pay per message without a server: one failed open.
void BM_FailedOpen(benchmark::State &state)
{
	cDir dir;
	const std::string path = dir.pipe();
	for (auto _ : state) {
		int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
		benchmark::DoNotOptimize(fd);
		if (fd >= 0)
			close(fd);
	}
}
BENCHMARK(BM_FailedOpen);

void BM_PushNoServer(benchmark::State &state)
{
	cDir dir;
	for (auto _ : state)
		benchmark::DoNotOptimize(
		    ZTLogClientMessagePushTo(dir.path(), 1, 1, "LDB Message", kText));
}
BENCHMARK(BM_PushNoServer);

// A pipe left behind by a server that is gone.
void BM_PushNoReader(benchmark::State &state)
{
	cDir dir;
	mkfifo(dir.pipe().c_str(), 0600);
	for (auto _ : state)
		benchmark::DoNotOptimize(
		    ZTLogClientMessagePushTo(dir.path(), 1, 1, "LDB Message", kText));
}
BENCHMARK(BM_PushNoReader);

void BM_PushReadingServer(benchmark::State &state)
{
	cDir dir;
	mkfifo(dir.pipe().c_str(), 0600);
	int reader = open(dir.pipe().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	std::atomic<bool> stop{false};
	std::thread drain([&] {
		char buffer[65536];
		while (!stop) {
			pollfd p{reader, POLLIN, 0};
			if (poll(&p, 1, 10) > 0)
				while (read(reader, buffer, sizeof buffer) > 0) {
				}
		}
	});
	for (auto _ : state)
		benchmark::DoNotOptimize(
		    ZTLogClientMessagePushTo(dir.path(), 1, 1, "LDB Message", kText));
	stop = true;
	drain.join();
	close(reader);
}
BENCHMARK(BM_PushReadingServer);

// A reader holds the pipe and never reads: the first message waits its bound, before timing;
// the others are counted as lost without a wait.
void BM_PushStalledServer(benchmark::State &state)
{
	cDir dir;
	mkfifo(dir.pipe().c_str(), 0600);
	int reader = open(dir.pipe().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	int writer = open(dir.pipe().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	std::vector<char> block(4096, 'z');
	while (write(writer, block.data(), block.size()) > 0) {
	}
	while (write(writer, block.data(), 1) > 0) {
	}
	ZTLogClientMessagePushTo(dir.path(), 1, 1, "LDB Message", kText);
	for (auto _ : state)
		benchmark::DoNotOptimize(
		    ZTLogClientMessagePushTo(dir.path(), 1, 1, "LDB Message", kText));
	close(writer);
	close(reader);
}
BENCHMARK(BM_PushStalledServer);

} // namespace

int main(int argc, char **argv)
{
	return ZTbenchMain(argc, argv,
	                   {{"BM_PushNoServer", nullptr, 2e-6},
	                    {"BM_PushNoServer", "BM_FailedOpen", 1.0},
	                    {"BM_PushNoReader", nullptr, 2e-6},
	                    {"BM_PushNoReader", "BM_FailedOpen", 1.0},
	                    {"BM_PushReadingServer", nullptr, 0},
	                    {"BM_PushStalledServer", nullptr, 0}});
}
