// The CoaXPress families' register maps, generated from a compact transcription of the lists.
#include "board/cxp/ZTciCXPfieldTables.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// A field list: one register a line, its number first, then its fields as a name and its bits
// ("n", or "low-high"), lowest bits first. NAME_a..b stands for the numbered fields a to b of
// equal width that fill the bits, the lowest number lowest. "=r_SUFFIX" repeats the fields of
// register r with the suffix added; a field given after it on the same bits renames that one.

// Global registers below the link blocks.
constexpr char kGlobalLow[] = R"(
60 RD_BOX_IN_TTL_0..11 0-11 RD_BOX_IN_DIF_0..11 12-23 ENINT_CXP 24 INT_CXP 25 SW_TRIG 29 SW_ENCA 30
   SW_ENCB 31
61 RD_BOX_IN_OPTO_0..7 0-7 RD_BOX_IN_24V_0..3 8-11 RD_CXP_TRIG_OUT 23
62 RD_TRIG_TTL 0 RD_TRIG_DIF 1 RD_TRIG_VFG0 2 RD_SCAN_STEP 3 RD_SW_TRIG 4 RD_ENCA_TTL 5 RD_ENCA_DIF 6
   RD_ENCA_VFG0 7 RD_ENCA_SW 8 RD_ENCB_TTL 9 RD_ENCB_DIF 10 RD_ENCB_VFG0 11 RD_ENCB_SW 12 RD_BUTTON 13
   RD_CXP_TRIG_IN 24 EN_TRIG 25 EN_ENCA 26 EN_ENCB 27 RD_ENCB_SELECTED 29 RD_ENCA_SELECTED 30
   RD_TRIG_SELECTED 31
63 SEL_TRIG 0-5 SEL_ENCA 6-11 SEL_ENCB 12-17 SEL_CC1 18-21 SEL_CC2 22-25 SEL_LED 28-31
64 SEL_CC3 0-3 SEL_CC4 4-7 TRIG_INT_CON 11-12 TRIGPOL 13 ENCA_POL 14 ENCB_POL 15 RD_CC1..4 16-19 UID 27
   LED_RED 28 LED_ORANGE 29 LED_GREEN 30 LED_BLUE 31
65 SEL_ENCQ 0 SEL_ENCDIV_INPUT 1 SEL_ENCDIV 2 ENC_DIV_N 3-5 ENC_DIV_M 6-15 SCAN_STEP 16-31
66 QENC_INTRVL_LL 0-23 QENC_DECODE 24 QENC_AQ_DIR 25-26 QENC_INTRVL_MODE 27 QENC_NO_REAQ 28
   SCAN_STEP_TRIG 30 QENC_RESET 31
67 QENC_INTRVL_UL 0-23 QENC_RESET_MODE 24-25 QENC_RESET_REAQ 26 ENC_DIV_FORCE_DC 27
   ENC_DIV_OPEN_LOOP 28 ENC_DIV_FCLK_SEL 29-31
68 RD_ENCQ_SELECTED 0 RD_ENCDIV_SELECTED 1 ENC_DIV_RESET 2 ENC_DIV_AUTO_RESET_DISABLE 3 FLASH_REV 24-27
   FLASHII_WR_EN 31
69 QENC_COUNT 0-23 QENC_PHASEA 24 QENC_PHASEB 25 QENC_DIR 26 QENC_INTRVL_IN 27 QENC_NEW_LINES 28
   QENC_FREQ 30-31
70 QT_LIMIT_SELECT 0-23 QT_INPUT_SELECT 28 QT_LIMIT_UP 29 QT_LIMIT_DN 30 QT_LIMIT_RESET 31
71 QT_LIMIT_COUNTER 0-23
72 QT_CLKDIV 0-23
74 PR_TRIG_ENC_FIFO 0-31
75 PR_SOF_ENC_FIFO 0-31
76 PR_SOF_ENC_WORDS_USED 0-7 PR_SOF_ENC_FIFO_CLR 23 PR_SOF_ENC_FIFO_OFLW 31
77 RD_ENCODER_CNT 0-31
78 TRG_DLY_AMOUNT 0-31
79 TRG_DLY_WORDS_USED 0-7 TRG_DLY_FIFO_CLR 23 TRG_DLY_FIFO_OFLW 31
80 TRG_DLY_EN 0 TRG_DLY_TRIG_SEL 2 TRG_DLY_SM_RST 4 TRG_DLY_MODE 28-31
81 TRG_DLY_CNT_LT 0-31
83 OUT_DLY_EVENT_CNT 0-31
84 OUT_DLY_EN 0 OUT_DLY_EVENT_1 16 OUT_DLY_EVENT_2 20 OUT_DLY_EVENT_3 24 OUT_DLY_EVENT_4 28
85 OUT_DLY_WORDS_USED 0-7 OUT_DLY_FIFO_CLR 23 OUT_DLY_FIFO_OFLW 31
86 OUT_DLY_PW_1 0-15 OUT_DLY_PW_2 16-31
87 OUT_DLY_PW_3 0-15 OUT_DLY_PW_4 16-31
88 BOX_OUT_DYN_SEL_0..3 0-31
89 BOX_OUT_DYN_SEL_4..7 0-31
90 BOX_OUT_DYN_SEL_8..11 0-31
96 BOX_OUT_MODE_TTL_0..11 0-23
97 BOX_OUT_MODE_DIFF_0..11 0-23
98 BOX_OUT_MODE_OPTO_0..7 0-15 BOX_OUT_MODE_OC_0..3 16-23
)";

