// Test fixture for board identity and the serial flash: real Orvik objects on a board set of
// both revisions, firmware files written by the test, the flash as the simulator holds it.
#pragma once

#include <string>
#include <vector>

#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

class cFlashTest : public cZTsimTest
{
protected:
	// An Orvik 2xE pair (master 0, slave 1), a 1xE (2, Mark II once marked), a 4xB (3), a 1xB
	// (4) and a 2xE pair still without firmware (master 5, slave 6).
	static constexpr unsigned kMaster = 0, kSlave = 1, kMarkII = 2, k4xB = 3, k1xB = 4,
	                          kNoFirmware = 5, kNoFirmwareSlave = 6;

	std::string boardSet() const override;
	void SetUp() override;
	void TearDown() override;

	// Opens a node through the factory (the Orvik family); nullptr when the open failed.
	cZTVFG *open(unsigned node, unsigned flags = 1);
	// The firmware file of an Orvik board: its header and the image.
	std::string firmwareFile(const std::string &name, const std::vector<uint8_t> &image,
	                         const char *selector = "ORV-PC2-CL-2xE",
	                         const char *product = "Orvik-CL");
	// The flash bytes as stored (bit-reversed).
	std::vector<uint8_t> stored(unsigned node, uint32_t address, uint32_t size);
	tZTsimFlashCounts counts(unsigned node);
	uint32_t reg(unsigned node, uint32_t number);
	// Requests of one code on a node since the log was last cleared.
	std::vector<tZTsimRequestEntry> requests(uint32_t code, unsigned node);
	// Register writes on a node as "W<reg> <value hex>/<mask hex>".
	std::vector<std::string> registerWrites(unsigned node, uint32_t onlyReg = 0);
	bool pushed(const std::string &text) const;
	bool pushedContaining(const std::string &part) const;

	TempDir dir_;
	std::vector<tCIp> opened_;
};

extern std::vector<std::string> gFlashPushed;

// A byte with its bit order reversed, written apart from the library's.
inline uint8_t ZTtestReversed(uint8_t b)
{
	uint8_t r = 0;
	for (int i = 0; i < 8; ++i)
		r = uint8_t(r << 1 | ((b >> i) & 1));
	return r;
}
