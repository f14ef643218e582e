// The CoaXPress frame grabbers of the default set as the samples find them: the built-in camera
// on host link 0 of each, the samples' folder (ZT_SAMPLES) as the install folder, virtual time;
// and children of the test process for the other processes of a board.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ZTci.h"
#include "support/ZTsimFixture.h"

class cZTcxpSampleBoards : public cZTsimTest
{
protected:
	struct tFamily {
		const char *name;
		unsigned node;
	};
	// One frame grabber of each CoaXPress family.
	static constexpr tFamily kFamilies[] = {{"Hollis", 6}, {"Ulo", 10}, {"Rowan", 11}};

	void SetUp() override
	{
		cZTsimTest::SetUp();
		const char *dirs = std::getenv("ZENTREL_INSTALL_DIRS");
		hadDirs_ = dirs != nullptr;
		oldDirs_ = dirs ? dirs : "";
		setenv("ZENTREL_INSTALL_DIRS", ZT_SAMPLES, 1);
		const int wiring[4] = {0, -1, -1, -1};
		for (const tFamily &f : kFamilies)
			ASSERT_EQ(ZTSimCXPAttachCamera(f.node, nullptr, wiring), 0) << f.name;
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	}
	void TearDown() override
	{
		if (hadDirs_)
			setenv("ZENTREL_INSTALL_DIRS", oldDirs_.c_str(), 1);
		else
			unsetenv("ZENTREL_INSTALL_DIRS");
		cZTsimTest::TearDown();
	}
	// The node opened with write access; nullptr when the open fails.
	static tCIp open(unsigned node)
	{
		tCIp h = nullptr;
		return CiVFGopen(node, 1, &h) == kCIEnoErr ? h : nullptr;
	}
	// Runs `body` in a child process, whose exit code `exitCode` gives: 0, -1 when the fork
	// failed.
	template <typename tBody> static int inChild(pid_t &child, tBody body)
	{
		child = fork();
		if (child == 0)
			_exit(body());
		return child > 0 ? 0 : -1;
	}
	// 255 when the child did not exit.
	static int exitCode(pid_t child)
	{
		int status = 0;
		if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
			return 255;
		return WEXITSTATUS(status);
	}

private:
	bool hadDirs_ = false;
	std::string oldDirs_;
};
