// Boards of every CoaXPress link layout: a four-link Hollis and a four-link Rowan with all their
// frame grabbers, one-link Ulo and Rowan boards and a node with a VFG number above 3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZTcxpTestFamily.h"

class cZTcxpLinkBoards : public cZTcxpTest
{
public:
	// A write to one camera address: the value it carried, its host link and time.
	struct tWrite {
		uint32_t hostLink, value;
		uint64_t time;
	};

protected:
	// Hollis 0x7000 VFG 0-3, Rowan 0xB04E VFG 0-3, Ulo 0xA001, Rowan 0xB01E, VFG 5.
	static constexpr unsigned kHollis4 = 0, kRowan4 = 4, kUlo = 8, kRowan1 = 9, kVfg5 = 10;

	std::string boardSet() const override;
	void SetUp() override;
	void TearDown() override;

	// A camera (the built-in one, or a description text) wired to the board of `node`.
	void attach(unsigned node, std::vector<int> wiring, const std::string &description = "");
	void physics(unsigned node, unsigned hostLink, const tZTsimCXPLinkPhysics &p);
	// The command packets of the board of `node` since its log was cleared, oldest first.
	std::vector<tZTsimCXPPacket> packets(unsigned node) const;
	// Of those, the writes to `address`.
	std::vector<tWrite> writesTo(unsigned node, uint32_t address) const;
	std::vector<uint32_t> readsOf(unsigned node, uint32_t address) const; // host links
	uint32_t cameraReg(unsigned node, unsigned hostLink, uint32_t address) const;
	uint32_t boardReg(unsigned node, uint32_t reg) const;
	// Typed-data lists put in place of the configuration and camera lists, freed after.
	tCItypedData *list(cZTtestCXP *b, std::vector<std::pair<std::string, std::string>> items);
	std::vector<tPushed> pushedFrom(const std::string &prefix) const;
	static double now() { return cZTVFG::GetTOD(); }

private:
	std::vector<std::string> files_;
	std::vector<tCItypedData *> lists_;
};
