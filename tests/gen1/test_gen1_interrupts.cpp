// First-generation interrupt enables and signals: the library flags on their enable bits, the
// seven signals' bits and handles, and events that reach a waiter only while enabled.
#include "ZTgen1Fixture.h"

namespace
{

using tTrace = std::vector<std::string>;

// The tests share the fixture's open board h_ on node kNode. In the traces, W(register,value,mask)
// is one register write that changes just the bits of the mask.
class Interrupts : public cGen1AcqTest
{
protected:
	// Builds a request for one signal and link, with the two output members preset to marks that
	// none of the signals produces, so the tests can tell a filled handle from an untouched one.
	tPrivateSignalHandle handle(tCIU32 signal, tCIU32 link = 0)
	{
		tPrivateSignalHandle h{};
		h.signal = signal;
		h.link = link;
		h.driverSignal = 0xEE;
		h.pollBits = 0xEEEE;
		return h;
	}
};

TEST_F(Interrupts, LibraryFlagsDriveTheirEnableBits)
{
	// The end-of-frame flag 0x20 acts on two registers: this bit of register 5 is written first,
	// then 0x40 goes into the mask for register 4.
	const tTrace kEOF = {"W(5,0xFFFFFFFF,0x1000000)"};
	// The flag bits do not keep their positions. 0x8079 is 0x8000, 0x40, 0x20, 0x10, 0x8 and 0x1,
	// which become 0x100, 0x2, 0x40, 0x1, 0x20 and 0x4, together 0x167. Enabling writes all ones
	// and disabling zero under the same mask.
	const struct {
		bool enable;
		tCIU32 flags;
		tTrace writes;
	} cases[] = {
	    {true, 0x8079, {kEOF[0], "W(4,0xFFFFFFFF,0x167)"}},
	    {true, 0x8020, {kEOF[0], "W(4,0xFFFFFFFF,0x140)"}},
	    {true, 0x0020, {kEOF[0], "W(4,0xFFFFFFFF,0x40)"}},
	    {true, 0x0001, {"W(4,0xFFFFFFFF,0x4)"}},
	    {true, 0x0002, {"W(4,0xFFFFFFFF,0x8)"}},
	    {true, 0x0004, {"W(4,0xFFFFFFFF,0x10)"}},
	    {true, 0x0008, {"W(4,0xFFFFFFFF,0x20)"}},
	    {true, 0x0010, {"W(4,0xFFFFFFFF,0x1)"}},
	    {true, 0x0040, {"W(4,0xFFFFFFFF,0x2)"}},
	    {true, 0x8000, {"W(4,0xFFFFFFFF,0x100)"}},
	    // No bit of its own: the write of an empty mask still goes out.
	    {true, 0x0080, {"W(4,0xFFFFFFFF,0x0)"}},
	    {true, 0x0000, {"W(4,0xFFFFFFFF,0x0)"}},
	    {false, 0x8079, {"W(5,0x0,0x1000000)", "W(4,0x0,0x167)"}},
	    {false, 0x0002, {"W(4,0x0,0x8)"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.flags);
		// The trace is compared as a whole, so the writes of the previous row have to go first.
		ZTSimRequestLogClear();
		EXPECT_EQ(c.enable ? board(h_)->InterruptEnable(c.flags)
		                   : board(h_)->InterruptDisable(c.flags),
		          kCIEnoErr);
		EXPECT_EQ(trace(), c.writes);
	}
	// The log shows the translated mask for register 4, not the flags the caller passed.
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::InterruptEnable: 0x00000167"));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::InterruptDisable: 0x00000008"));
	// The trigger pair: enabling also arms the master bit, disabling leaves it.
	ZTSimRequestLogClear();
	EXPECT_EQ(CiTrigInterruptEnable(h_), kCIEnoErr);
	EXPECT_EQ(CiTrigInterruptDisable(h_), kCIEnoErr);
	EXPECT_EQ(trace(), (tTrace{"W(4,0xFFFFFFFF,0x108)", "W(4,0x0,0x8)"}));
	// 0x100 is still set although the trigger bit 0x8 is off, so other interrupts that need the
	// master bit keep working.
	EXPECT_EQ(peek(kNode, 4) & 0x108, 0x100u);
}

