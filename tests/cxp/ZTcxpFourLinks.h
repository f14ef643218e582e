// A four-link CoaXPress board with one camera on all its host links, for the link-block tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZTcxpTestFamily.h"

// Nodes 0 (VFG0, master) and 1 (VFG1) of one four-link Hollis board; the built-in camera is
// wired to host links 0 to 3 and the simulator runs on its virtual clock.
class cZTcxpFourLinks : public cZTcxpTest
{
protected:
	static constexpr unsigned kMaster = 0, kSlave = 1;

	std::string boardSet() const override;
	void SetUp() override;

	static constexpr uint32_t linkReg(uint32_t link, uint32_t reg0) { return reg0 + 32 * link; }
	// What the board holds, without a request of the library's.
	uint32_t peek(uint32_t reg, unsigned node = kMaster);
	uint32_t eventWords(uint32_t link) { return peek(linkReg(link, 124)) >> 16; }
	std::vector<tZTsimCXPEventAck> acks();
	// Register requests since the request log was last cleared.
	size_t registerRequests();
};

// An event message: size in bytes (its first word included), namespace, event ID, timestamp.
std::vector<uint32_t> ZTcxpEventMessage(uint32_t nameSpace, uint32_t eventID, uint64_t timestamp,
                                        const std::vector<uint32_t> &data);
