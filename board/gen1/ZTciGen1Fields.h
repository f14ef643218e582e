// The register map of the first-generation boards: one description of the CON registers, and
// the builder that makes a family's field table and active-register list from it.
//
// A family's table holds, in row order: the bit fields of CON0 to CON51 (list A with the
// family's changes), registers ascending and bits ascending within a register; one
// whole-register row "CON<n>" for every register of that first section; the fields of the
// serial port's register file CON52 to CON63 (list U), which get no whole-register rows. The
// active-register list holds every register with a row in the first or the last section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "board/core/ZTciLibBase.h"

// One bit field of a register. Both bit numbers are inclusive, so the width is high - low + 1:
// CFREQ at bits 8 to 10 of CON0 is 3 bits wide.
struct tZTgen1Field {
	uint8_t reg;
	uint8_t low;  // lowest bit
	uint8_t high; // highest bit
	const char *name;
};

// clang-format off
// CON0 to CON51 as the Tessel boards have them.
inline constexpr tZTgen1Field kZTgen1ListA[] = {
	{0, 0, 0, "CFGDATA"}, {0, 1, 1, "CFGSTATUS"}, {0, 2, 2, "CFGEN"}, {0, 3, 3, "CFGDONE"},
	{0, 4, 4, "CFGCLOCK"}, {0, 5, 5, "FW_7MHZ"}, {0, 7, 7, "POCL_EN"}, {0, 8, 10, "CFREQ"},
	{0, 12, 13, "L_CLKCON"}, {0, 14, 14, "SEL_UCLK_7MHZ"}, {0, 15, 15, "RELOAD_FPGA"},
	{0, 16, 18, "FW_SEL"}, {0, 19, 19, "CPLD_MODE"},

	{1, 0, 2, "VCNT_RLS_ZERO"}, {1, 3, 5, "VCNT_RST"}, {1, 6, 8, "VCNT_LD"},
	{1, 9, 11, "VCNT_RLS_STK"}, {1, 12, 14, "ABORT_CON"}, {1, 15, 15, "NO_VB_WAIT"},
	{1, 16, 18, "ACQ_CON"}, {1, 19, 21, "FREEZE_CON"}, {1, 22, 22, "ACQ_SAFETY"},
	{1, 23, 23, "NO_RULE"}, {1, 24, 24, "INT_CTAB"}, {1, 25, 25, "INT_OVSTEP"},
	{1, 26, 26, "INT_HW"}, {1, 27, 27, "INT_TRIG"}, {1, 28, 28, "INT_SER"},
	{1, 29, 29, "INT_QUAD"}, {1, 30, 31, "INT_TRIGCON"},

	{2, 0, 2, "HCNT_RLS_ZERO"}, {2, 3, 5, "HCNT_RST"}, {2, 6, 8, "HCNT_LD"},
	{2, 9, 11, "HCNT_RLS_STK"}, {2, 12, 12, "RST_HVCOUNT"}, {2, 13, 13, "RST_DPM_ADDR"},
	{2, 14, 14, "CTABHOLD"}, {2, 15, 15, "CTAB_RLE"}, {2, 16, 18, "CC1_CON"},
	{2, 19, 21, "CC2_CON"}, {2, 22, 24, "CC3_CON"}, {2, 25, 27, "CC4_CON"},
	{2, 28, 30, "CMDWRITE"}, {2, 31, 31, "QTBSRC"},

	{3, 0, 1, "AQCMD"}, {3, 2, 3, "AQSTAT"}, {3, 4, 4, "FACTIVE"}, {3, 5, 7, "FCOUNT"},
	{3, 8, 23, "REV_DCC"}, {3, 24, 24, "AUX_DETECT"}, {3, 25, 25, "GPIN0"},
	{3, 26, 26, "GPIN1"}, {3, 27, 27, "GPIN2"}, {3, 28, 28, "GPIN3"}, {3, 29, 29, "GPIN4"},
	{3, 30, 31, "SW"},

	{4, 0, 0, "ENINT_CTAB"}, {4, 1, 1, "ENINT_OVSTEP"}, {4, 2, 2, "ENINT_HW"},
	{4, 3, 3, "ENINT_TRIG"}, {4, 4, 4, "ENINT_SER"}, {4, 5, 5, "ENINT_QUAD"},
	{4, 6, 6, "EOF_IN_AQ"}, {4, 7, 7, "INT_ANY"}, {4, 8, 8, "ENINT_ALL"}, {4, 9, 9, "AUX_CAM"},
	{4, 10, 10, "GPOUT0"}, {4, 11, 11, "GPOUT1"}, {4, 12, 12, "GPOUT2"}, {4, 13, 13, "GPOUT3"},
	{4, 14, 14, "GPOUT4"}, {4, 15, 15, "GPOUT5"}, {4, 16, 16, "GPOUT6"}, {4, 17, 17, "RST_SER"},
	{4, 18, 18, "OVS"}, {4, 19, 19, "RST_OVS"}, {4, 20, 20, "CL_DISABLE"},
	{4, 21, 22, "LCOUNT"}, {4, 23, 24, "PCOUNT"}, {4, 25, 26, "FENCOUNT"},
	{4, 27, 27, "POP_TOSS"}, {4, 28, 28, "PUMP_OFF"}, {4, 29, 29, "DMA_BUSY"},
	{4, 30, 30, "HAW_START"}, {4, 31, 31, "VAW_START"},

	{5, 0, 1, "SEL_TRIG"}, {5, 2, 2, "TRIGPOL"}, {5, 3, 3, "SW_TRIG"}, {5, 4, 5, "SELENC"},
	{5, 6, 6, "ENCPOL"}, {5, 7, 7, "SW_ENC"}, {5, 8, 8, "RD_TRIG_DIFF"},
	{5, 9, 9, "RD_TRIG_TTL"}, {5, 10, 10, "RD_TRIG_OPTO"}, {5, 11, 11, "RD_ENC_DIFF"},
	{5, 12, 12, "RD_ENC_TTL"}, {5, 13, 13, "RD_ENC_OPTO"}, {5, 14, 23, "TRIGGER_DELAY"},
	{5, 24, 24, "ENINT_EOF"}, {5, 25, 25, "INT_EOF"}, {5, 26, 26, "RD_FEN"},
	{5, 30, 30, "EN_TRIGGER"}, {5, 31, 31, "EN_ENCODER"},

	{6, 0, 16, "VCOUNT"}, {6, 17, 17, "LAL"}, {6, 18, 27, "ENC_DIV_M"}, {6, 28, 29, "HCOUNT"},
	{6, 30, 30, "TRIG_QUALIFIED"},

	{7, 0, 19, "AQ_COUNT"}, {7, 20, 20, "TRIG_FILT_BYPASS"}, {7, 21, 21, "ENC_FILT_BYPASS"},
	{7, 22, 22, "GEN_ONESHOT"}, {7, 23, 23, "TRIG_INT_FROM_SPARE"}, {7, 24, 24, "RD_SPARE"},
	{7, 25, 25, "TRIG_QUAL_W_SPARE"}, {7, 26, 28, "TRIG_ENC_FILTER"},
	{7, 29, 29, "EN_CL2_HW_ERR"}, {7, 30, 30, "NTG_TO_ENC"}, {7, 31, 31, "NTG_TO_TRIG"},

	{8, 0, 2, "GPOUT0_CON"}, {8, 3, 5, "GPOUT1_CON"}, {8, 6, 8, "GPOUT2_CON"},
	{8, 9, 11, "GPOUT3_CON"}, {8, 12, 14, "GPOUT4_CON"}, {8, 15, 17, "GPOUT5_CON"},
	{8, 18, 20, "GPOUT6_CON"}, {8, 21, 22, "AFPDF"}, {8, 23, 23, "AQBITS_SLAVED"},
	{8, 24, 27, "RLE_LOAD_H"}, {8, 28, 31, "RLE_LOAD_V"},

	{9, 0, 11, "MUX_REV"}, {9, 12, 15, "TRIM"}, {9, 16, 19, "FW_TYPE"}, {9, 20, 20, "DISPLAY"},
	{9, 21, 21, "CLIP"}, {9, 22, 22, "SHORT_FRAME"}, {9, 23, 23, "RST_CALC_BANK"},
	{9, 24, 29, "CALC_BANK"}, {9, 30, 31, "ACPL_MUL"},

	{10, 0, 16, "ACPL"}, {10, 17, 21, "FORMAT"}, {10, 22, 25, "VID_SOURCE"},
	{10, 26, 30, "PIX_DEPTH"}, {10, 31, 31, "FORCE_8BIT"},

	{11, 0, 14, "ALAST_ADD"}, {11, 15, 15, "DPM_WP"}, {11, 16, 30, "BLAST_ADD"},
	{11, 31, 31, "UART_MASTER"},

	{12, 0, 14, "CLAST_ADD"}, {12, 16, 30, "DLAST_ADD"},

	{13, 0, 31, "VIDEO_MASK"},

	{14, 0, 0, "SWRESET"}, {14, 1, 1, "FENPOL"}, {14, 2, 2, "LENPOL"}, {14, 3, 15, "BUTTONS"},
	{14, 16, 19, "SHIFT_RAW"}, {14, 20, 20, "SHIFT_RAW_LEFT"}, {14, 21, 23, "DELAY"},
	{14, 24, 24, "SWAP"}, {14, 25, 26, "UART_CON"}, {14, 28, 31, "DPM_SPLIT"},

	{15, 0, 23, "QENC_INTRVL_LL"}, {15, 24, 24, "QENC_DECODE"}, {15, 25, 26, "QENC_AQ_DIR"},
	{15, 27, 27, "QENC_INTRVL_MODE"}, {15, 28, 28, "QENC_NO_REAQ"},
	{15, 29, 29, "QENC_DUAL_PHASE"}, {15, 30, 30, "SCAN_STEP_TRIG"}, {15, 31, 31, "QENC_RESET"},

	{16, 0, 23, "QENC_INTRVL_UL"}, {16, 24, 25, "QENC_RESET_MODE"},
	{16, 26, 26, "QENC_RESET_REAQ"}, {16, 27, 27, "ENC_DIV_FORCE_DC"},
	{16, 28, 28, "ENC_DIV_OPEN_LOOP"}, {16, 29, 31, "ENC_DIV_FCLK_SEL"},

	{17, 0, 27, "NTG_RATE"}, {17, 30, 30, "NTG_ONESHOT"}, {17, 31, 31, "NTG_TRIG_MODE"},

	{18, 0, 16, "ALPF"}, {18, 17, 29, "TOP_REV"}, {18, 30, 30, "NTG_INVERT"},
	{18, 31, 31, "NTG_TIME_MODE"},

	{19, 0, 16, "LINES_TOGO"}, {19, 17, 19, "ENC_DIV_N"}, {19, 24, 24, "UART_MUTEX"},
	{19, 25, 31, "VFG_MBOX"},

	{20, 0, 7, "FIFO_EQ"}, {20, 8, 15, "VID_BRL"}, {20, 16, 23, "VIDEO_2DPM"},
	{20, 24, 25, "COLOR_MASK"}, {20, 26, 26, "SHIFT_DSP_SELECT"}, {20, 27, 30, "SHIFT_DSP"},
	{20, 31, 31, "SHIFT_DSP_LEFT"},

	{21, 0, 7, "RED_GAIN"}, {21, 8, 15, "GREEN_GAIN"}, {21, 16, 23, "BLUE_GAIN"},
	{21, 24, 26, "DECODER_OUT"}, {21, 28, 29, "BAYER_RAW_DEPTH"}, {21, 30, 31, "DECODER_PHASE"},

	{22, 0, 15, "FLASH_DATA"}, {22, 16, 31, "SCAN_STEP"},

	{23, 0, 7, "DPM_SIZE"}, {23, 13, 13, "VAW_SYNC_RESET"}, {23, 14, 14, "NO_CTAB_RESET"},
	{23, 15, 15, "CTAB_INT_CON"}, {23, 16, 23, "LINES_PER_INT"},
	{23, 30, 30, "RST_HVCOUNT_ON_AQ"}, {23, 31, 31, "FEN_INT_CON"},

	{24, 0, 15, "LUT_HOST_DATA"}, {24, 16, 19, "LUT_TYPE"}, {24, 23, 23, "LUT_ON"},
	{24, 24, 25, "LUT_BANK"}, {24, 26, 26, "LUT_NEW_STYLE"}, {24, 27, 27, "LUT_DATA_WRITE_SEL"},
	{24, 28, 29, "LUT_HOST_LANE"}, {24, 30, 30, "LUT_WEN"}, {24, 31, 31, "LUT_HOST_ACCESS"},

	{25, 0, 2, "DELAY_TAP1"}, {25, 3, 3, "DELAY_TAP1_SEL"}, {25, 8, 15, "FW_MODE"},
	{25, 16, 31, "LUT_HOST_ADDR"},

	{26, 0, 27, "NTG_EXPOSURE"}, {26, 30, 30, "NTG_RESET"}, {26, 31, 31, "NTG_SLAVE"},

	{27, 0, 25, "FLASH_ADDR"}, {27, 26, 26, "FLASH_WP"}, {27, 27, 27, "FLASH_RST"},
	{27, 28, 28, "FLASH_BE"}, {27, 29, 29, "FLASH_CE"}, {27, 30, 30, "FLASH_OE"},
	{27, 31, 31, "FLASH_WE"},

	{28, 0, 31, "FIRST_QUAD_PTR_LO"},

	{29, 0, 31, "FIRST_QUAD_PTR_HI"},

	{30, 0, 31, "CHAIN_DATA_SIZE_LO"},

	{31, 0, 31, "CHAIN_DATA_SIZE_HI"},

	{32, 0, 31, "CHAIN_DATA_TOGO_LO"},

	{33, 0, 31, "CHAIN_DATA_TOGO_HI"},

	{34, 0, 0, "DMA_AUTO_START"}, {34, 1, 1, "DMA_ABORT"}, {34, 2, 2, "DMA_DIRECTION"},
	{34, 3, 3, "DMA_DONE"}, {34, 4, 7, "DMA_STATUS"}, {34, 8, 8, "DMA_NO_RULE"},
	{34, 11, 11, "DMA_ONE_SHOT"}, {34, 15, 15, "DMA_PLDA_BUSY"}, {34, 16, 16, "DMA_INIT_FUNC"},
	{34, 17, 17, "DMA_PRIORITY"}, {34, 18, 18, "DMA_64_BIT"}, {34, 19, 19, "DMA_CHAINING"},
	{34, 20, 23, "DMA_COMMAND"}, {34, 24, 27, "DMA_BEN"}, {34, 28, 29, "LATCH_CONTROL"},

	{35, 0, 31, "XFR_PER_INT"},

	{40, 0, 7, "AFE_PORT_ADDR"}, {40, 8, 8, "AFE_PORT_WRITE"}, {40, 9, 9, "AFE_PORT_ACCESS"},

	{41, 0, 7, "AFE_PORT_DATA"}, {41, 8, 8, "AFE_PORT_BUSY"}, {41, 9, 9, "AFE_PORT_ERROR"},
	{41, 10, 10, "AFE_PORT_RESET"},

	{51, 0, 23, "QENC_COUNT"}, {51, 24, 24, "QENC_PHASEA"}, {51, 25, 25, "QENC_PHASEB"},
	{51, 26, 26, "QENC_DIR"}, {51, 27, 27, "QENC_INTRVL_IN"}, {51, 28, 28, "QENC_NEW_LINES"},
};

