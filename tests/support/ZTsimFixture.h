// Test fixture: a private simulated board set, attached for one test and removed after it.
#pragma once

#include "ZTsim.h"
#include "board/ZTdeviceSeam.h"

#include <gtest/gtest.h>

#include <string>

class cZTsimTest : public ::testing::Test {
protected:
	// The board set the test runs on: "default" or the text of a board-set file.
	virtual std::string boardSet() const { return "default"; }

	void SetUp() override;
	void TearDown() override;

	// Opens /dev/video<n> through the seam.
	int openNode(unsigned node, int flags);
	// One request through the seam: 0 or the errno.
	int request(int fd, uint32_t code, void *record);

	std::string shmName_;
	std::string setFile_;
};

// Unique shared-memory name for this process and call.
std::string ZTsimUniqueName(const char *tag);