// The per-link block of link 0; every link repeats it 32 registers on, its names under F_n_.
constexpr char kLinkBlock[] = R"(
102 RX_TEST_PKT_CNT 0-31
103 RX_TEST_ERR_CNT 0-31
104 POCXP_EN_POWER 0 POCXP_EN_24V_REG 1 POCXP_EN_CAM_SENSE 2 POCXP_HW_DIS 3 POCXP_SHORT_DETECTED 4
    POCXP_OPEN_DETECTED 5 POCXP_OVER_DETECTED 6 POCXP_OVER_LATCH 7 POCXP_UNDER_DETECTED 8
    POCXP_UNDER_LATCH 9 POCXP_24V_OK 10 POCXP_STATE 12 POCXP_OVR_AUTO_RESTART 13 POCXP_SENSE_BYPASS 14
    ENABLE_POCXP_SYSTEM 15 POCXP_CURRENT_LATCH 16-23 POCXP_CURRENT 24-31
105 POCXP_TIMER_OFF 0-10 POCXP_TIMER_STABLE 16-26
106 POCXP_TIMER_ON 0-10
107 COM_RCV_FIFO_SIZE 0-15 COM_SEND_FIFO_SIZE 16-31
108 COM_SEND_FIFO_CLR 0 COM_SEND_GO 1 COM_CLR_SENT_CNT 3 COM_SENT_CNT 4-11 COM_SEND_FIFO_CNT 16-31
109 COM_SEND_DATA 0-31
110 COM_RCV_FIFO_CLR 0 COM_CLR_RCV_CNT 3 COM_RCV_CNT 4-11 COM_RCV_FIFO_CNT 16-31
111 COM_RCV_DATA 0-31
112 HB_DATA 0-31
113 HB_REG_SEL 0-2 HB_CAP_EN 4
115 LINK_INT_DEST 0-1
116 UNDER_CURRENT 0 OVER_CURRENT 1 TRIG_ACK_RCVD 2 CTL_ACK_VER_ERR 3 CTL_ACK_RCVD 4 EVENT_RCVD 5
    EVENT_FIFO_OVERFLOW 6 CTL_RSP_FIFO_OVF 7 CTL_REQ_FIFO_OVF 8 DOWN_TRIG_RCVD 9 TRIG_NOMATCH 10
    IOACK_UNKNOWN_TYPE 11 IOACK_NOMATCH 12 HB_ERROR 13 HB_RCVD 14 STRM_PKT_DROP 15
    STRM_NOT_ENOUGH_DAT 16 STRM_TOO_MUCH_DAT 17 STRM_BAD_CRC 18 STRM_OVERFLOW 19 STRM_CORNER 20
    SERDES_LOST_ALIGN 21
117 =116_M
118 =116_WP STRM_TOO_CMUCH_DAT_WP 17
119 CXP_VER 0-31
120 PKT_RCVD_CNT 0-15 PKT_GNT_CNT 16-31
121 PKT_DROP_CNT 0-15 CRC_ERR_CNT 16-31
122 CXP_TRIG_FALL_SENT 0-7 CXP_TRIG_RISE_SENT 8-15 CXP_TRIG_ACK_CNT 16-23 CXP_TRIG_STATE 31
123 DT_FALL_RCVD_CNT 0-7 DT_RISE_RCVD_CNT 8-15 DT_TRIG_DELAY 16-23 DT_FALL_DISABLE 24 DT_RISE_DISABLE 25
    DT_TRIG_NUM 26-29 DT_CLR_CNT 30 DT_STATE 31
124 EVENT_CLR_FIFO 0 EVENT_CLR_RCV_CNT 3 EVENT_RCV_CNT 4-11 EVENT_WORD_CNT 16-31
125 EVENT_DATA 0-31
126 TRIG_RQST_CNT 0-7 TRIG_SENT_CNT 8-15 TRIG_AUTO_EN 20 TRIG_CLR_CNTS 24 TRIG_SEND_ONE_ACK 28
127 SERDES_STATE 0-7 LINK_SPEED 8-15 LOST_ALIGN_CNT 16-25 RESYNC_TOG_MSTR 28 RESYNC_TOG 29
    SERDES_ALIGNED 30
128 RAW_DATA_MODE 0 REMOVE_IDLES 1
129 PKT_FIFO_CLR 0 PKT_FIFO_QTR_FULL 4 PKT_FIFO_HALF_FULL 5 PKT_FIFO_FULL 6 PKT_FIFO_OVERFLOW 7
    PKT_FIFO_CNT 16-31
