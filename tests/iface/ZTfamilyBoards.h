// One board of each family in the default set and how a test brings it up through the C
// interface: the first generation from its board configuration, the others from a camera file.
#pragma once

#include "ZTci.h"
#include "support/ZTgen1InstallDir.h"
#include "support/ZTsimFixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct tFamily {
	const char *name;
	unsigned node;
	const char *cameraFile; // nullptr: CiVFGinitialize
	bool coaxpress;
};

inline const tFamily kFamilies[] = {
    {"Pilar", 0, nullptr, false},          {"PilarDIF", 1, nullptr, false},
    {"Tessel", 2, nullptr, false},         {"Hollis", 6, "cxpSingle.ztml", true},
    {"Orvik", 8, "orvikCL.ztml", false},   {"Ulo", 10, "cxpSingle.ztml", true},
    {"Rowan", 11, "cxpSingle.ztml", true},
};

// The bytes of one frame as the board lays it out; 0 without a set-up.
uint64_t ZTframeBytes(tCIp h);

// Memory for `frames` frames of `bytes` as the board places them in user memory: each rounded
// up to the mapping unit, the first on a unit; frame k of an acquisition lands at `frame(k)`.
struct tUserMemory {
	static constexpr uint64_t kUnit = 4096; // the default set's mapping unit
	uint32_t frames;
	uint64_t spacing;
	std::vector<uint8_t> block;
	uint8_t *data = nullptr;
	uint64_t size = 0;
	tUserMemory(uint32_t count, uint64_t bytes)
	    : frames(count), spacing((bytes + kUnit - 1) / kUnit * kUnit),
	      block(count * spacing + kUnit)
	{
		data = block.data() + (kUnit - uintptr_t(block.data()) % kUnit) % kUnit;
		size = block.size() - kUnit;
	}
	const uint8_t *frame(uint32_t k) const { return data + (k % frames) * spacing; }
	void fill(uint8_t value) { std::fill(block.begin(), block.end(), value); }
	bool holds(uint8_t value) const
	{
		return std::all_of(block.begin(), block.end(),
		                   [value](uint8_t b) { return b == value; });
	}
};

// The default set with every board's camera, waits in virtual time and frames only when a test
// emits them; the first generation's sample files searched first.
class cFamilyBoardsTest : public cZTsimTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Opens the family's board with `flags` and brings it up; false, with the handle left open
	// or null, when a step fails.
	static bool bringUp(const tFamily &f, tCIU32 flags, tCIp *h);

	ZTgen1InstallDir dir_{ZT_INSTALL_FIXTURES};
};