// The serial port's register file, CON52 to CON63, the same on every family.
inline constexpr tZTgen1Field kZTgen1ListU[] = {
	{52, 0, 7, "NS_DATA_IN"},
	{53, 0, 7, "NS_DATA_OUT"},
	{54, 0, 7, "NS_BAUD_DIV_LO"},
	{55, 0, 0, "NS_EINT_RECEIVE"}, {55, 1, 1, "NS_EINT_TRANSMIT"}, {55, 2, 2, "NS_EINT_LINE"},
	{55, 3, 3, "NS_EINT_MODEM"},
	{56, 0, 7, "NS_BAUD_DIV_HI"},
	{57, 0, 0, "NS_NO_INTS"}, {57, 1, 2, "NS_HIGH_INT"}, {57, 3, 3, "NS_TIMEOUT"},
	{57, 6, 7, "NS_FIFOS_ACTIVE"},
	{58, 0, 0, "NS_FIFO_ENABLE"}, {58, 1, 1, "NS_CLEAR_RECEIVE"},
	{58, 2, 2, "NS_CLEAR_TRANSMIT"}, {58, 3, 3, "NS_DMA_MULTIPLE"}, {58, 6, 7, "NS_TRIG_LEV"},
	{59, 0, 1, "NS_BITS"}, {59, 2, 2, "NS_STOPS"}, {59, 3, 3, "NS_PARITY_ENABLE"},
	{59, 4, 4, "NS_PARITY_EVEN"}, {59, 5, 5, "NS_PARITY_STICK"}, {59, 6, 6, "NS_BREAK"},
	{59, 7, 7, "NS_BAUD_DIV_ACCESS"},
	{60, 0, 0, "NS_DTR"}, {60, 1, 1, "NS_RTS"}, {60, 2, 2, "NS_OUT1"}, {60, 3, 3, "NS_OUT2"},
	{60, 4, 4, "NS_LOOP"},
	{61, 0, 0, "NS_DR"}, {61, 1, 1, "NS_OE"}, {61, 2, 2, "NS_PE"}, {61, 3, 3, "NS_FE"},
	{61, 4, 4, "NS_BI"}, {61, 5, 5, "NS_THRE"}, {61, 6, 6, "NS_TEMT"}, {61, 7, 7, "NS_FIFO"},
	{62, 0, 0, "NS_DCTS"}, {62, 1, 1, "NS_DDSR"}, {62, 2, 2, "NS_TERI"}, {62, 3, 3, "NS_DDCD"},
	{62, 4, 4, "NS_CTS"}, {62, 5, 5, "NS_DSR"}, {62, 6, 6, "NS_RI"}, {62, 7, 7, "NS_DCD"},
	{63, 0, 7, "NS_SCRATCH"},
};