130 EVENT_RQST_CNT 0-7 EVENT_SENT_CNT 8-15 EVENT_AUTO_EN 20 EVENT_CLR_CNTS 24 EVENT_SEND_ONE_ACK 28
131 EVENT_TAG_TO_SEND 0-7 EVENT_TAG_RX_LAST 8-15
)";

// Global registers above the link blocks.
constexpr char kGlobalHigh[] = R"(
356 FW_BUILD_YEAR 0-15 FW_BUILD_DAY 16-23 FW_BUILD_MONTH 24-31
357 FW_BUILD_MIN 0-7 FW_BUILD_HOUR 8-15 FPGA_ID 16-23 FW_CMPTBL 24-31
358 PFG_RESET 0 FPGA_TEMP 16-23
359 CXP_VER_SUP 0-31
360 NUM_LINKS_NEEDED 0-2
361 LINK_0_ORDER 0-3 LINK_1_ORDER 4-7 LINK_2_ORDER 8-11 LINK_3_ORDER 12-15
363 CXP_OUT_TABLE_EVEN 0-3 CXP_OUT_TABLE_ODD 4-7 CXP_OUT_TABLE_LPC 8-11 CXP_OUT_TABLE_EN 31
372 PKT_GNT_CNT 0-15 NEXT_LINK 16-18 DISABLE_PKT_TAG_CHK 19 UNEXP_PKT_TAG_CNT 20-27 ACTIVE 31
388 SOF_CNT 0-15
389 SOL_CNT 0-15 SOL_CNT_MODE 30-31
390 WRD_CNT 0-15 WRD_CNT_MODE 30-31
420 CXP_CPTR_SRC_TAG 0-15 CXP_CPTR_STRM_ID 16-23 CXP_CPTR_MODE 29-31
421 CXP_CPTR_XSIZE 0-23
422 CXP_CPTR_XOFFS 0-23
423 CXP_CPTR_YSIZE 0-23
424 CXP_CPTR_YOFFS 0-23
425 CXP_CPTR_LINE_SIZE 0-23
426 CXP_CPTR_PIXEL_FRMT 0-15
427 CXP_CPTR_FLAGS 0-7 CXP_CPTR_TAP_GEOMETRY 8-23
428 FORCE_RESYNC 0 PACK_PIXELS 1 STRM_DECODE_STATE 4-6 SOF_ERR 8 SOL_ERR 9 IH_ERR 10 SRC_TAG_ERR 11
    IS_LINE_SCAN 12
454 MAX_PAYLOAD_USER 0-3 MAX_PAYLOAD_PCIE 4-7 DISABLE_PKT_FLUSH_TIMER 30 DISABLE_PKT_GEN 31
456 FLASH_CODE 0-7 FLASH_WRITE 8 FLASH_SHIFTBYTE 9 FLASH_READ 10 FLASH_RESET 11 FLASH_BULK_ERASE 12
    FLASH_SECTOR_ERASE 13 FLASH_SECTOR_PROTECT 14 FLASH_EN4B_ADDR 15 FLASH_EX4B_ADDR 16
    FLASH_READ_RDID 17 FLASH_READ_STATUS 18 FLASH_ILLEGAL_WRITE 28 FLASH_ILLEGAL_ERASE 29
    FLASH_DATA_VALID 30 FLASH_BUSY 31
457 FLASH_ADDR_SER 0-31
458 FLASH_DATA_OUT 0-7 FLASH_DATA_IN 8-15
484 FIRST_QUAD_PTR_LO 0-31
485 FIRST_QUAD_PTR_HI 0-31
486 BM_RUN_LEVEL 0-3 CURR_FETCH_SIZE 24-27 MAX_FETCH_SIZE 28-31
487 QUAD_COMPLETE_TIMEOUT 0-15 DISABLE_TIMEOUT 31
488 SW 0-1 CPLD_MODE 4-7 CPLD_STRAP 12-14
489 INT_Y_ACQUIRED 0 INT_X_ACQUIRED 1 INT_Z_ACQUIRED 2 INT_ENC_B 4 INT_ENC_A 5 INT_TRIG 6 INT_Y_START 7
    INT_X_START 8 INT_Z_START 9 INT_BM_ERROR 26 INT_AE_LOSS_OF_SYNC 27 INT_PCIE_PKT_DROPPED 28
    INT_Y_ACQUIRED_LEGACY 29
490 INT_ANY 7 ENINT_ALL 8
491 PACK_FLUSH_DLY 0-11 PACK_LVL_0..3 16-31
492 OPF_MAX 0-15 EPF_MAX 16-31
500 FLASH_DATA 0-15
501 FLASH_ADDR 0-25 FLASH_WP 26 FLASH_RST 27 FLASH_BE 28 FLASH_CE 29 FLASH_OE 30 FLASH_WE 31
518 NUM_QTABS_USED 0-15
520 PKT_STATE 0-1 NO_QUAD_AVAIL 8 VIDEO_DROPPED 9 QUAD_DROPPED 10 NEW_FRAME_RESYNC 12 RD_ON_EMPTY 13
    WR_ON_FULL 14 PKT_FLUSH_ENABLE 16
