// A display made as the Python module makes one, and readers of the dump it writes.
#pragma once

#include "PictoraTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// One line of the dump log.
struct DumpLine {
	uint64_t window = 0;
	uint64_t frame = 0;
	uintptr_t buffer = 0;
	uint64_t width = 0;
	uint64_t height = 0;
	int format = 0;
	int setup = 0;
	int running = 0;
};

// The dump folder every window of this test program writes to (set before any test runs).
const std::string &dumpFolder();
std::vector<uint8_t> readDumpFile(const std::string &name);
// The log lines of one window, oldest first.
std::vector<DumpLine> dumpLines(uint64_t window);
// The window as the video thread sees it, after everything posted before.
PictoraTestWindowState windowState(PTWindow window);

// An application with one window; destroyed at the end of the test unless a test did.
class PictoraDisplay : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;
	// Sets the frame and waits until the window drew it; answers its dump line.
	DumpLine drawAndWait(const void *buffer, uint64_t width, uint64_t height, PTFormat format);

	PTApp app = nullptr;
	PTWindow window = nullptr;
	PTRawImage image{};
};