// How a family's CON0 to CON51 differ from list A: fields it lacks and fields it adds (in any
// register below CON52), in two groups so that one family can build on another's changes.
struct tZTgen1Changes {
	// Names to leave out of list A. They are matched by text in any register, and a name that list
	// A does not have changes nothing. The filter does not touch the added groups, so a family can
	// drop a field and add one of the same name elsewhere.
	std::span<const char *const> dropped;
	// Fields merged into their registers by lowest bit, so their order here does not matter to the
	// table.
	std::span<const tZTgen1Field> added;
	std::span<const tZTgen1Field> addedToo;
};

// Tessel boards have list A as it is.
inline constexpr tZTgen1Changes kZTtesselChanges{};

// Pilar boards have no flash behind CON22 and CON27, and a memory port and the PoCL lines.
inline constexpr const char *kZTpilarDropped[] = {
	"FLASH_DATA", "FLASH_ADDR", "FLASH_WP", "FLASH_RST",
	"FLASH_BE", "FLASH_CE", "FLASH_OE", "FLASH_WE",
};
// List A has nothing in CON36 to CON38, so these fields also bring three new whole-register rows
// and three new active registers.
inline constexpr tZTgen1Field kZTpilarAdded[] = {
	{36, 0, 15, "MEM_ADDR_LO"},
	{37, 0, 3, "MEM_ADDR_HI"}, {37, 4, 4, "MEM_CS"}, {37, 5, 5, "MEM_WRITE"},
	{37, 6, 7, "DWNLD_MODE"}, {37, 8, 15, "MEM_DATA"},
	{38, 0, 0, "POCL_POWER_ON"}, {38, 1, 1, "POCL_GND_ON"}, {38, 3, 3, "POCL_CLOCK_WAIT"},
	{38, 4, 4, "POCL_SENSE"}, {38, 5, 5, "POCL_CLK_DETECTED"}, {38, 6, 6, "POCL_DETECTED"},
};
// Dropping the flash fields has different effects on the two registers. CON22 keeps SCAN_STEP and
// so stays in the table, while CON27 loses its last field and disappears from both the table and
// the active list.
inline constexpr tZTgen1Changes kZTpilarChanges{kZTpilarDropped, kZTpilarAdded, {}};