521 NUM_PACKETS_SENT 0-15 NUM_PACKETS_DROP 16-31
522 NUM_QUADS_USED 0-15
526 NUM_QUADS_LOADED 0-15
527 NUM_QTABS_LOADED 0-15
528 BM_STATE 0-2 CPL_STATUS 4-6 BM_QUADS_CACHED 8-15 DST_ADDR_ERROR_LSB 20 NEXT_ADDR_ERROR_LSB 21
    SIZE_ERROR_LSB 22 SIZE_ERROR_MSB 23 CPL_ERROR 28 QUAD_NUM_MISMATCH 29 QUAD_FIFO_OVERFLOW 30
    QUAD_TIMEOUT_DETECTED 31
548 =489_M
549 =489_WP
552 SF_RUN_LEVEL 0-1 SF_STATE 2-3 SF_MODE 4-5 SF_LINE_SCAN 7 SF_INIT_BYTE 8-15 SF_X_GAP 16-19
    SF_Y_GAP 20-23 SF_Z_GAP 24-27 SF_INC_X 28 SF_INC_Y 29 SF_INC_Z 30
553 SF_HEIGHT 0-15 SF_WIDTH 16-31
578 REALTIME_LO 0-31
579 REALTIME_HI 0-23 REALTIME_FCOUNT 24-31
580 AE_RUN_LEVEL 0-3 CLR_ACQ_COUNT 9
581 AE_STATE 0-2 AE_FIFO_OVERFLOW 4 X_WIN_CLOSED_IGNORED 8 Y_WIN_CLOSED_IGNORED 9
    Z_WIN_CLOSED_IGNORED 10 V_WIN_CLOSED_IGNORED 11 X_WIN_OPEN_IGNORED 12 Y_WIN_OPEN_IGNORED 13
    Z_WIN_OPEN_IGNORED 14 V_WIN_OPEN_IGNORED 15 X_WIN_CLOSED_MISSED 16 Y_WIN_CLOSED_MISSED 17
    Z_WIN_CLOSED_MISSED 18 V_WIN_CLOSED_MISSED 19 X_WIN_OPEN_MISSED 20 Y_WIN_OPEN_MISSED 21
    Z_WIN_OPEN_MISSED 22 V_WIN_OPEN_MISSED 23 X_WIN_CLOSED 24 Y_WIN_CLOSED 25 Z_WIN_CLOSED 26
    V_WIN_CLOSED 27 X_WIN_OPEN 28 Y_WIN_OPEN 29 Z_WIN_OPEN 30 V_WIN_OPEN 31
583 STREAM_SEL 0-7 USE_SYNTHETIC_FRAME 31
584 TMSTMP_WORDS_AVAIL 0-7 TMSTMP_POP_FIFO 15 TMSTMP_PRESENT 19 TMSTMP_FIFO_CLR 23
    TMSTMP_FIFO_OFLW 31
585 V_SIZE 0-15
586 TMSTMP_LO 0-31
587 TMSTMP_HI 0-31
588 Z_CLOSE_TRIG_FUNC 0-3 Z_CLOSE_TRIG_SEL 4-7 Z_CLOSE 8-11 Z_OPEN_TRIG_FUNC 12-15 Z_OPEN_TRIG_SEL 16-19
    Z_OPEN 20-23 Z_SYNC 24-27
589 Z_SIZE 0-15 Z_OFFS 16-31
590 Z_SIZE_MSB 0-7 Z_OFFS_MSB 16-23
591 Y_INT_DEC_COUNT 0-15 Y_INT_DEC_RST 28-29 Y_INT_DEC_MODE 30-31
592 Y_CLOSE_TRIG_FUNC 0-3 Y_CLOSE_TRIG_SEL 4-7 Y_CLOSE 8-11 Y_OPEN_TRIG_FUNC 12-15 Y_OPEN_TRIG_SEL 16-19
    Y_OPEN 20-23 Y_SYNC 24-27
