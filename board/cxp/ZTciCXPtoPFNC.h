// The exported pixel-format table of CoaXPress cameras: GenICam PFNC names and codes beside the
// CoaXPress 1.x codes and the bit depth a camera-file query answers.
#pragma once

#include "ZTciTypes.h"
#include "ZTexport.h"

// One row; the end row has an empty name, PFNC code 0, 1.x code 0xFFFF and bit depth 0.
struct tCXPpfncRow {
	char name[256];
	tCIU32 pfnc;
	tCIU32 cxp1;  // 0xFFFF: no CoaXPress 1.x code
	tCIU32 depth; // 0xFFFF: no bit depth given
	char description[256];
};

constexpr unsigned kCXPpfncRows = 242; // before the end row

ZT_EXPORT extern const tCXPpfncRow CXPToPFNC[kCXPpfncRows + 1];
