// A tiny fake driver behind the device seam for the board-core tests.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/core/ZTdriverRequests.h"

struct tFakeDevice {
	int openErrno = 0;          // open fails with this when non-zero
	int nextFd = 100;           // descriptor handed out by the next open
	std::string driverName = kZTdriverName;
	uint32_t version = kZTdriverIfaceVersion;
	tZTstatusStatic statusStatic{};
	tZTstatusDynamic statusDynamic{};
	std::map<uint32_t, int> failWith;   // request code -> errno of every such request
	int staleTransitions = 0;           // transitions refused with EINVAL before one is taken
	uint32_t stateWhenStale = 0;        // state the driver moves to while refusing (0 keeps it)

	std::map<uint32_t, uint32_t> registers;
	std::map<uint32_t, int> failRegisterWrite;  // register -> errno of writes to it
	uint32_t ctab[512] = {};

	// Descriptor store by slot (bit 30 of a written slot number dropped, as the driver does),
	// and the firmware images written.
	std::map<uint32_t, std::vector<uint8_t>> descriptors;
	std::vector<std::vector<uint8_t>> flashWrites;

	std::set<int> openFds;
	std::vector<tZTreqRegWrite> registerWrites;
	std::vector<int> openFlags;
	std::vector<uint32_t> requests;
	std::vector<tZTreqStateTransition> transitions;
	std::vector<uint32_t> deviceFlagsSent;
	std::vector<std::string> driverLog;

	int count(uint32_t code) const;
};

// Installs a fresh fake into the device seam; Uninstall restores the system calls.
tFakeDevice &ZTinstallFakeDevice();
void ZTuninstallFakeDevice();