593 Y_SIZE 0-15 Y_OFFS 16-31
594 Y_SIZE_MSB 0-7 Y_OFFS_MSB 16-23
595 IS_ALL_LINES 0 IS_MODE 4-7
597 X_SIZE 0-15 X_OFFS 16-31
598 X_SIZE_MSB 0-7 X_OFFS_MSB 16-23
600 V_ACQ_COUNT 0-23 V_ACQ_COUNT_CLR_MODE 28-29 V_ACQ_COUNT_UPD_MODE 30-31
601 Z_ACQ_COUNT 0-23 Z_ACQ_COUNT_CLR_MODE 28-29 Z_ACQ_COUNT_UPD_MODE 30-31
602 Y_ACQ_COUNT 0-23 Y_ACQ_COUNT_CLR_MODE 28-29 Y_ACQ_COUNT_UPD_MODE 30-31
603 X_ACQ_COUNT 0-23 X_ACQ_COUNT_CLR_MODE 28-29 X_ACQ_COUNT_UPD_MODE 30-31
604 TS_RUN_LEVEL 0-2 TS_CT0_DEFAULT_STATE 4 TS_CT1_DEFAULT_STATE 5 TS_CT2_DEFAULT_STATE 6
    TS_CT3_DEFAULT_STATE 7 TS_IMMDT_JUMP_SEL 8-11 TS_IMMDT_JUMP_COND 12 TS_IMMDT_JUMP_EN 13
    TS_IDX_JUMP 16-23 TS_TRIG_SEL_1 24-27 TS_TRIG_SEL_0 28-31
606 TS_IDX_ACCESS 0-7
607 TS_NEXT 0-7 TS_RESOLUTION 10-11 TS_STATE_CT0..3 12-15 TS_TRIG_SEL_SEL 16 TS_COUNT 17-26
    TS_CONDITION 27-29 TS_TERMINATE 30 TS_END_OF_SEQUENCE 31
608 ATS_RUN_LEVEL 0-2 ATS_CT0_DEFAULT_STATE 4 ATS_CT1_DEFAULT_STATE 5 ATS_CT2_DEFAULT_STATE 6
    ATS_CT3_DEFAULT_STATE 7 ATS_IDX_JUMP 16-23 ATS_TRIG_SEL 28-31
610 ATS_IDX_ACCESS 0-7
611 ATS_NEXT 0-7 ATS_RESOLUTION 10-11 ATS_STATE_CT0..3 12-15 ATS_COUNT 17-26 ATS_CONDITION 27-29
    ATS_TERMINATE 30 ATS_END_OF_SEQUENCE 31
618 SP_COUNT_MODE 0-1 SP_WRAP_COUNT 9 SP_ARM 10 SP_RST 11 SP_COUNT_UPDATED 14 SP_BUSY 15
619 SP_COUNT 0-23
620 SP_STOP_EVENT_LIMIT 0-23
621 SP_TARGET_EVENT 0-5 SP_TARGET_FUNC 6-7 SP_STOP_EVENT 8-13 SP_STOP_FUNC 14-15 SP_START_EVENT 16-21
    SP_START_FUNC 22-23 SP_SYNC_EVENT 24-29 SP_SYNC_FUNC 30-31
1001 TRIG_FILTER 0-17
1002 ENCA_FILTER 0-17
1003 ENCB_FILTER 0-17
)";

// Whole registers with a name of their own, as a register and its name, ascending.
constexpr char kNamedRegisters[] = R"(
88 BOX_OUT_DYN_SEL_SET_A 89 BOX_OUT_DYN_SEL_SET_B 90 BOX_OUT_DYN_SEL_SET_C 96 BOX_OUT_MODE_SET_A
97 BOX_OUT_MODE_SET_B 98 BOX_OUT_MODE_SET_C 454 PKT_CON 456 FLASH_CON_BASE 457 FLASH_ADDR_BASE
458 FLASH_DAT_BASE 486 BUF_MGR_CON 487 BUF_MGR_TIMEOUT 488 BOARD_CONFIG 491 PKT_PACKER_CON
492 VID_BUF_MAX_LVL 518 QTABS_USED_STATUS 520 PKT_STAT 521 PACKETS_SENT_STATUS 522 QUADS_USED_STATUS
526 QUADS_LOADED_STATUS 527 QTABS_LOADED_STATUS 528 BUF_MGR_STATUS 552 SF_CON 553 SF_DIM
578 REALTIME_LO_BASE 579 REALTIME_HI_BASE 580 AE_CON 581 AE_STATUS 583 AE_STREAM_SEL
584 TMSTMP_FCTL_BASE 585 V_WIN_DIM 586 TMSTMP_LO_BASE 587 TMSTMP_HI_BASE 588 Z_WIN_CON 589 Z_WIN_DIM
590 Z_WIN_DIM_EXT 591 Y_INT_DEC 592 Y_WIN_CON 593 Y_WIN_DIM 594 Y_WIN_DIM_EXT 595 IMAGE_STAMP_CTRL
597 X_WIN_DIM 598 X_WIN_DIM_EXT 600 V_ACQUIRED 601 Z_ACQUIRED 602 Y_ACQUIRED 603 X_ACQUIRED
604 TS_CONTROL 605 TS_STATUS 606 TS_TABLE_CONTROL 607 TS_TABLE_ENTRY 608 ATS_CONTROL 609 ATS_STATUS
610 ATS_TABLE_CONTROL 611 ATS_TABLE_ENTRY 618 SP_CON 619 SP_STAT 620 SP_LIMIT 621 SP_EVENTS
1001 TRIG_OPTS 1002 ENCA_OPTS 1003 ENCB_OPTS
)";