TEST_F(Interrupts, EachSignalArmsItsBitsAndFillsItsHandle)
{
	// SERIAL is the one signal with a second register to switch, 55 after 4; EOF uses register 5
	// instead of 4. The on and off lists omit the master bit, which the test adds for arming.
	const struct {
		tCIU32 signal;
		const char *name;
		tTrace on, off;
		uint16_t pollBits;
	} cases[] = {
	    {0, "HW", {"W(4,0x4,0x4)"}, {"W(4,0x0,0x4)"}, 0x0002},
	    {1, "TRIG", {"W(4,0x8,0x8)"}, {"W(4,0x0,0x8)"}, 0x0004},
	    {2,
	     "SERIAL",
	     {"W(4,0x10,0x10)", "W(55,0x1,0x1)"},
	     {"W(4,0x0,0x10)", "W(55,0x0,0x1)"},
	     0x0080},
	    {3, "QUAD", {"W(4,0x20,0x20)"}, {"W(4,0x0,0x20)"}, 0x0100},
	    {4, "CTAB", {"W(4,0x1,0x1)"}, {"W(4,0x0,0x1)"}, 0x0040},
	    {5, "EOF", {"W(5,0x1000000,0x1000000)"}, {"W(5,0x0,0x1000000)"}, 0x0001},
	    {6, "OVSTEP", {"W(4,0x2,0x2)"}, {"W(4,0x0,0x2)"}, 0x0200},
	};
	// A second handle on the same node, opened with flags 0 and therefore without write access.
	tCIp reader = open(kNode, 0);
	ASSERT_NE(reader, nullptr);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ZTSimRequestLogClear();
		tPrivateSignalHandle h = handle(c.signal);
		EXPECT_EQ(board(h_)->SetSignalEnabled(&h, 1), kCIEnoErr);
		tTrace on = c.on;
		// Arming ends with the master bit. Disarming has no such write, since the master bit also
		// serves the other signals.
		on.push_back("W(4,0x100,0x100)");
		EXPECT_EQ(trace(), on);
		EXPECT_EQ(h.driverSignal, c.signal);
		EXPECT_EQ(h.pollBits, c.pollBits);
		// The poll bits are logged in decimal: SERIAL, with 0x0080, reads "set 1 on SERIAL/0
		// 2/128".
		char text[80];
		std::snprintf(text, sizeof text,
		              "cZTVFGDMAQ1::SetSignalEnabled: set 1 on %s/0 %d/%d", c.name,
		              int(c.signal), int(c.pollBits));
		EXPECT_TRUE(ZTgen1Logged(text));

		ZTSimRequestLogClear();
		EXPECT_EQ(board(h_)->SetSignalEnabled(&h, 0), kCIEnoErr);
		EXPECT_EQ(trace(), c.off);

		// Without write access the handle is filled and the enables stay as they are.
		ZTSimRequestLogClear();
		// Emptied for each signal, otherwise the warning of an earlier round would satisfy the
		// check below.
		gGen1Logged.clear();
		tPrivateSignalHandle r = handle(c.signal);
		// Missing write access is not an error: the call succeeds with a warning, and the reader
		// can still wait on the filled handle.
		EXPECT_EQ(board(reader)->SetSignalEnabled(&r, 1), kCIEnoErr);
		EXPECT_EQ(trace(), tTrace{});
		EXPECT_EQ(r.driverSignal, c.signal);
		EXPECT_EQ(r.pollBits, c.pollBits);
		EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::SetSignalEnabled(WARN:): no write "
		                         "permission. int masks unmodified."));
	}
}

