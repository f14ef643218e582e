// The first-generation I/O feature: outputs and camera-control lines, inputs, trigger and
// encoder configuration, the software trigger, and outputs held low and restored.
#include "ZTgen1Fixture.h"

namespace
{

using tTrace = std::vector<std::string>;

// The checks compare the register writes a call causes, and read fields back where the resulting
// state matters.
class IO : public cGen1AcqTest
{
protected:
	// Reads one field of h_ by name. The all-ones start value keeps a failed peek from looking
	// like a field that holds 0.
	tCIU32 field(const char *name)
	{
		tCIU32 value = 0xFFFFFFFF;
		EXPECT_EQ(CiFieldPeek(h_, tCIU32(CiFieldNdxFromStr(h_, const_cast<char *>(name))),
		                      &value),
		          kCIEnoErr)
		    << name;
		return value;
	}
};

TEST_F(IO, OutputSourcesAndCameraControlLinesWriteTheirFields)
{
	const struct {
		bool line; // CCnCONset, else GPOUTCONset
		tCIU32 which, source;
		tCIRC rc;
		tTrace writes;
	} cases[] = {
	    {false, 0, 1, kCIEnoErr, {"W(8,0x1,0x7)"}},
	    {false, 1, 7, kCIEnoErr, {"W(8,0x38,0x38)"}},
	    {false, 2, 1, kCIEnoErr, {"W(8,0x40,0x1C0)"}},
	    {false, 3, 5, kCIEnoErr, {"W(8,0xA00,0xE00)"}},
	    {false, 4, 2, kCIEnoErr, {"W(8,0x2000,0x7000)"}},
	    {false, 5, 3, kCIEnoErr, {"W(8,0x18000,0x38000)"}},
	    {false, 6, 7, kCIEnoErr, {"W(8,0x1C0000,0x1C0000)"}},
	    {false, 7, 0, kCIEinvalidArg, {}},
	    {false, 0, 8, kCIEinvalidArg, {}},
	    {true, 1, 1, kCIEnoErr, {"W(2,0x10000,0x70000)"}},
	    {true, 2, 6, kCIEnoErr, {"W(2,0x300000,0x380000)"}},
	    {true, 3, 2, kCIEnoErr, {"W(2,0x800000,0x1C00000)"}},
	    {true, 4, 5, kCIEnoErr, {"W(2,0xA000000,0xE000000)"}},
	    {true, 0, 1, kCIEinvalidArg, {}},
	    {true, 5, 1, kCIEinvalidArg, {}},
	    {true, 1, 8, kCIEinvalidArg, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message()
		             << (c.line ? "CC" : "GPOUT") << c.which << " " << c.source);
		ZTSimRequestLogClear();
		EXPECT_EQ(c.line ? CiCCnCONset(h_, c.which, c.source)
		                 : CiGPOUTCONset(h_, c.which, c.source),
		          c.rc);
		EXPECT_EQ(trace(), c.writes);
	}
	// Read back at the end to show that the refused calls after them left the accepted values in
	// place.
	EXPECT_EQ(field("CC4_CON"), 5u);
	EXPECT_EQ(field("GPOUT6_CON"), 7u);
}

TEST_F(IO, OutputLevelsChangeOnlyUnderTheirMask)
{
	// Levels sit ten bits up in register 4: 0x55 << 10 is 0x15400. The rows build on each other.
	// Mask 0x41 with level 0x01 keeps output 0 high and drops output 6, so 0x55 becomes 0x15. Mask
	// 0x80 names no output: the call succeeds and an empty write goes out.
	const struct {
		tCIU32 mask, levels;
		const char *write;
		tCIU32 after; // GPOUTget
	} cases[] = {
	    {0x7F, 0x55, "W(4,0x15400,0x1FC00)", 0x55},
	    {0x41, 0x01, "W(4,0x400,0x10400)", 0x15},
	    {0x80, 0xFF, "W(4,0x0,0x0)", 0x15},
	    {0x06, 0xFF, "W(4,0x1800,0x1800)", 0x17},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.write);
		ZTSimRequestLogClear();
		EXPECT_EQ(CiGPOUTset(h_, c.mask, c.levels), kCIEnoErr);
		EXPECT_EQ(trace(), tTrace{c.write});
		tCIU32 levels = 0xFFFFFFFF;
		EXPECT_EQ(CiGPOUTget(h_, &levels), kCIEnoErr);
		EXPECT_EQ(levels, c.after);
	}
	EXPECT_EQ(CiGPOUTget(h_, nullptr), kCIEnullArg);
	// A board that is not initialised is not touched.
	ASSERT_EQ(ZTSimSetSetupLevel(kNode, 2), 0);
	ZTSimRequestLogClear();
	// The set-up level was lowered just before, so the call has to fail ahead of any register
	// access.
	EXPECT_EQ(CiGPOUTset(h_, 1, 1), kCIEnotInitialized);
	EXPECT_EQ(trace(), tTrace{});
}