// The block of link 0 covers registers 102 to 131, so 32 keeps the copies apart. Link 3 ends at
// 131 + 96 = 227, still below 356, the first register of the upper global list.
constexpr uint32_t kLinkStride = 32;
constexpr int kLinks = 4;

// What the Ulo boards keep of links 1 to 3, by the link-0 register: the fields of these...
constexpr uint32_t kUloLinkFieldRegs[] = {102, 103, 112, 113, 119, 124, 125, 126, 130, 131};
// ...and this one of register 123, and the whole-register rows of these.
constexpr std::string_view kUloLinkField123 = "DT_TRIG_NUM";
// This must stay the field list plus 123: a register that keeps even one field has to keep its
// whole-register row and its place among the active registers.
constexpr uint32_t kUloLinkWholeRegs[] = {102, 103, 112, 113, 119, 123, 124, 125, 126, 130, 131};

// The array length is deduced, so both lists, which differ in length, use the same search.
template <size_t tN> bool contains(const uint32_t (&set)[tN], uint32_t value)
{
	return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// A row while the maps are being built. The link details exist only to decide what the Ulo map
// keeps; add() passes on just the register, width, low bit and name.
struct tField {
	// Takes the four values each row needs. Rows made from them alone keep link at -1 and so count
	// as global.
	tField(uint32_t r, uint32_t w, uint32_t low, std::string n)
	    : reg(r), width(w), lowBit(low), name(std::move(n))
	{
	}
	// The width is a number of bits and lowBit counts from 0: bits "3-5" give width 3 and lowBit
	// 3.
	uint32_t reg, width, lowBit;
	std::string name;
	int link = -1;              // link of a per-link row
	// Means something only when link is 0 or more; global rows leave it at 0.
	uint32_t linkZeroReg = 0;   // its register on link 0
	// Filled for the field rows of a link only. Whole-register rows leave it empty, so they must
	// not be judged by it.
	std::string bareName;       // its name without the link prefix
	bool wholeRegister = false; // a CON row of an active register
};

// Splits at runs of blanks and tabs. The results are views into `line`, so the caller has to keep
// that text alive and unchanged while it uses them.
std::vector<std::string_view> tokens(std::string_view line)
{
	std::vector<std::string_view> out;
	size_t at = 0;
	while (at < line.size()) {
		const size_t begin = line.find_first_not_of(" \t", at);
		// Nothing but blanks is left, so trailing blanks make no empty token.
		if (begin == std::string_view::npos)
			break;
		// For the last word the search finds no blank and returns npos; min turns that into the
		// end of the line.
		const size_t end = std::min(line.find_first_of(" \t", begin), line.size());
		out.push_back(line.substr(begin, end - begin));
		at = end;
	}
	return out;
}

// Reads the leading decimal digits and stops at the first other character. Without a leading
// digit, from_chars leaves value as it is, so the answer is 0.
uint32_t number(std::string_view text)
{
	uint32_t value = 0;
	std::from_chars(text.data(), text.data() + text.size(), value);
	return value;
}

// The lines of a list, a continuation line (led by blanks) joined to the line before.
std::vector<std::string> lines(std::string_view text)
{
	std::vector<std::string> out;
	size_t at = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		// The last line may lack a newline; it then ends with the text, and at = end + 1 below
		// still stops the loop.
		if (end == std::string_view::npos)
			end = text.size();
		const std::string_view line = text.substr(at, end - at);
		// Joining needs a line to join to, so a blank-led line at the very start is taken as a
		// line of its own. Empty lines are dropped, such as the one after the opening of each raw
		// string.
		if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !out.empty())
			out.back().append(" ").append(line);
		else if (!line.empty())
			out.emplace_back(line);
		at = end + 1;
	}
	return out;
}

