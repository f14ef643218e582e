// One board of each family in the default set and how a test brings it up through the C
// interface: the first generation from its board configuration, the others from a camera file.
#pragma once

#include "ZTci.h"
#include "support/ZTgen1InstallDir.h"
#include "support/ZTsimFixture.h"

#include <string>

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
