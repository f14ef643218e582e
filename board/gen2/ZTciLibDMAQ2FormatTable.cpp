// The tap-geometry and bit-depth tables of the second-generation video format.
#include "board/gen2/ZTciLibDMAQ2.h"

#include "PRD.h"

// Zones read from the ends (E) take extraction 1, from the middle (M) extraction 2; three
// names share code 1, and codes 2 and 3 are not used.
const tFmtSpec cZTVFGDMAQ2::sGn2FmtMap[] = {
    {"Standard", 1, 1, 1, 0},  {"1X-1Y", 1, 1, 1, 0},     {"1X", 1, 1, 1, 0},
    {"1X2-1Y", 4, 1, 2, 0},    {"2X-1Y", 5, 2, 1, 0},     {"2XE-1Y", 6, 2, 1, 1},
    {"2XM-1Y", 7, 2, 1, 2},    {"1X-2Y", 8, 1, 1, 0},     {"1X-2YE", 9, 1, 1, 0},
    {"1X3-1Y", 10, 1, 3, 0},   {"1X4-1Y", 11, 1, 4, 0},   {"4X-1Y", 12, 4, 1, 0},
    {"2X2-1Y", 13, 2, 2, 0},   {"2X2E-1Y", 14, 2, 2, 1},  {"2X2M-1Y", 15, 2, 2, 2},
    {"1X2-2YE", 16, 1, 2, 0},  {"2X-2YE", 17, 2, 1, 0},   {"2XE-2YE", 18, 2, 1, 1},
    {"2XM-2YE", 19, 2, 1, 2},  {"1X5-1Y", 20, 1, 5, 0},   {"1X5-2YE", 21, 1, 5, 0},
    {"1X5-2YM", 22, 1, 5, 0},  {"1X6-1Y", 23, 1, 6, 0},   {"6X-1Y", 24, 6, 1, 0},
    {"1X8-1Y", 25, 1, 8, 0},   {"8X-1Y", 26, 8, 1, 0},    {"4X2-1Y", 27, 4, 2, 0},
    {"5X2-1Y", 28, 5, 2, 0},   {"5X2-2YE", 29, 5, 2, 0},  {"5X2-2YM", 30, 5, 2, 0},
    {"2X2E-2YE", 31, 4, 2, 1}, {"1X10-1Y", 32, 1, 10, 0}, {"10X-1Y", 33, 10, 1, 0},
    {"Custom", 34, 1, 1, 0},   {nullptr, -1, -1, -1, -1},
};

// Searched in order: bits -2 matches any depth, taps -1 any tap count. The modes are the
// pixel router's Camera Link modes.
const tBppTapSpec cZTVFGDMAQ2::sGn2bppTapMap[] = {
    {-2, 10, TenTap8bit},
    {10, 8, EightTap10Bit},
    {8, -1, BaseMedFull8Bit},
    {24, -1, BaseMedFull8Bit},
    {32, -1, BaseMedFull8Bit},
    {10, -1, BaseMedFull10to12Bit},
    {12, -1, BaseMedFull10to12Bit},
    {30, -1, BaseMedFull10to12Bit},
    {36, -1, BaseMedFull10to12Bit},
    {14, -1, BaseMedFull14to16Bit},
    {16, -1, BaseMedFull14to16Bit},
    {48, -1, BaseMedFull14to16Bit},
    {-1, -1, -1},
};