// The fields of one list, in its order.
std::vector<tField> parseFields(std::string_view text)
{
	std::vector<tField> rows;
	for (const std::string &line : lines(text)) {
		const std::vector<std::string_view> tok = tokens(line);
		if (tok.empty())
			continue;
		const uint32_t reg = number(tok[0]);
		// Splits the rows in two: a "=r_SUFFIX" copies only from rows before this mark, and a
		// rename looks only at rows from it on, those of the present line.
		const size_t first = rows.size();
		for (size_t i = 1; i < tok.size(); ++i) {
			if (tok[i][0] == '=') {
				// For "=116_M" the underscore is at 4, so from is 116 and suffix is "_M". Without
				// an underscore, min makes the suffix empty and the names are copied unchanged.
				const size_t bar = std::min(tok[i].find('_'), tok[i].size());
				const uint32_t from = number(tok[i].substr(1, bar - 1));
				const std::string_view suffix = tok[i].substr(bar);
				// Works by index, because push_back may move the rows to new storage. Stopping at
				// first keeps the scan from running over the copies it appends. The source
				// register must stand earlier in the same list, or nothing is copied.
				for (size_t k = 0; k < first; ++k)
					if (rows[k].reg == from)
						rows.push_back(
						    {reg, rows[k].width, rows[k].lowBit,
						     rows[k].name + std::string(suffix)});
				// The repeat is a single token with no bits after it; the tokens that follow are
				// ordinary fields, which may rename a copied row.
				continue;
			}
			// A name at the end of the line without its bits is dropped.
			if (i + 1 >= tok.size())
				break;
			// Takes two tokens: the ++i here moves on to the bits, and the loop's own ++i to the
			// next name.
			const std::string_view name = tok[i], bits = tok[++i];
			const size_t dash = bits.find('-');
			// Without a dash, substr takes the whole text, so a single bit "24" has low and high
			// both 24.
			const uint32_t low = number(bits.substr(0, dash));
			const uint32_t high =
			    dash == std::string_view::npos ? low : number(bits.substr(dash + 1));
			const size_t run = name.find("..");
			if (run != std::string_view::npos) {
				// Finds where the first number starts by going back from the dots to the last
				// character that is no digit. RD_BOX_IN_24V_0..3 gives the prefix RD_BOX_IN_24V_
				// and a = 0, as the 24 lies before the underscore; RD_CC1..4 gives RD_CC and a =
				// 1.
				const size_t digits =
				    name.find_last_not_of("0123456789", run - 1) + 1;
				const std::string prefix(name.substr(0, digits));
				const uint32_t a = number(name.substr(digits, run - digits));
				const uint32_t b = number(name.substr(run + 2));
				// Skips a range that runs backwards, since b one below a would make the divisor
				// below zero and unsigned wrap would spoil the widths.
				if (b < a || high < low)
					continue;
				// BOX_OUT_DYN_SEL_4..7 on bits 0-31 gives 32 / 4 = 8 bits each: number 4 at bit 0,
				// 5 at 8, 6 at 16 and 7 at 24. The bits should divide evenly, as a remainder
				// leaves the top ones without a field.
				const uint32_t width = (high - low + 1) / (b - a + 1);
				for (uint32_t n = a; n <= b; ++n)
					rows.push_back({reg, width, low + (n - a) * width,
					                prefix + std::to_string(n)});
				continue;
			}
			const uint32_t width = high - low + 1;
			// Looks for a row of this line with exactly the same bits. In register 118 the repeat
			// first makes STRM_TOO_MUCH_DAT_WP at bit 17; the entry after it finds that row and
			// changes only its name, so row count and order stay. A field that merely overlaps
			// another becomes a new row.
			auto same = std::find_if(
			    rows.begin() + long(first), rows.end(),
			    [&](const tField &f) { return f.lowBit == low && f.width == width; });
			if (same != rows.end())
				same->name = name;
			else
				rows.push_back({reg, width, low, std::string(name)});
		}
	}
	return rows;
}

// Reads several pairs from one line, each as a row of 32 bits from bit 0. The rows carry neither a
// link nor the wholeRegister mark, so both maps receive them.
std::vector<tField> parseNamedRegisters(std::string_view text)
{
	std::vector<tField> rows;
	for (const std::string &line : lines(text)) {
		const std::vector<std::string_view> tok = tokens(line);
		// Steps by pairs; a register number without a name after it is dropped.
		for (size_t i = 0; i + 1 < tok.size(); i += 2)
			rows.push_back({number(tok[i]), 32, 0, std::string(tok[i + 1])});
	}
	return rows;
}

