// Fixture of the board-core tests: fake driver, captured diagnostics, a test-only board class.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTfakeDevice.h"
#include "board/core/ZTciLibBase.h"

// A board object with the core's bodies; the families' camera-file parser answers
// kCIEnotImplemented and touching pages does nothing, since the fake frames are not mapped.
class cTestVFG : public cZTVFG {
public:
	using cZTVFG::cZTVFG;
	void SetLastStatus(tCIRC rc) { mLastStatus = rc; }
	void SetIntOpt(int n, int32_t value) { mIntOpt[n] = value; }
	void SetFramesMapped(bool mapped);
	void BreakGuard() { mTailGuard ^= 1; }
	void MendGuard() { mTailGuard ^= 1; }

	void DoTouchAllPages(tCIU8 *, tCIU64) override {}

private:
	uint8_t *mFakeFrame[1] = {};
};

struct tCallbackLine {
	std::string format;
	std::string text;
};
struct tLogLine {
	unsigned type;
	unsigned source;
	std::string title;
	std::string text;
};

// Every test starts with the fake driver installed, no option variable set, no process-wide
// callback, and the diagnostics of board objects captured.
class BoardCore : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Makes the capture the process-wide callback that new board objects take.
	void CaptureCallback();
	std::vector<std::string> CallbackTexts() const;
	std::vector<std::string> LogTexts(const std::string &title) const;
	bool Logged(const std::string &text) const;

	tFakeDevice *dev = nullptr;
};

// What the captured callback and log pushes received, in order.
extern std::vector<tCallbackLine> gCallback;
extern std::vector<tLogLine> gLog;
int ZTcaptureCallback(const char *format, ...);

extern const char *const kOptionVariables[15];