TEST_F(IO, InputsAndSoftwareBitsMapOntoTheirStateBits)
{
	// GPIN0 to GPIN4 are bits 0 to 4. The software trigger shows as 0x1000 and the software
	// encoder as 0x2000. In the first row, trigger 2 adds nothing, encoder 1 gives 0x2000 and
	// TRIG_OPTO 0x80, together 0x2080.
	const struct {
		std::vector<const char *> inputs;
		tCIU32 trigger, encoder; // SWtrigEnc
		tCIU32 states;
	} cases[] = {
	    {{"TRIG_OPTO"}, 2, 1, 0x2080},
	    {{"GPIN0", "GPIN4"}, 0, 0, 0x0011},
	    {{"GPIN1", "GPIN2", "GPIN3"}, 2, 2, 0x000E},
	    {{"TRIG_DIFF", "TRIG_TTL", "ENC_TTL", "ENC_OPTO"}, 0, 0, 0x0660},
	    {{"ENC_DIFF", "FEN"}, 1, 0, 0x1900},
	    {{}, 1, 1, 0x3000},
	};
	const char *const all[] = {"GPIN0",    "GPIN1",     "GPIN2",    "GPIN3",
	                           "GPIN4",    "TRIG_DIFF", "TRIG_TTL", "TRIG_OPTO",
	                           "ENC_DIFF", "ENC_TTL",   "ENC_OPTO", "FEN"};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.states);
		// Inputs keep their level from row to row, so each one is taken down before the row's own
		// are raised.
		for (const char *name : all)
			ASSERT_EQ(ZTSimGen1SetInput(kNode, name, 0), 0);
		for (const char *name : c.inputs)
			ASSERT_EQ(ZTSimGen1SetInput(kNode, name, 1), 0);
		// A value of 2 leaves a software bit as it is, so both are first cleared to give every row
		// the same start.
		ASSERT_EQ(CiAqSWtrigEnc(h_, 0, 0), kCIEnoErr);
		ASSERT_EQ(CiAqSWtrigEnc(h_, c.trigger, c.encoder), kCIEnoErr);
		tCIU32 states = 0xFFFFFFFF;
		EXPECT_EQ(CiGPINget(h_, &states), kCIEnoErr);
		EXPECT_EQ(states, c.states);
	}
	EXPECT_EQ(CiGPINget(h_, nullptr), kCIEnullArg);
	EXPECT_EQ(ZTSimGen1SetInput(kNode, "GPIN5", 1), EINVAL);
}

TEST_F(IO, SoftwareTriggerAndEncoderWriteTheLevelTheyAreGiven)
{
	// The trigger is bit 0x8 and the encoder bit 0x80 of register 5. Values 0 and 1 are levels; 2
	// and 5 take the bit out of the mask, so {1, 5} touches just 0x8. With both left out, {2, 2},
	// an empty write still goes out.
	const struct {
		tCIU32 trigger, encoder;
		const char *write;
	} cases[] = {
	    {1, 1, "W(5,0x88,0x88)"}, {0, 1, "W(5,0x80,0x88)"}, {0, 0, "W(5,0x0,0x88)"},
	    {2, 0, "W(5,0x0,0x80)"},  {1, 5, "W(5,0x8,0x8)"},   {2, 2, "W(5,0x0,0x0)"},
	};
	for (const auto &c : cases) {
		ZTSimRequestLogClear();
		EXPECT_EQ(CiAqSWtrigEnc(h_, c.trigger, c.encoder), kCIEnoErr);
		EXPECT_EQ(trace(), tTrace{c.write});
	}
}

