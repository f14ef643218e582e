// A CoaXPress test board with a simulated camera on its host link 0, in virtual time.
#pragma once

#include <string>
#include <vector>

#include "ZTcxpTestFamily.h"

class cZTcxpCameraTest : public cZTcxpTest
{
public:
	static constexpr unsigned kNode = kHollisNode;

protected:
	void SetUp() override;
	void TearDown() override;

	// The Hollis test board (node kNode) opened with write access, its camera on host link 0.
	cZTtestCXP *board_ = nullptr;
	tCIp handle_ = nullptr;

	// The board's second node (the same camera), opened with this retry budget and flags.
	cZTtestCXP *openSecond(const char *retry, unsigned flags = 1);
	// The command packets the camera decoded since the log was last cleared, oldest first.
	std::vector<tZTsimCXPPacket> packets() const;
	// Captured diagnostics whose text begins with `prefix`.
	std::vector<tPushed> pushedFrom(const std::string &prefix) const;
	// Puts host link `link` and the camera on it to CoaXPress 2.0 (true) or 1.1.
	void useVersion2(bool on, unsigned link = 0);
	// A fault of the camera on host link 0 (the simulator's names).
	void fault(const char *name, uint32_t value, uint32_t value2 = 0, int count = 1);
	// Virtual seconds now.
	static double now();
	// Starts a new camera wired as given on the test board (a description text or the
	// built-in camera); the previous one is detached.
	void attachCamera(std::vector<int> wiring, const std::string &description = "");
	std::string writeFile(const std::string &name, const std::string &bytes);

private:
	std::vector<std::string> files_;
};
