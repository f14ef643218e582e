// The identity check of a CoaXPress firmware file: its product and, by board, its selector.
#pragma once

#include "board/core/ZTciLibBase.h"

// One board model of a family: the selector of its first and of its second revision.
struct tCXPselector {
	tCIU32 pciDeviceId;
	const char *markI;
	const char *markII; // nullptr: the family never reads the revision
};

// What a family requires of its firmware files, and the names its messages carry.
struct tCXPfirmwareRule {
	const char *className;  // "cZTVFGHlsCXP"
	const char *keywordTag; // prefix of the two missing-keyword messages
	const char *product;
	const tCXPselector *selectors;
	int selectorCount;
	bool decimalDevId; // the unknown-device message gives the id in decimal
};

// The verdict and the one message the family logs (an error unless code is 0).
struct tCXPfirmwareVerdict {
	tCIRC code;
	char text[256];
};

// revision: the master's FPGA id (0 unknown, above 1 second revision); families that do not
// read it pass 1.
tCXPfirmwareVerdict CXPcheckFirmware(const tCXPfirmwareRule &rule, tCItypedData *firmware,
                                     tCIU32 pciDeviceId, tCIU32 revision);