TEST_F(IO, TriggerConfigurationRoundTripsAndLeavesTheOtherBitsOfCON5)
{
	ASSERT_EQ(ZTSimGen1SetInput(kNode, "TRIG_OPTO", 1), 0);
	ASSERT_EQ(ZTSimGen1SetInput(kNode, "ENC_TTL", 1), 0);
	ASSERT_EQ(CiAqSWtrigEnc(h_, 1, 1), kCIEnoErr);
	// 0xC0FFC077 is the mask under which the configuration writes register 5. The bits outside it
	// are made non-zero beforehand by two inputs and the software levels, so that a write reaching
	// too far would show.
	const uint32_t others = peek(kNode, 5) & ~0xC0FFC077u;
	ASSERT_EQ(others, 0x88u | 1u << 10 | 1u << 12);
	// The low ten bits of the trigger word go to register 5 from bit 14: 0x3FF becomes 0xFFC000
	// and 1 becomes 0x4000. Those of the encoder word go to register 6 from bit 18: 0x3FF becomes
	// 0xFFC0000. The remaining bits are spread over registers 1 and 5.
	const struct {
		tCIU32 trigger, encoder;
		tTrace writes;
	} cases[] = {
	    {0x0000C7FF,
	     0,
	     {"W(1,0x40000000,0xC0000000)", "W(6,0x0,0xFFC0000)", "W(5,0x40FFC004,0xC0FFC077)"}},
	    {0x00003001,
	     0x000027FF,
	     {"W(1,0x0,0xC0000000)", "W(6,0xFFC0000,0xFFC0000)", "W(5,0x80004013,0xC0FFC077)"}},
	    {0x0000FFFF,
	     0x00003FFF,
	     {"W(1,0xC0000000,0xC0000000)", "W(6,0xFFC0000,0xFFC0000)",
	      "W(5,0xC0FFC077,0xC0FFC077)"}},
	    // Bits outside the fields are not used.
	    {0xFFFF0000,
	     0xFFFFC000,
	     {"W(1,0x0,0xC0000000)", "W(6,0x0,0xFFC0000)", "W(5,0x0,0xC0FFC077)"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.trigger);
		ZTSimRequestLogClear();
		EXPECT_EQ(CiTrigConfigure(h_, tCItrigConfig{c.trigger}, tCItrigConfig{c.encoder}),
		          kCIEnoErr);
		EXPECT_EQ(trace(), c.writes);
		EXPECT_EQ(peek(kNode, 5) & ~0xC0FFC077u, others);
		// Preset with other bits, so the comparison also shows that the getter replaces the whole
		// word.
		tCItrigConfig trigger{0x12345678}, encoder{0x12345678};
		tCIU32 mode = 0;
		EXPECT_EQ(CiTrigConfigGet(h_, &trigger, &encoder, &mode), kCIEnoErr);
		// The trigger word keeps 16 bits and the encoder word 14; higher bits are dropped on the
		// way in and read back as 0.
		EXPECT_EQ(trigger.allBits, c.trigger & 0xFFFF);
		EXPECT_EQ(encoder.allBits, c.encoder & 0x3FFF);
		EXPECT_EQ(mode, 1u);
	}
	tCItrigConfig word{};
	tCIU32 mode = 0;
	EXPECT_EQ(CiTrigConfigGet(h_, nullptr, &word, &mode), kCIEnullArg);
	EXPECT_EQ(CiTrigConfigGet(h_, &word, &word, nullptr), kCIEnullArg);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGIO1::TrigConfigGet: out w/'no error'"));
}

TEST_F(IO, OutputsHeldLowComeBackAsTheCameraFileHasThem)
{
	tZTm52File camera = ZTgen1Camera();
	camera.con[8] = {0x7, 0x49}; // the file's own mask is not what the restore uses
	storeCamera(camera);
	// Raises every output-source bit first, so that the zeros written by DoOutputsLO make a
	// visible difference.
	poke(kNode, 8, 0x1FFFFF, 0x1FFFFF);
	ZTSimRequestLogClear();
	EXPECT_EQ(board(h_)->DoOutputsLO(), kCIEnoErr);
	// Low for a camera-control line is source 6, not 0: 0xDB60000 is a 6 in each of the four
	// three-bit fields. The GPOUT sources go to 0.
	EXPECT_EQ(field("CC1_CON"), 6u);
	EXPECT_EQ(field("GPOUT3_CON"), 0u);
	EXPECT_EQ(board(h_)->DoRestoreOutputs(), kCIEnoErr);
	// The restore sends the file's values under the same masks DoOutputsLO used. 0x102 and 0x104
	// have no bits inside those masks, so the lines and levels end at 0.
	EXPECT_EQ(trace(),
	          (tTrace{"W(2,0xDB60000,0xFFF0000)", "W(4,0x0,0x1FC00)", "W(8,0x0,0x1FFFFF)",
	                  "W(2,0x102,0xFFF0000)", "W(4,0x104,0x1FC00)", "W(8,0x49,0x1FFFFF)"}));
	// 0x49 is 1 + 8 + 64, a 1 in each of the first three fields. With the file's own mask 0x7,
	// just output 0 would have changed.
	const tCIU32 expected[7] = {1, 1, 1, 0, 0, 0, 0};
	for (int n = 0; n < 7; ++n) {
		const std::string name = "GPOUT" + std::to_string(n) + "_CON";
		EXPECT_EQ(field(name.c_str()), expected[n]) << name;
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGIO1::DoRestoreOutputs: done"));

	// Nothing to restore without a camera file; a file without CON4 stops after CON2.
	ASSERT_EQ(board(h_)->TDPtoDriver(nullptr, 3, 0), kCIEnoErr);
	// The call above emptied slot 3, where the camera list is kept.
	ZTSimRequestLogClear();
	EXPECT_EQ(board(h_)->DoRestoreOutputs(), kCIEnoErr);
	EXPECT_EQ(trace(), tTrace{});
	tCItypedData *list = nullptr;
	// The pair is mask first, then value, the order con[8] also has above.
	const tCIU32 con2[2] = {0xFFFFFFFF, 0x01230000};
	ASSERT_EQ(board(h_)->AddTDP(&list, kCItdpU32pair, 0, "CON2", con2), kCIEnoErr);
	ASSERT_EQ(board(h_)->TDPtoDriver(list, 3, 0), kCIEnoErr);
	cZTVFG::FreeTDP(list);
	// The missing CON4 is noticed after CON2 has been written, and that write is not taken back.
	EXPECT_EQ(board(h_)->DoRestoreOutputs(), kCIEfailureErr);
	EXPECT_EQ(trace(), tTrace{"W(2,0x1230000,0xFFF0000)"});
	EXPECT_TRUE(ZTgen1Logged("cZTVFGIO1::DoRestoreOutput(ERR:): cannot find 'CON4'"));
}

} // namespace
