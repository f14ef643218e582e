// Processes racing for one board's serial port, round after round: exactly one may win each
// round, and a port whose owner died must go to one of the next claimants.
#pragma once

#include <string>

#include "ZTci.h"

struct tZTserialRace {
	unsigned deviceIndex;
	tCIU32 dataBits, parity, stopBits, baudMultiple; // CiCLinit's settings
	int rounds;
	int contenders;
	int killEvery; // the round's winner is killed holding the port every this many rounds
};

// Runs the rounds in child processes of the caller; answers "" or what went wrong first (the
// round and what the contenders answered).
std::string ZTserialRaceRun(const tZTserialRace &race);

// One process claims the port and is killed inside CiCLinit at the first diagnostic whose
// format contains `deathPoint`; answers "" when it died there, else what happened.
std::string ZTserialDieInsideInit(const tZTserialRace &settings, const char *deathPoint);

// The owner, alive, holds the port while a process of a new PID namespace (where the owner's id
// names no process, or another one) claims it: the claimant must get kCIEresourceBusy and the
// owner keep the port. Once the owner is dead, a claimant of its namespace takes the port over.
// Answers "" or what went wrong; "skip: ..." where no PID namespace can be made.
std::string ZTserialClaimFromAnotherNamespace(const tZTserialRace &settings);

// The owner claims the port from a new PID namespace, where the claimant outside cannot tell it
// by its id: while it lives, a claimant outside (with a board opened before and one opened anew)
// gets kCIEresourceBusy and the owner keeps the port; once it is killed, the claimant's board
// opened before gets the port within a bounded wait. Answers "" or what went wrong; "skip: ..."
// where no PID namespace can be made.
std::string ZTserialOwnerInAnotherNamespace(const tZTserialRace &settings);
