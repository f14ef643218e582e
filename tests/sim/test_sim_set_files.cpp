// Board-set files named by ZENTREL_SIM: only a regular file of bounded size is read; anything
// else leaves a process without video nodes and one line that says why.
#include "ZTci.h"
#include "ZTsim.h"
#include "sim/ZTsimState.h"
#include "support/TempDir.h"
#include "support/ZTgrowingFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// What a fresh process with ZENTREL_SIM=<spec> sees: the answers of its first calls and what
// it wrote to stderr.
struct tChild {
	bool exited = false; // ended by itself (no abort, no hang)
	tCIRC enumRc = 1, openRc = 1;
	tCIU32 count = 0;
	std::string err;
};

// The device seam is chosen once per process: every case runs in a child of its own, whose
// parent (this test program) never touched the seam.
tChild runWith(const std::string &spec)
{
	tChild out;
	int results[2], errors[2];
	if (pipe(results) != 0 || pipe(errors) != 0)
		return out;
	const std::string name = "/ztsim-setfile-" + std::to_string(getpid());
	pid_t child = fork();
	if (child == 0) {
		dup2(errors[1], 2);
		close(results[0]);
		close(errors[0]);
		setenv("ZENTREL_SIM", spec.c_str(), 1);
		setenv("ZENTREL_SIM_NAME", name.c_str(), 1);
		tCIU32 count = 0;
		const tCIRC enumRc = CiSysVFGenum(&count);
		tCIp h = nullptr;
		const tCIRC openRc = CiVFGopen(0, 1, &h);
		if (h)
			CiVFGclose(h);
		const int words[3] = {enumRc, openRc, int(count)};
		(void)!write(results[1], words, sizeof words);
		ZTSimDeactivate();
		ZTSimDestroy(name.c_str());
		_exit(0);
	}
	close(results[1]);
	close(errors[1]);
	// A FIFO once blocked the first open for ever: a generous bound, then the child goes.
	pollfd p{results[0], POLLIN, 0};
	if (poll(&p, 1, 60000) == 1) {
		int words[3] = {1, 1, 0};
		if (read(results[0], words, sizeof words) == sizeof words) {
			out.enumRc = words[0];
			out.openRc = words[1];
			out.count = tCIU32(words[2]);
		}
	} else {
		kill(child, SIGKILL);
	}
	int status = 0;
	waitpid(child, &status, 0);
	out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
	char buf[4096];
	for (ssize_t n; (n = read(errors[0], buf, sizeof buf)) > 0;)
		out.err.append(buf, size_t(n));
	close(results[0]);
	close(errors[0]);
	return out;
}

// One Pilar at video0, then comment lines up to `bytes` in all.
std::string setText(uint64_t bytes)
{
	std::string text =
	    "video0 zentrel board=0 switch=0 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 "
	    "master=1 name=\"PLR-PCE-CLB\"\n";
	while (text.size() < bytes) {
		std::string line(std::min<uint64_t>(200, bytes - text.size()), 'x');
		line.front() = '#';
		line.back() = '\n';
		text += line;
	}
	return text;
}

TEST(SimSetFiles, OnlyARegularFileOfBoundedSizeIsRead)
{
	TempDir dir;
	const std::string fifo = dir.file("set.fifo");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const std::string atBound = dir.file("at-bound.set"), pastBound = dir.file("past-bound.set");
	std::ofstream(atBound) << setText(ZTsim::kMaxBoardSetBytes);
	std::ofstream(pastBound) << setText(ZTsim::kMaxBoardSetBytes + 1);
	// Sparse, so it costs no room: the size alone refuses it, before a byte is read.
	const std::string huge = dir.file("huge.set");
	{
		const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(ftruncate(fd, off_t(1) << 34), 0);
		close(fd);
	}
	// Looks empty and reads on past the bound, as a set file does that grows while it is read.
	const ZTgrowingFile growing(ZTsim::kMaxBoardSetBytes + 1);
	ASSERT_TRUE(growing.ready());
	const struct {
		std::string spec, why;
	} refused[] = {
	    {growing.path(), "larger than 1048576 bytes"},
	    {"/dev/zero", "not a regular file"},
	    {fifo, "not a regular file"},
	    {dir.path(), "not a regular file"},
	    {pastBound, "larger than 1048576 bytes"},
	    {huge, "larger than 1048576 bytes"},
	    {dir.file("missing.set"), "cannot read (No such file or directory)"},
	};
	for (const auto &c : refused) {
		SCOPED_TRACE(c.spec);
		const tChild r = runWith(c.spec);
		ASSERT_TRUE(r.exited) << "the process must return: no abort, no block";
		EXPECT_EQ(r.enumRc, kCIEnoAccessibleVideo);
		EXPECT_EQ(r.openRc, kCIEnoAccessibleVideo);
		EXPECT_EQ(r.err,
		          "ztsim: ZENTREL_SIM=" + c.spec + ": " + c.why + "; no video nodes\n");
	}
	const tChild ok = runWith(atBound);
	ASSERT_TRUE(ok.exited);
	EXPECT_EQ(ok.enumRc, kCIEnoErr);
	EXPECT_EQ(ok.count, 1u);
	EXPECT_EQ(ok.openRc, kCIEnoErr) << "a file of exactly the bound is read";
	EXPECT_EQ(ok.err, "");
}

} // namespace
