// The exposure waveform as a two-segment program of the main timing sequencer, routed to the
// camera controls and the trigger and encoder inputs through the SEL_* fields.
#pragma once

#include "ZTciTypes.h"

// Result codes besides 0 and, from the getter, the board library's own codes.
enum tZTexposureResult : int {
	kZTexpNoNTG = 60,           // reserved: never produced
	kZTexpOutOfRange = 61,      // a period outside 0.0003 .. 102 300 000 ms, or not finite
	kZTexpLongerThanPeriod = 62,
	kZTexpUnknownMode = 63,     // trigger mode above 2
	kZTexpNotAccepted = 64,     // the sequencer refused the program
};

// Exported with their argument types in their names: the module's own entries, not the C
// interface's.
#define ZT_EXPOSURE_EXPORT __attribute__((visibility("default")))

// Validates before touching the board, loads the program, then routes the waveform.
ZT_EXPOSURE_EXPORT int CiExposureControlSet(tCIp h, double ExposurePeriod, double LineFramePeriod,
                                            tCIU32 TriggerMode, bool AssertHigh,
                                            tCIU32 OutputSignal);
// Reads the program and the routing back; kCIEnullArg for a null output, writing nothing.
ZT_EXPOSURE_EXPORT int CiExposureControlGet(tCIp h, double *ExposurePeriod,
                                            double *LineFramePeriod, tCIU32 *TriggerMode,
                                            bool *AssertHigh, tCIU32 *OutputSignal);