TEST_F(Interrupts, SignalsOutsideTheTableAndFailedWritesLeaveTheHandleUnarmed)
{
	// The valid signals are 0 to 6, so 7 is the first one outside. A bad link gives a different
	// code, kCIErangeErr, and none of the three refusals reaches a register.
	tPrivateSignalHandle h = handle(7);
	EXPECT_EQ(board(h_)->SetSignalEnabled(&h, 1), kCIEnotSupported);
	h = handle(3, 1);
	EXPECT_EQ(board(h_)->SetSignalEnabled(&h, 1), kCIErangeErr);
	EXPECT_EQ(board(h_)->SetSignalEnabled(nullptr, 1), kCIEnullArg);
	EXPECT_EQ(trace(), tTrace{});
	tCIsignalHandle none = nullptr;
	EXPECT_EQ(CiSignalSetup(h_, 7, 0, &none), kCIEnotSupported);
	EXPECT_EQ(none, nullptr);

	// The first failing write is the answer; a caller must not wait on that handle.
	ASSERT_EQ(ZTSimFailRequest(kNode, ZT_REGISTER_WRITE, EIO, 1), 0);
	// SERIAL is used because it has several writes: after the first one fails, neither register 55
	// nor the master bit is written.
	h = handle(2);
	EXPECT_EQ(board(h_)->SetSignalEnabled(&h, 1), EIO);
	// Both marks set by handle() are still there, so the handle was not filled.
	EXPECT_EQ(h.driverSignal, 0xEE);
	EXPECT_EQ(h.pollBits, 0xEEEE);
	EXPECT_EQ(trace(), tTrace{"W(4,0x10,0x10) !5"});
}

TEST_F(Interrupts, AnEventWakesASignalWaitOnlyWhileEnabled)
{
	tCIsignalHandle trigger = nullptr;
	ASSERT_EQ(CiSignalSetup(h_, 1, 0, &trigger), kCIEnoErr);
	// The rows build on each other, as every row starts with the enables the one before it left.
	// The trigger needs both its own bit and the master bit, and either one missing makes the
	// simulator answer EAGAIN.
	const struct {
		const char *step;
		tCIU32 enable, disable;
		int raised;
		tCIRC woken;
	} steps[] = {
	    {"armed by the set-up", 0, 0, 0, kCIEnoErr},
	    {"trigger disabled", 0, kCIPEintTRIG, EAGAIN, kCIEtimeoutErr},
	    {"trigger enabled again", kCIPEintTRIG, 0, 0, kCIEnoErr},
	    {"master disabled", 0, 0x8000, EAGAIN, kCIEtimeoutErr},
	    {"master enabled again", 0x8000, 0, 0, kCIEnoErr},
	};
	for (const auto &s : steps) {
		SCOPED_TRACE(s.step);
		// A zero means no call. Calling with 0 would still send a write with an empty mask.
		if (s.enable) {
			ASSERT_EQ(board(h_)->InterruptEnable(s.enable), kCIEnoErr);
		}
		if (s.disable) {
			ASSERT_EQ(board(h_)->InterruptDisable(s.disable), kCIEnoErr);
		}
		EXPECT_EQ(ZTSimGen1RaiseEvent(kNode, "TRIG"), s.raised);
		// A successful wait also uses up the event; otherwise the next row, which expects a
		// timeout, would be woken by the old one.
		EXPECT_EQ(CiSignalWait(h_, trigger, 0, nullptr, 0), s.woken);
	}
	EXPECT_EQ(CiSignalCleanup(h_, trigger, 3, nullptr), kCIEnoErr);

	// Frames signal their end while the end-of-frame interrupt is on.
	tCIsignalHandle eof = nullptr;
	ASSERT_EQ(CiSignalSetup(h_, 5, 0, &eof), kCIEnoErr);
	ASSERT_EQ(CiAqStart(h_, 0), kCIEnoErr);
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(CiSignalWait(h_, eof, 0, nullptr, 0), kCIEnoErr);
	ASSERT_EQ(board(h_)->InterruptDisable(kCIPEintEOF), kCIEnoErr);
	// Emitting the frame still succeeds, unlike raising a disabled event above; what is missing is
	// just the wake-up.
	ASSERT_EQ(ZTSimEmitFrames(kNode, 1), 0);
	EXPECT_EQ(CiSignalWait(h_, eof, 0, nullptr, 0), kCIEtimeoutErr);
	EXPECT_EQ(CiSignalCleanup(h_, eof, 3, nullptr), kCIEnoErr);
	EXPECT_EQ(ZTSimGen1RaiseEvent(kNode, "NONE"), EINVAL);
}

} // namespace
