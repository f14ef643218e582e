// The register maps of the CoaXPress families: named bit fields and the registers they implement.
#pragma once

#include "board/core/ZTciLibBase.h"

// One family's map, built on first use and shared by all its objects. The field rows are in
// index order and end with a row of all ones and a null name; the active registers ascend and
// end with 0xFFFFFFFF. Per-link registers of link n are those of link 0 plus 32 n.
struct tZTcxpRegisterMap {
	const tRegFieldStruct *fieldStruct;
	int fieldCount; // rows before the end row
	tCIU32 *activeReg;
	int activeCount; // registers before the end mark
};

// Hollis and Rowan boards have the same map; Ulo boards lack most per-link rows of links 1-3.
const tZTcxpRegisterMap &sHlsCXP_map();
const tZTcxpRegisterMap &sRwnCXP_map();
const tZTcxpRegisterMap &sUloCXP_map();
