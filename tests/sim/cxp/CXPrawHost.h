// A CoaXPress host made of raw register requests, for tests of the simulated board and camera.
#pragma once

#include "support/ZTsimFixture.h"

#include <cstdint>
#include <string>
#include <vector>

// The test's own CRC (bit by bit, independent of the simulator's table-driven one).
uint32_t testCrc(const std::vector<uint32_t> &words);

// Command packets: `tag` -1 for one without tag word; the CRC word closes them.
std::vector<uint32_t> readPacket(uint32_t address, uint32_t size, int tag = -1);
std::vector<uint32_t> writePacket(uint32_t address, const std::vector<uint8_t> &bytes,
                                  int tag = -1);
std::vector<uint32_t> withCrc(std::vector<uint32_t> words);

// The link-0 number of a link-block register, moved to `link`.
constexpr uint32_t linkReg(uint32_t link, uint32_t reg0)
{
	return reg0 + 32 * link;
}

// A board set of CoaXPress boards: node 0 and 1 one four-link board (type 4), node 2 a two-link
// board (type 5), node 3 a one-link board (type 11), node 4 a board of another family.
class cCXPsimTest : public cZTsimTest
{
protected:
	std::string boardSet() const override;
	void SetUp() override;
	void TearDown() override;

	uint32_t read(unsigned node, uint32_t reg);
	void write(unsigned node, uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFFu);
	// Puts `words` into the send FIFO of `link` and sets COM_SEND_GO.
	void send(unsigned node, uint32_t link, const std::vector<uint32_t> &words);
	uint32_t rcvCount(unsigned node, uint32_t link);
	// Takes every word the receive FIFO holds.
	std::vector<uint32_t> drain(unsigned node, uint32_t link);
	// Sends, lets `waitUs` of virtual time pass, and takes what came.
	std::vector<uint32_t> exchange(unsigned node, uint32_t link, const std::vector<uint32_t> &p,
	                               uint64_t waitUs = 1000);
	// Reads `size` bytes from `address` in chunks of at most `chunk`; empty on a bad answer.
	std::string readBlock(unsigned node, uint32_t link, uint32_t address, uint32_t size,
	                      uint32_t chunk);
	// Attaches the built-in camera or a description text (written to a file).
	void attach(unsigned node, std::vector<int> wiring, const std::string &description = "");
	// The last packet of the board's log.
	tZTsimCXPPacket lastPacket(unsigned node);
	std::string writeFile(const std::string &name, const std::string &text);

	int fd_[5] = {-1, -1, -1, -1, -1};
	std::vector<std::string> files_;
};
