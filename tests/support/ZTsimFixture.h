// Test fixture: a private simulated board set, attached for one test and removed after it.
#pragma once

#include "ZTsim.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class cZTsimTest : public ::testing::Test
{
protected:
	// The board set the test runs on: the name of a built-in set ("default", a model's
	// preset) or the text of a board-set file.
	virtual std::string boardSet() const { return "default"; }

	void SetUp() override;
	void TearDown() override;

	// Opens /dev/video<n> through the seam.
	int openNode(unsigned node, int flags);
	// One request through the seam: 0 or the errno.
	int request(int fd, uint32_t code, void *record);
	// The dynamic status as `fd` sees it.
	tZTstatusDynamic dynamic(int fd);
	// A state transition built on a fresh sequence number: 0 or the errno.
	int transition(int fd, uint32_t state, uint32_t argument);

	std::string shmName_;
	std::string setFile_;

private:
	// The environment as it was, restored after the test.
	std::string oldSpec_, oldName_;
	bool hadSpec_ = false, hadName_ = false;
};

// Unique shared-memory name for this process and call.
std::string ZTsimUniqueName(const char *tag);
// The entries of one request code in the simulator's request log, oldest first.
std::vector<tZTsimRequestEntry> ZTsimRequestsOf(uint32_t code);
