// The Orvik register-field table and active-register list, built once from a compact description.
#include "board/gen2/ZTciLibOrvCL.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace
{

// The bit fields of one register, in row order: "NAME bit" or "NAME low-high". A name with a
// brace group, "NAME{0-11} bit" or "NAME_{TTL,DIF} bit", stands for one field per member at
// consecutive positions from bit, each one bit wide or ":width" wide ("NAME{0-3} 16:4").
// Every '#' is replaced by the row's substitution text.
struct tRegBits {
	uint32_t reg;
	// Names and positions alternate, separated by spaces. Where a string is split over source
	// lines, the piece before the break must end in a space unless the token itself continues, or
	// two tokens run together and every later pair shifts.
	const char *fields;
	// Left empty, it makes '#' vanish: the interrupt names of register 489 carry no suffix, while
	// those of 548 and 549 end in _M and _WP.
	const char *subst = "";
};

// Shared by registers 104, 136, 168 and 200, where '#' becomes 0 to 3. Bits 1, 4 and 8 have no
// field.
constexpr char kPoCLcontrol[] =
    "F_#_POCL_EN_POWER 0 F_#_POCL_EN_CAM_SENSE 2 F_#_POCL_HW_DIS 3 F_#_POCL_OPEN_DETECTED 5 "
    "F_#_POCL_OVER_DETECTED 6 F_#_POCL_OVER_LATCH 7 F_#_CL_CLOCK_LOST_LATCH 9 "
    "F_#_CL_CLOCK_DETECTED 10 F_#_POCL_STATE 11-12 F_#_POCL_OVR_AUTO_RESTART 13 "
    "F_#_POCL_SENSE_BYPASS 14 F_#_ENABLE_POCL_SYSTEM 15";
constexpr char kPoCLtimers[] = "F_#_POCL_TIMER_OFF 0-10 F_#_POCL_TIMER_STABLE 16-26";
constexpr char kPoCLtimers2[] = "F_#_POCL_TIMER_ON 0-10 F_#_POCL_TIMER_DISCONNECT 16-26";
// The order inside braces is the bit order, not the alphabet: Y, X and Z take bits 0, 1 and 2, and
// encoder B comes before A at bits 4 and 5. Sorting a group would silently move its fields to
// other bits.
constexpr char kInterrupts[] =
    "INT_{Y,X,Z}_ACQUIRED# 0 INT_ENC_{B,A}# 4 INT_TRIG# 6 INT_{Y,X,Z}_START# 7 INT_BM_ERROR# 26 "
    "INT_AE_LOSS_OF_SYNC# 27 INT_PCIE_PKT_DROPPED# 28 INT_Y_ACQUIRED_LEGACY# 29";
// Here '#' is a prefix, Z for register 588 and Y for 592. X has only the two dimension registers,
// 597 and 598.
constexpr char kWindow[] = "#_CLOSE_TRIG_FUNC 0-3 #_CLOSE_TRIG_SEL 4-7 #_CLOSE 8-11 "
                           "#_OPEN_TRIG_FUNC 12-15 #_OPEN_TRIG_SEL 16-19 #_OPEN 20-23 #_SYNC 24-27";
constexpr char kWindowDim[] = "#_SIZE 0-15 #_OFFS 16-31";
constexpr char kWindowDimExt[] = "#_SIZE_MSB 0-7 #_OFFS_MSB 16-23";
constexpr char kAcqCount[] =
    "#_ACQ_COUNT 0-23 #_ACQ_COUNT_CLR_MODE 28-29 #_ACQ_COUNT_UPD_MODE 30-31";

// The order of rows and of names within them decides each field's index, so an insertion shifts
// the index of everything after it. The row count is stated separately as kFieldCount in the
// header and is not computed from this text; adding or removing a field means changing it too. For
// a group with a width, "BOX_OUT_MODE_OC_{0-3} 16:2" yields four two-bit fields at bits 16, 18, 20
// and 22.
const tRegBits kBitFields[] = {
    {60, "RD_BOX_IN_TTL_{0-11} 0 RD_BOX_IN_DIF_{0-11} 12 ENINT_CXP 24 INT_CXP 25 SW_TRIG 29 "
         "SW_ENC{A,B} 30"},
    {61, "RD_BOX_IN_OPTO_{0-7} 0 RD_BOX_IN_24V_{0-3} 8 RD_CXP_TRIG_OUT 23"},
    {62, "RD_TRIG_{TTL,DIF,VFG0} 0 RD_SCAN_STEP 3 RD_SW_TRIG 4 RD_ENCA_{TTL,DIF,VFG0,SW} 5 "
         "RD_ENCB_{TTL,DIF,VFG0,SW} 9 RD_BUTTON 13 RD_CXP_TRIG_IN 24 EN_{TRIG,ENCA,ENCB} 25 "
         "RD_{ENCB,ENCA,TRIG}_SELECTED 29"},
    {63, "SEL_TRIG 0-5 SEL_ENCA 6-11 SEL_ENCB 12-17 SEL_CC1 18-21 SEL_CC2 22-25 SEL_LED 28-31"},
    {64, "SEL_CC3 0-3 SEL_CC4 4-7 TRIG_INT_CON 11-12 TRIGPOL 13 ENC{A,B}_POL 14 RD_CC{1-4} 16 "
         "UID 27 LED_{RED,ORANGE,GREEN,BLUE} 28"},
    {65, "SEL_ENCQ 0 SEL_ENCDIV_INPUT 1 SEL_ENCDIV 2 ENC_DIV_N 3-5 ENC_DIV_M 6-15 SCAN_STEP 16-31"},
    {66, "QENC_INTRVL_LL 0-23 QENC_DECODE 24 QENC_AQ_DIR 25-26 QENC_INTRVL_MODE 27 QENC_NO_REAQ 28 "
         "SCAN_STEP_TRIG 30 QENC_RESET 31"},
    {67, "QENC_INTRVL_UL 0-23 QENC_RESET_MODE 24-25 QENC_RESET_REAQ 26 ENC_DIV_FORCE_DC 27 "
         "ENC_DIV_OPEN_LOOP 28 ENC_DIV_FCLK_SEL 29-31"},
    {68, "RD_ENCQ_SELECTED 0 RD_ENCDIV_SELECTED 1 ENC_DIV_RESET 2 ENC_DIV_AUTO_RESET_DISABLE 3 "
         "FLASH_REV 24-27 FLASHII_WR_EN 31"},
    {69, "QENC_COUNT 0-23 QENC_PHASE{A,B} 24 QENC_DIR 26 QENC_INTRVL_IN 27 QENC_NEW_LINES 28 "
         "QENC_FREQ 30-31"},
    {70, "QT_LIMIT_SELECT 0-23 QT_INPUT_SELECT 28 QT_LIMIT_{UP,DN,RESET} 29"},
    {71, "QT_LIMIT_COUNTER 0-23"},
    {72, "QT_CLKDIV 0-23"},
    {74, "PR_TRIG_ENC_FIFO 0-31"},
    {75, "PR_SOF_ENC_FIFO 0-31"},
    {76, "PR_SOF_ENC_WORDS_USED 0-7 PR_SOF_ENC_FIFO_CLR 23 PR_SOF_ENC_FIFO_OFLW 31"},
    {77, "RD_ENCODER_CNT 0-31"},
    {78, "TRG_DLY_AMOUNT 0-31"},
    {79, "TRG_DLY_WORDS_USED 0-7 TRG_DLY_FIFO_CLR 23 TRG_DLY_FIFO_OFLW 31"},
    {80, "TRG_DLY_EN 0 TRG_DLY_TRIG_SEL 2 TRG_DLY_SM_RST 4 TRG_DLY_MODE 28-31"},
    {81, "TRG_DLY_CNT_LT 0-31"},
    {83, "OUT_DLY_EVENT_CNT 0-31"},
    {84,
     "OUT_DLY_EN 0 OUT_DLY_EVENT_1 16 OUT_DLY_EVENT_2 20 OUT_DLY_EVENT_3 24 OUT_DLY_EVENT_4 28"},
    {85, "OUT_DLY_WORDS_USED 0-7 OUT_DLY_FIFO_CLR 23 OUT_DLY_FIFO_OFLW 31"},
    {86, "OUT_DLY_PW_{1-2} 0:16"},
    {87, "OUT_DLY_PW_{3-4} 0:16"},
    {88, "BOX_OUT_DYN_SEL_{0-3} 0:8"},
    {89, "BOX_OUT_DYN_SEL_{4-7} 0:8"},
    {90, "BOX_OUT_DYN_SEL_{8-11} 0:8"},
    {96, "BOX_OUT_MODE_TTL_{0-11} 0:2"},
    {97, "BOX_OUT_MODE_DIFF_{0-11} 0:2"},
    {98, "BOX_OUT_MODE_OPTO_{0-7} 0:2 BOX_OUT_MODE_OC_{0-3} 16:2"},
    {104, kPoCLcontrol, "0"},
    {105, kPoCLtimers, "0"},
    {106, kPoCLtimers2, "0"},
    {112, "RS232_TX_DATA 0-7 RS232_TX_GO 8 RS232_RX_INT_ENABLE 9 RS232_RX_FIFO_CLEAR 10 "
          "RS232_{RX,TX}_INVERT 11 RS232_LOOPBACK_EN 13 RS232_BAUD_RATE 16-23 RS232_RX_LEVEL 24-27 "
          "RS232_RX_OVERFLOW 29 RS232_RX_REQ 30 RS232_TX_READY 31"},
    {113, "RS232_RX_DATA 0-7"},
    {136, kPoCLcontrol, "1"},
    {137, kPoCLtimers, "1"},
    {138, kPoCLtimers2, "1"},
    {168, kPoCLcontrol, "2"},
    {169, kPoCLtimers, "2"},
    {170, kPoCLtimers2, "2"},
    {200, kPoCLcontrol, "3"},
    {201, kPoCLtimers, "3"},
    {202, kPoCLtimers2, "3"},
    {356, "FW_BUILD_YEAR 0-15 FW_BUILD_DAY 16-23 FW_BUILD_MONTH 24-31"},
    {357, "FW_BUILD_MIN 0-7 FW_BUILD_HOUR 8-15 FPGA_ID 16-23 FW_CMPTBL 24-31"},
    {452, "CL_USE_{FVAL,DVAL} 0 CL_CHAN_EN 4-6 CL_CLFE_RESET 7 CL_LVAL_POS 8-10 CL_MODE 12-14"},
    {454,
     "MAX_PAYLOAD_USER 0-3 MAX_PAYLOAD_PCIE 4-7 DISABLE_PKT_FLUSH_TIMER 30 DISABLE_PKT_GEN 31"},
    {456, "FLASH_CODE 0-7 FLASH_{WRITE,SHIFTBYTE,READ,RESET,BULK_ERASE,SECTOR_ERASE,"
          "SECTOR_PROTECT,EN4B_ADDR,EX4B_ADDR,READ_RDID,READ_STATUS} 8 "
          "FLASH_{ILLEGAL_WRITE,ILLEGAL_ERASE,DATA_VALID,BUSY} 28"},
    {457, "FLASH_ADDR_SER 0-31"},
    {458, "FLASH_DATA_OUT 0-7 FLASH_DATA_IN 8-15"},
    {460, "TAP_FIXED_VAL 4-19 TAP_EN_EXT_TBL 20 TAP_HAS_EXT_TBL 21 TAP_OUTPUT_16 31"},
    {461, "TAP_TABLE_OFFS 0-3 TAP_TABLE_GROUP 8-11 TAP_TABLE_INDEX 16-19 TAP_TABLE_TYPE 24-26"},
    {462, "TAP_DATA 0-31"},
    {463, "DIPR_NUM_TAPS 0-3 DIPR_PIX_SIZE 11 DIPR_EN 15 DIPR_MASK 16-31"},
    {484, "FIRST_QUAD_PTR_LO 0-31"},
    {485, "FIRST_QUAD_PTR_HI 0-31"},
    {486, "BM_RUN_LEVEL 0-3 CURR_FETCH_SIZE 24-27 MAX_FETCH_SIZE 28-31"},
    {487, "QUAD_COMPLETE_TIMEOUT 0-15 DISABLE_TIMEOUT 31"},
    {488, "SW 0-1 CPLD_MODE 4-7 CPLD_STRAP 12-14"},
    {489, kInterrupts},
    {490, "INT_ANY 7 ENINT_ALL 8"},
    {491, "PACK_FLUSH_DLY 0-11 PACK_LVL_{0-3} 16:4"},
    {492, "OPF_MAX 0-15 EPF_MAX 16-31"},
    {500, "FLASH_DATA 0-15"},
    {501, "FLASH_ADDR 0-25 FLASH_{WP,RST,BE,CE,OE,WE} 26"},
    {518, "NUM_QTABS_USED 0-15"},
    {520, "PKT_STATE 0-1 NO_QUAD_AVAIL 8 VIDEO_DROPPED 9 QUAD_DROPPED 10 NEW_FRAME_RESYNC 12 "
          "RD_ON_EMPTY 13 WR_ON_FULL 14 PKT_FLUSH_ENABLE 16"},
    {521, "NUM_PACKETS_SENT 0-15 NUM_PACKETS_DROP 16-31"},
    {522, "NUM_QUADS_USED 0-15"},
    {526, "NUM_QUADS_LOADED 0-15"},
    {527, "NUM_QTABS_LOADED 0-15"},
    {528, "BM_STATE 0-2 CPL_STATUS 4-6 BM_QUADS_CACHED 8-15 "
          "{DST_ADDR_ERROR_LSB,NEXT_ADDR_ERROR_LSB,SIZE_ERROR_LSB,SIZE_ERROR_MSB} 20 CPL_ERROR 28 "
          "QUAD_{NUM_MISMATCH,FIFO_OVERFLOW,TIMEOUT_DETECTED} 29"},
    {548, kInterrupts, "_M"},
    {549, kInterrupts, "_WP"},
    {552, "SF_RUN_LEVEL 0-1 SF_STATE 2-3 SF_MODE 4-5 SF_LINE_SCAN 7 SF_INIT_BYTE 8-15 "
          "SF_{X,Y,Z}_GAP 16:4 SF_INC_{X,Y,Z} 28"},
    {553, "SF_HEIGHT 0-15 SF_WIDTH 16-31"},
    {578, "REALTIME_LO 0-31"},
    {579, "REALTIME_HI 0-23 REALTIME_FCOUNT 24-31"},
    {580, "AE_RUN_LEVEL 0-3 CLR_ACQ_COUNT 9"},
    {581, "AE_STATE 0-2 AE_FIFO_OVERFLOW 4 {X,Y,Z,V}_WIN_CLOSED_IGNORED 8 "
          "{X,Y,Z,V}_WIN_OPEN_IGNORED 12 {X,Y,Z,V}_WIN_CLOSED_MISSED 16 "
          "{X,Y,Z,V}_WIN_OPEN_MISSED 20 {X,Y,Z,V}_WIN_CLOSED 24 {X,Y,Z,V}_WIN_OPEN 28"},
    {583, "STREAM_SEL 0-7 USE_SYNTHETIC_FRAME 31"},
    {584, "TMSTMP_WORDS_AVAIL 0-7 TMSTMP_POP_FIFO 15 TMSTMP_PRESENT 19 TMSTMP_FIFO_CLR 23 "
          "TMSTMP_FIFO_OFLW 31"},
    {585, "V_SIZE 0-15"},
    {586, "TMSTMP_LO 0-31"},
    {587, "TMSTMP_HI 0-31"},
    {588, kWindow, "Z"},
    {589, kWindowDim, "Z"},
    {590, kWindowDimExt, "Z"},
    {591, "Y_INT_DEC_COUNT 0-15 Y_INT_DEC_RST 28-29 Y_INT_DEC_MODE 30-31"},
    {592, kWindow, "Y"},
    {593, kWindowDim, "Y"},
    {594, kWindowDimExt, "Y"},
    {595, "IS_ALL_LINES 0 IS_MODE 4-7"},
    {597, kWindowDim, "X"},
    {598, kWindowDimExt, "X"},
    {600, kAcqCount, "V"},
    {601, kAcqCount, "Z"},
    {602, kAcqCount, "Y"},
    {603, kAcqCount, "X"},
    {604,
     "TS_RUN_LEVEL 0-2 TS_CT{0-3}_DEFAULT_STATE 4 TS_IMMDT_JUMP_SEL 8-11 TS_IMMDT_JUMP_COND 12 "
     "TS_IMMDT_JUMP_EN 13 TS_IDX_JUMP 16-23 TS_TRIG_SEL_1 24-27 TS_TRIG_SEL_0 28-31"},
    {606, "TS_IDX_ACCESS 0-7"},
    {607, "TS_NEXT 0-7 TS_RESOLUTION 10-11 TS_STATE_CT{0-3} 12 TS_TRIG_SEL_SEL 16 TS_COUNT 17-26 "
          "TS_CONDITION 27-29 TS_TERMINATE 30 TS_END_OF_SEQUENCE 31"},
    {608, "ATS_RUN_LEVEL 0-2 ATS_CT{0-3}_DEFAULT_STATE 4 ATS_IDX_JUMP 16-23 ATS_TRIG_SEL 28-31"},
    {610, "ATS_IDX_ACCESS 0-7"},
    {611, "ATS_NEXT 0-7 ATS_RESOLUTION 10-11 ATS_STATE_CT{0-3} 12 ATS_COUNT 17-26 "
          "ATS_CONDITION 27-29 ATS_TERMINATE 30 ATS_END_OF_SEQUENCE 31"},
    {612, "IOBUF_SETTING 0-4 IOBUF_LANE 8-10 IOBUF_CHAN 12-15 IOBUF_WRITE 30 IOBUF_BUSY 31"},
    {613, "PLL_PLL_PHASE_DIR 0 PLL_ADJUST_PLL_PHASE 1 PLL_CONFIG_ERROR 2 PLL_RST 3 "
          "ALIGN_MANUAL_{RST,DELAY,LOCK,EN} 4 ALIGN_AUTO_EN 8 PLL_CHAN 28-30 PLL_CONFIG_BUSY 31"},
    {618, "SP_COUNT_MODE 0-1 SP_WRAP_COUNT 9 SP_ARM 10 SP_RST 11 SP_COUNT_UPDATED 14 SP_BUSY 15"},
    {619, "SP_COUNT 0-23"},
    {620, "SP_STOP_EVENT_LIMIT 0-23"},
    {621, "SP_TARGET_EVENT 0-5 SP_TARGET_FUNC 6-7 SP_STOP_EVENT 8-13 SP_STOP_FUNC 14-15 "
          "SP_START_EVENT 16-21 SP_START_FUNC 22-23 SP_SYNC_EVENT 24-29 SP_SYNC_FUNC 30-31"},
    {1001, "TRIG_FILTER 0-17"},
    {1002, "ENCA_FILTER 0-17"},
    {1003, "ENCB_FILTER 0-17"},
};

// The registers the firmware implements, ascending: one whole-register row "CON<n>" each.
constexpr char kActive[] = "60-72 74-81 83-90 96-98 104-106 112-113 136-138 168-170 200-202 "
                           "356-357 452 454 456-458 460-463 484-492 500-501 518 520-522 526-528 "
                           "548-549 552-553 578-581 583-595 597-598 600-604 606-608 610-613 "
                           "618-621 1001-1003";

// Whole registers under a name of their own: "NAME reg", a brace group at consecutive registers.
constexpr char kNamedRegisters[] =
    "BOX_OUT_DYN_SEL_SET_{A,B,C} 88 BOX_OUT_MODE_SET_{A,B,C} 96 UART_CON_BASE 112 "
    "UART_RDAT_BASE 113 CL_CON_BASE 452 PKT_CON 454 FLASH_{CON,ADDR,DAT}_BASE 456 TAP_CON_BASE 460 "
    "TAP_TABLE_{ADDR,DAT}_BASE 461 TAP_DIPR_CONTROL 463 BUF_MGR_{CON,TIMEOUT} 486 BOARD_CONFIG 488 "
    "PKT_PACKER_CON 491 VID_BUF_MAX_LVL 492 QTABS_USED_STATUS 518 PKT_STAT 520 "
    "PACKETS_SENT_STATUS 521 QUADS_USED_STATUS 522 {QUADS,QTABS}_LOADED_STATUS 526 BUF_MGR_STATUS "
    "528 "
    "SF_CON 552 SF_DIM 553 REALTIME_{LO,HI}_BASE 578 AE_{CON,STATUS} 580 AE_STREAM_SEL 583 "
    "TMSTMP_FCTL_BASE 584 V_WIN_DIM 585 TMSTMP_{LO,HI}_BASE 586 Z_WIN_{CON,DIM,DIM_EXT} 588 "
    "Y_INT_DEC 591 Y_WIN_{CON,DIM,DIM_EXT} 592 IMAGE_STAMP_CTRL 595 X_WIN_{DIM,DIM_EXT} 597 "
    "{V,Z,Y,X}_ACQUIRED 600 TS_{CONTROL,STATUS,TABLE_CONTROL,TABLE_ENTRY} 604 "
    "ATS_{CONTROL,STATUS,TABLE_CONTROL,TABLE_ENTRY} 608 CL_IOBUF_CTL 612 CL_CHAN_CONFIG 613 "
    "SP_{CON,STAT,LIMIT,EVENTS} 618 {TRIG,ENCA,ENCB}_OPTS 1001";

// The names a token stands for: one, or one per member of its brace group.
std::vector<std::string> expandName(const std::string &token)
{
	// Only the first brace group is expanded; a second one in the same token would stay in the
	// names as literal text.
	const size_t open = token.find('{'), close = token.find('}');
	if (open == std::string::npos || close == std::string::npos || close < open)
		return {token};
	const std::string head = token.substr(0, open), tail = token.substr(close + 1);
	const std::string group = token.substr(open + 1, close - open - 1);
	std::vector<std::string> names;
	const size_t dash = group.find('-');
	// A group is a number range only if it has a dash and no comma; with a comma it is a list,
	// whatever else its members contain.
	if (group.find(',') == std::string::npos && dash != std::string::npos) {
		// atoi stops at the first character that is not a digit, so "0-11" gives 0 here and 11
		// from the text after the dash. Both ends are included, which makes twelve names.
		const int first = std::atoi(group.c_str()),
		          last = std::atoi(group.c_str() + dash + 1);
		for (int k = first; k <= last; ++k)
			names.push_back(head + std::to_string(k) + tail);
		return names;
	}
	size_t from = 0;
	for (;;) {
		const size_t comma = group.find(',', from);
		// For the last member comma is npos, and the huge length that results makes substr take
		// the rest of the group. "RS232_{RX,TX}_INVERT" gives RS232_RX_INVERT and then
		// RS232_TX_INVERT.
		names.push_back(head + group.substr(from, comma - from) + tail);
		if (comma == std::string::npos)
			return names;
		from = comma + 1;
	}
}

std::vector<std::string> tokens(const std::string &text)
{
	std::vector<std::string> out;
	size_t at = 0;
	while (at < text.size()) {
		const size_t end = text.find(' ', at);
		// Nothing lies between two adjacent spaces, so extra blanks add no empty token that would
		// upset the pairing of names and positions.
		if (end != at)
			out.push_back(text.substr(at, end - at));
		// Must be tested before the step below: npos + 1 wraps to 0 and would start the scan over
		// without end.
		if (end == std::string::npos)
			break;
		at = end + 1;
	}
	return out;
}

std::string substitute(const char *fields, const char *subst)
{
	std::string out;
	// Runs before the text is split and replaces every '#', so one shared description serves
	// several registers under distinct names.
	for (const char *p = fields; *p; ++p) {
		if (*p == '#')
			out += subst;
		else
			out += *p;
	}
	return out;
}

// Expands the text descriptions into the flat row table and the register list. The constructor
// does all the work in a fixed order: bit fields first, then a CON row for each active register,
// then the separately named registers, then the end marks. Everything goes through add, which
// numbers the rows, and the contents are not changed by the class afterwards. The rows point into
// mNames, so a copy of the object would still refer to the original's strings.
class cOrvFieldTable
{
public:
	cOrvFieldTable()
	{
		for (const tRegBits &r : kBitFields) {
			const std::vector<std::string> t = tokens(substitute(r.fields, r.subst));
			// Steps over name and position pairs; a last name without a position would be dropped
			// without notice.
			for (size_t i = 0; i + 1 < t.size(); i += 2)
				addFields(r.reg, t[i], t[i + 1]);
		}
		// The CON rows and the active list come from the same text, so the two always cover the
		// same registers in the same order.
		for (const std::string &range : tokens(kActive)) {
			const size_t dash = range.find('-');
			const uint32_t first = uint32_t(std::atoi(range.c_str()));
			const uint32_t last = dash == std::string::npos
			                          ? first
			                          : uint32_t(std::atoi(range.c_str() + dash + 1));
			// Ranges include their last register: "60-72" adds thirteen, from CON60 to CON72, each
			// 32 bits wide from bit 0.
			for (uint32_t reg = first; reg <= last; ++reg) {
				mActive.push_back(reg);
				add(reg, 32, 0, "CON" + std::to_string(reg));
			}
		}
		const std::vector<std::string> named = tokens(kNamedRegisters);
		for (size_t i = 0; i + 1 < named.size(); i += 2) {
			// Members of a group take consecutive registers: "SP_{CON,STAT,LIMIT,EVENTS} 618"
			// names 618 to 621. These rows are second names for registers that already have a CON
			// row, so they are not added to the active list again.
			uint32_t reg = uint32_t(std::atoi(named[i + 1].c_str()));
			for (const std::string &name : expandName(named[i]))
				add(reg++, 32, 0, name);
		}
		// The end row has index -1 and a null name, so code that walks the table must stop before
		// it uses the name. It bypasses add because it is not a field and is not counted in
		// kFieldCount. Nothing may be added after it.
		mRows.push_back({-1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr});
		// Lets a reader walk the list without knowing its length; no listed register has this
		// value.
		mActive.push_back(0xFFFFFFFFu);
	}

	const tRegFieldStruct *rows() const { return mRows.data(); }
	tCIU32 *active() { return mActive.data(); }

private:
	// "low", "low-high" for one name; "low" or "low:width" for a brace group.
	void addFields(uint32_t reg, const std::string &name, const std::string &position)
	{
		// atoi stops at the dash or colon, so all three position forms give their low bit here.
		const uint32_t low = uint32_t(std::atoi(position.c_str()));
		const size_t dash = position.find('-'), colon = position.find(':');
		const std::vector<std::string> names = expandName(name);
		uint32_t width = 1;
		// Both ends belong to the field: "16-26" is 26 - 16 + 1 = 11 bits wide.
		if (dash != std::string::npos)
			width = uint32_t(std::atoi(position.c_str() + dash + 1)) - low + 1;
		else if (colon != std::string::npos)
			width = uint32_t(std::atoi(position.c_str() + colon + 1));
		// Each member starts where the one before it ended. "PACK_LVL_{0-3} 16:4" puts its four
		// members at bits 16, 20, 24 and 28; without a width they would sit side by side, one bit
		// each.
		uint32_t bit = low;
		for (const std::string &n : names) {
			add(reg, width, bit, n);
			bit += width;
		}
	}

	void add(uint32_t reg, uint32_t width, uint32_t low, const std::string &name)
	{
		// The name is stored before the row is made, because the row keeps only a pointer to its
		// characters.
		mNames.push_back(name);
		// The index is the table size before the row goes in, so it equals the row's position:
		// RD_BOX_IN_TTL_0, the first name of register 60, gets 0.
		mRows.push_back({int32_t(mRows.size()), reg, width, low, mNames.back().c_str()});
	}

	// A deque does not move its elements when it grows at the end. In a vector, growth could
	// relocate the strings and leave earlier rows pointing at freed or moved text.
	std::deque<std::string> mNames; // keeps each name where its row points
	std::vector<tRegFieldStruct> mRows;
	std::vector<tCIU32> mActive;
};

cOrvFieldTable &table()
{
	// Built on the first call and shared from then on. Being local to the function, it is also
	// ready for a caller that runs during the start-up of other static objects, and the language
	// guards the construction against concurrent first calls.
	static cOrvFieldTable t;
	return t;
}

} // namespace

const tRegFieldStruct *cZTVFGOrvCL::FieldTable()
{
	// The rows belong to the shared table: callers must not free them, and they stay valid until
	// the program shuts down.
	return table().rows();
}

tCIU32 *cZTVFGOrvCL::ActiveRegisters()
{
	// This is the shared list itself, not a copy, and the pointer is writable: a change made
	// through it would be seen by all Orvik objects in the process.
	return table().active();
}