// Both maps, built once: the Hollis rows in their sections, the Ulo rows picked from them.
class cMaps
{
public:
	// Collects all rows in one list, then deals them out to the tables. The order of collecting is
	// the order of the finished tables, and so decides each row's index: lower globals, links 0 to
	// 3, upper globals, whole-register rows, named registers. Moving a section or a list entry
	// renumbers the rows after it.
	cMaps()
	{
		std::vector<tField> rows = parseFields(kGlobalLow);
		const std::vector<tField> block = parseFields(kLinkBlock);
		// The link is the outer loop, so all rows of one link stand together. COM_SEND_DATA of
		// register 109 becomes F_2_COM_SEND_DATA of register 109 + 64 = 173.
		for (int link = 0; link < kLinks; ++link)
			for (const tField &f : block) {
				tField &row = rows.emplace_back(
				    f.reg + kLinkStride * uint32_t(link), f.width, f.lowBit,
				    "F_" + std::to_string(link) + "_" + f.name);
				// Kept apart so that uloKeeps can compare with the link-0 lists without taking the
				// register or the prefixed name to pieces.
				row.link = link;
				row.linkZeroReg = f.reg;
				row.bareName = f.name;
			}
		for (tField &f : parseFields(kGlobalHigh))
			rows.push_back(std::move(f));

		// Every register with a bit field is active and has a whole-register row.
		std::vector<tField> active;
		// The first row seen of a register adds its entry and later ones find it there, so
		// register 60 with all its fields gets a single CON60. The search is linear for each row,
		// but runs only while the maps are built.
		for (const tField &f : rows)
			if (std::none_of(active.begin(), active.end(),
			                 [&](const tField &a) { return a.reg == f.reg; })) {
				// Named by the real register, without a link prefix: register 123 on link 1 gives
				// CON155.
				tField &row = active.emplace_back(f.reg, 32, 0,
				                                  "CON" + std::to_string(f.reg));
				// The link is carried over because uloKeeps has to judge this row too; with the
				// default -1 it would pass as global and stay in the Ulo map.
				row.link = f.link;
				row.linkZeroReg = f.linkZeroReg;
				row.wholeRegister = true;
			}
		// Keeps the active registers ascending even if a list is not. No register occurs twice
		// here, so the result doesn't depend on how the sort treats equals.
		std::sort(active.begin(), active.end(),
		          [](const tField &a, const tField &b) { return a.reg < b.reg; });
		// Copied rather than moved, since active is read again below for the lists of active
		// registers.
		rows.insert(rows.end(), active.begin(), active.end());
		for (tField &f : parseNamedRegisters(kNamedRegisters))
			rows.push_back(std::move(f));

		for (const tField &f : rows) {
			// The string is stored before its pointer is taken. A short text may lie inside the
			// string object itself, so the object must never move; a deque keeps its elements in
			// place when it grows at the end. Both tables share the pointer.
			const char *name = mNames.emplace_back(f.name).c_str();
			add(mHollis, f, name);
			if (uloKeeps(f))
				add(mUlo, f, name);
		}
		// Uses the same test as the whole-register rows above, so a register is in a map's active
		// list exactly when its CON row is in that map's table.
		for (const tField &a : active) {
			mHollisActive.push_back(a.reg);
			if (uloKeeps(a))
				mUloActive.push_back(a.reg);
		}
		// Has to come last: finish hands out pointers into the vectors, and a row added afterwards
		// could move their storage.
		mHollisMap = finish(mHollis, mHollisActive);
		mUloMap = finish(mUlo, mUloActive);
	}

	const tZTcxpRegisterMap &hollis() const { return mHollisMap; }
	const tZTcxpRegisterMap &ulo() const { return mUloMap; }

private:
	// Decides for one row whether the Ulo map has it. Global rows (link -1) and all of link 0 pass
	// at once; only links 1 to 3 are checked against the lists, by their link-0 register.
	static bool uloKeeps(const tField &f)
	{
		if (f.link < 1)
			return true;
		// Must precede the field test: a whole-register row has no bareName, so CON155 would fail
		// there. With register 123, link 1 thus keeps CON155 and F_1_DT_TRIG_NUM but loses
		// F_1_DT_STATE.
		if (f.wholeRegister)
			return contains(kUloLinkWholeRegs, f.linkZeroReg);
		return contains(kUloLinkFieldRegs, f.linkZeroReg) ||
		       (f.linkZeroReg == 123 && f.bareName == kUloLinkField123);
	}

	// The index is the row's position in its own table. F_1_POCXP_EN_POWER is missing from the Ulo
	// table, so the rows after it have lower indexes there than in the Hollis table: an index from
	// one map must not be used with the other.
	static void add(std::vector<tRegFieldStruct> &table, const tField &f, const char *name)
	{
		table.push_back({int32_t(table.size()), f.reg, f.width, f.lowBit, name});
	}

	// Closes a table and its active list with an end mark and describes them. To be called once
	// for each pair, after the last row.
	static tZTcxpRegisterMap finish(std::vector<tRegFieldStruct> &table,
	                                std::vector<tCIU32> &active)
	{
		// Counted before the end marks go in, so neither count includes its mark.
		const int fields = int(table.size()), registers = int(active.size());
		table.push_back({-1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr});
		active.push_back(0xFFFFFFFFu);
		// The pointers are taken only now, because the push_backs above may have moved the
		// storage.
		return {table.data(), fields, active.data(), registers};
	}

	std::deque<std::string> mNames; // stable: the rows point into it
	// Not to be changed once the constructor is done: the maps below point at their elements.
	std::vector<tRegFieldStruct> mHollis, mUlo;
	std::vector<tCIU32> mHollisActive, mUloActive;
	// These point into the vectors of this very object; in a copy of cMaps they would still point
	// at the original's.
	tZTcxpRegisterMap mHollisMap{}, mUloMap{};
};

// Built at the first call, whichever map is asked for. The language lets one thread construct the
// static while others wait, and the references handed out hold until the program ends.
cMaps &maps()
{
	static cMaps built;
	return built;
}

} // namespace

const tZTcxpRegisterMap &sHlsCXP_map()
{
	return maps().hollis();
}

// Gives the very same object as sHlsCXP_map, so a change to the Hollis lists shows here as well.
const tZTcxpRegisterMap &sRwnCXP_map()
{
	return maps().hollis();
}

// A subset of the Hollis rows with indexes and counts of its own; the register numbers, bits and
// name pointers are the same.
const tZTcxpRegisterMap &sUloCXP_map()
{
	return maps().ulo();
}