// PilarDIF boards are Pilar boards with their clock controls in CON27.
inline constexpr tZTgen1Field kZTpilarDIFadded[] = {
	{27, 0, 2, "CLK_OUT_FREQ"}, {27, 3, 3, "CLK_IN_POL"}, {27, 4, 4, "CLK_OUT_LEVEL"},
};
// The added clock fields give CON27 content again, so the register returns to the table and the
// active list, this time with bits 0 to 4 only.
inline constexpr tZTgen1Changes kZTpilarDIFchanges{kZTpilarDropped, kZTpilarAdded,
						   kZTpilarDIFadded};
// clang-format on

namespace ZTgen1
{

// Registers below kFirstUartRegister follow the family's changes; the 12 from there up to CON63
// are the same for each family.
constexpr unsigned kRegisters = 64;
constexpr unsigned kFirstUartRegister = 52;
// Ends the active-register list and fills the number columns of a table's end row. It lies far
// above the highest register number, so it cannot be mistaken for one.
constexpr uint32_t kEnd = 0xFFFFFFFFu;

// "CON0" to "CON63", the names of the whole-register rows.
struct tRegisterNames {
	// Six characters hold the longest name, "CON63", and its terminating zero.
	char text[kRegisters][6];
};
constexpr tRegisterNames makeRegisterNames()
{
	// The zero fill supplies the terminator of every name, since the loop writes only the visible
	// characters.
	tRegisterNames names{};
	for (unsigned r = 0; r < kRegisters; ++r) {
		char *p = names.text[r];
		*p++ = 'C', *p++ = 'O', *p++ = 'N';
		// The tens digit is written only when there is one: 7 gives "CON7" and 51 gives "CON51".
		if (r >= 10)
			*p++ = char('0' + r / 10);
		*p = char('0' + r % 10);
	}
	return names;
}
// The whole-register rows of the tables point into this array, so it must have static storage and
// outlive them; a local copy of the names would leave those pointers dangling.
inline constexpr tRegisterNames kRegisterNames = makeRegisterNames();

// Compares the text and not the pointers, because equal string literals need not share an address.
// The scan is linear, which costs nothing at run time when the tables are built as constants.
constexpr bool isDropped(const tZTgen1Changes &changes, const char *name)
{
	for (const char *dropped : changes.dropped)
		if (std::string_view(dropped) == name)
			return true;
	return false;
}

// The bit fields of one register of the first section, ascending by lowest bit.
struct tRegisterFields {
	// 32 slots are enough while the fields of a register do not overlap, as each takes at least
	// one bit. A 33rd field would index past the array, which a constant evaluation rejects at
	// compile time.
	std::array<tZTgen1Field, 32> field{};
	size_t count = 0;
};
// Collects what a family has in one register: list A without the dropped names, then both added
// groups. The counts, the table and the active list all ask this function, so they agree on which
// registers exist. A count of 0 means that the family lacks the register.
constexpr tRegisterFields fieldsOf(const tZTgen1Changes &changes, unsigned reg)
{
	tRegisterFields out;
	// Insertion sort by lowest bit. With lows 0 and 8 already held, adding low 4 moves the 8 up
	// one slot and puts the 4 between them. Because the comparison is strict, fields with the same
	// lowest bit keep the order in which they arrived.
	auto insert = [&](const tZTgen1Field &f) {
		size_t at = out.count++;
		for (; at > 0 && out.field[at - 1].low > f.low; --at)
			out.field[at] = out.field[at - 1];
		out.field[at] = f;
	};
	for (const tZTgen1Field &f : kZTgen1ListA)
		if (f.reg == reg && !isDropped(changes, f.name))
			insert(f);
	// Added fields skip the dropped check, which applies to list A alone.
	for (std::span<const tZTgen1Field> group : {changes.added, changes.addedToo})
		for (const tZTgen1Field &f : group)
			if (f.reg == reg)
				insert(f);
	return out;
}

// The sizes a family's arrays need. They come from a separate pass because fieldTable and
// activeList take their lengths as template arguments, which must be known before either array can
// be filled.
struct tCounts {
	size_t bitFields = 0; // first section
	size_t registers = 0; // second section: whole-register rows
	size_t uartFields = std::size(kZTgen1ListU);
	size_t activeRegisters = 0;
	// Counts the three sections without the end row; fieldTable adds that one itself.
	constexpr size_t rows() const { return bitFields + registers + uartFields; }
};
// Tessel boards have fields in CON0 to CON35, CON40, CON41 and CON51, which makes 39 registers
// and, with the serial port's 12, 51 active ones. Pilar boards lose CON27 and gain three
// registers, for 41 and 53; PilarDIF boards get CON27 back, for 42 and 54.
constexpr tCounts countsOf(const tZTgen1Changes &changes)
{
	tCounts counts;
	for (unsigned reg = 0; reg < kFirstUartRegister; ++reg) {
		const size_t n = fieldsOf(changes, reg).count;
		counts.bitFields += n;
		// A register counts once however many fields it has, and not at all when it has none.
		counts.registers += n ? 1 : 0;
	}
	// The serial registers are added here although they have no whole-register rows, so
	// activeRegisters is larger than registers by 12.
	counts.activeRegisters = counts.registers + (kRegisters - kFirstUartRegister);
	return counts;
}

// The table of a family: kRows rows and the end row.
template <size_t kRows>
constexpr std::array<tRegFieldStruct, kRows + 1> fieldTable(const tZTgen1Changes &changes)
{
	// kRows has to be countsOf(changes).rows() for the same changes. A smaller value makes the
	// writes run past the array, which fails in a constant evaluation; a larger one leaves zeroed
	// rows after the end row.
	std::array<tRegFieldStruct, kRows + 1> table{};
	size_t n = 0;
	// Appends a row whose first column is its own index, so the numbering runs on through all
	// three sections. For Tessel boards the eighth field of CON0 becomes {7, 0, 3, 8, "CFREQ"}:
	// row, register, width, lowest bit and name.
	auto add = [&](uint32_t reg, uint32_t width, uint32_t low, const char *name) {
		table[n] = {int32_t(n), reg, width, low, name};
		++n;
	};
	for (unsigned reg = 0; reg < kFirstUartRegister; ++reg) {
		const tRegisterFields fields = fieldsOf(changes, reg);
		for (size_t k = 0; k < fields.count; ++k) {
			const tZTgen1Field &f = fields.field[k];
			add(reg, uint32_t(f.high - f.low + 1), f.low, f.name);
		}
	}
	// This is a second pass over the same registers, not part of the loop above, because the
	// whole-register rows must follow the last bit field of CON51.
	for (unsigned reg = 0; reg < kFirstUartRegister; ++reg)
		if (fieldsOf(changes, reg).count)
			add(reg, 32, 0, kRegisterNames.text[reg]);
	// These rows are copied in list order without sorting, so kZTgen1ListU itself has to stay
	// ascending by register and bit.
	for (const tZTgen1Field &f : kZTgen1ListU)
		add(f.reg, uint32_t(f.high - f.low + 1), f.low, f.name);
	// A reader can recognise the end by the row number -1, the kEnd columns or the null name; no
	// real row has any of them.
	table[n] = {-1, kEnd, kEnd, kEnd, nullptr};
	return table;
}

// The active registers of a family: kCount registers ascending and the end mark.
template <size_t kCount>
constexpr std::array<tCIU32, kCount + 1> activeList(const tZTgen1Changes &changes)
{
	// kCount has to be the activeRegisters value that countsOf gives for the same changes; the
	// extra element holds the end mark.
	std::array<tCIU32, kCount + 1> list{};
	size_t n = 0;
	// Walking the register numbers upwards gives the ascending order without a sort. Serial
	// registers are taken without a look at the changes, so a field that a family adds at CON52 or
	// above would have no effect here or in the table.
	for (unsigned reg = 0; reg < kRegisters; ++reg)
		if (reg >= kFirstUartRegister || fieldsOf(changes, reg).count)
			list[n++] = reg;
	list[n] = kEnd;
	return list;
}

} // namespace ZTgen1
