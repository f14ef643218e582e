// Per-board entries of acquisition: poll flags, interrupts, signals, triggers, sequencer, frame
// delivery.
#include "ZTciIface.h"

#include "board/iface/ZTciLibIfaceFwd.h"

namespace
{

// A queue operation or clean-up on a signal handle: wrapped on the handle's link, which is read
// only from a live handle of the board. Without a handle nothing is wrapped.
template <typename tFn> tCIRC onSignalLink(tCIp h, tCIsignalHandle handle, tFn fn)
{
	// The board is checked first, and the lookup, the wrap and fn all run inside this one
	// ZTdispatch, so they work on the same entered board object.
	return ZTdispatch(h, [&](cZTVFG &b) {
		// A null handle still reaches the board operation, which decides the answer itself; just
		// the wrap is left out, since there is no link to read.
		if (!handle)
			return fn(b);
		// SignalLink vets the handle and fills link in one step. When it refuses, fn does not run
		// and the caller gets kCIEbadToken.
		tCIU32 link = 0;
		if (!b.SignalLink(handle, link))
			return tCIRC(kCIEbadToken);
		return b.WithNakedIO(link, [&] { return fn(b); });
	});
}

} // namespace

extern "C" {

ZT_EXPORT tCIU32 CiPollConfigure(tCIU32 flags)
{
	// Needs no board handle: the flags go to a static function of cZTVFG, so there is nothing to
	// dispatch on. CiPollClear, by contrast, acts on one board.
	return cZTVFG::PollConfigure(flags);
}
ZT_EXPORT tCIU32 CiPollResult(short bits)
{
	// The cast pins the argument to the 16 bits that PollResult takes; a set top bit is kept, so
	// -1 arrives as the pattern 0xFFFF.
	return cZTVFG::PollResult(int16_t(bits));
}

ZT_EXPORT tCIRC CiPollClear(tCIp h, tCIU32 flags)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.PollClear(flags); });
}

ZT_EXPORT tCIRC CiTrigInterruptEnable(tCIp h)
{
	return ZTdispatch(h, [](cZTVFG &b) { return b.TrigInterruptEnable(); });
}

ZT_EXPORT tCIRC CiTrigInterruptDisable(tCIp h)
{
	return ZTdispatch(h, [](cZTVFG &b) { return b.TrigInterruptDisable(); });
}

ZT_EXPORT tCIRC CiEncInterruptEnable(tCIp h, tCIU32 which)
{
	// Capturing by reference holds here because ZTdispatch runs the lambda before it returns; such
	// a lambda must not be stored for later.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.EncInterruptEnable(which); });
}

ZT_EXPORT tCIRC CiEncInterruptDisable(tCIp h, tCIU32 which)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.EncInterruptDisable(which); });
}

ZT_EXPORT tCIRC CiGetIntCounts(tCIp h, tCIU32 *counters)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetIntCounts(counters); });
}

ZT_EXPORT tCIRC CiSignalSetup(tCIp h, tCIU32 type, tCIU32 link, tCIsignalHandle *handle)
{
	// The signal has no handle yet, so the link for the wrap comes from the caller. It is used
	// twice, for the wrap and as an argument of SignalSetup. Later queue operations and clean-ups
	// get the link back from the handle through onSignalLink.
	return ZTciForwardOnLink(h, true, link,
	                         [&](cZTVFG &b) { return b.SignalSetup(type, link, handle); });
}

ZT_EXPORT tCIRC CiSignalQueueOp(tCIp h, tCIsignalHandle handle, tCIU32 operation, tCIU32 *count)
{
	return onSignalLink(h, handle,
	                    [&](cZTVFG &b) { return b.SignalQueueOp(handle, operation, count); });
}

ZT_EXPORT tCIRC CiSignalWait(tCIp h, tCIsignalHandle handle, tCIU32 size, tCIsignalEventData *event,
                             int timeoutMs)
{
	// A plain dispatch, so this entry does not raise the naked-I/O flag, however long the call
	// blocks. The board stays entered for the whole wait, which keeps the object alive if another
	// thread closes it meanwhile.
	return ZTdispatch(h,
	                  [&](cZTVFG &b) { return b.SignalWait(handle, size, event, timeoutMs); });
}

ZT_EXPORT tCIRC CiSignalExec(tCIp h, tCIU32 count, tCIsignalHandle *handles, tCIU32 wakeLimit,
                             tCIU32 *wakes, int timeoutMs)
{
	// The handles are not looked up here as onSignalLink would do; the list goes to SignalExec as
	// given, without the wrap.
	return ZTdispatch(h, [&](cZTVFG &b) {
		return b.SignalExec(count, handles, wakeLimit, wakes, timeoutMs);
	});
}

ZT_EXPORT tCIRC CiSignalWaitCancel(tCIp h, tCIsignalHandle handle)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.SignalWaitCancel(handle); });
}

ZT_EXPORT tCIRC CiSignalCleanup(tCIp h, tCIsignalHandle handle, tCIU32 operation, tCIU32 *count)
{
	// The link must be read before SignalCleanup runs. onSignalLink copies it into a local first,
	// so the wrap no longer needs the handle once clean-up has begun.
	return onSignalLink(h, handle,
	                    [&](cZTVFG &b) { return b.SignalCleanup(handle, operation, count); });
}

ZT_EXPORT tCIRC CiTrigConfigure(tCIp h, tCItrigConfig a, tCItrigConfig b2)
{
	// The second setting is called b2 because b is the board inside the lambda and would hide a
	// parameter of that name. Other entries follow the same habit.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.TrigConfigure(a, b2); });
}

ZT_EXPORT tCIRC CiTrigConfigGet(tCIp h, tCItrigConfig *a, tCItrigConfig *b2, tCIU32 *mode)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.TrigConfigGet(a, b2, mode); });
}

ZT_EXPORT tCIRC CiTrigModeSet(tCIp h, tCIU32 mode)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.TrigModeSet(mode); });
}

ZT_EXPORT tCIRC CiTSsequenceGet(tCIp h, tCIU32 a, tCIU32 *n, tCITSEP entries, tCIU32 *c, tCIU32 *d,
                                tCIU32 *e, tCIU32 *f, tCIU32 *g)
{
	return ZTdispatch(h,
	                  [&](cZTVFG &b) { return b.TSsequenceGet(a, n, entries, c, d, e, f, g); });
}

ZT_EXPORT tCIRC CiTSsequenceSet(tCIp h, tCIU32 a, tCIU32 n, tCITSEP entries, tCIU32 c, tCIU32 d,
                                tCIU32 e, tCIU32 f, tCIU32 g)
{
	// Apart from h and entries the arguments share the type tCIU32, so the compiler would not
	// notice two of them swapped; keep the order of the signature.
	return ZTdispatch(h,
	                  [&](cZTVFG &b) { return b.TSsequenceSet(a, n, entries, c, d, e, f, g); });
}

ZT_EXPORT tCIRC CiAqStart(tCIp h, tCIU32 frames)
{
	// The three start entries differ only in the board operation they reach; nothing about the
	// chosen kind of start is remembered here.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.AqStart(frames); });
}

ZT_EXPORT tCIRC CiAqStartSIP(tCIp h, tCIU32 frames)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.AqStartSIP(frames); });
}

ZT_EXPORT tCIRC CiAqStartHiFrameRate(tCIp h, tCIU32 frames)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.AqStartHiFrameRate(frames); });
}

ZT_EXPORT tCIRC CiAqStop(tCIp h)
{
	return ZTdispatch(h, [](cZTVFG &b) { return b.AqStop(); });
}

ZT_EXPORT tCIRC CiAqAbort(tCIp h)
{
	return ZTdispatch(h, [](cZTVFG &b) { return b.AqAbort(); });
}

ZT_EXPORT tCIRC CiAqSWtrigEnc(tCIp h, tCIU32 a, tCIU32 b2)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.SWtrigEnc(a, b2); });
}

ZT_EXPORT tCIRC CiAqSWreset(tCIp h)
{
	return ZTdispatch(h, [](cZTVFG &b) { return b.AqSWreset(); });
}

ZT_EXPORT tCIRC CiAqGetStatus(tCIp h, tCIU32 *state, tCIU32 *frames, tCIU32 *errors)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.AqGetStatus(state, frames, errors); });
}

ZT_EXPORT tCIRC CiWaitNextUndeliveredFrame(tCIp h, int timeoutMs)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.WaitNextUndeliveredFrame(timeoutMs); });
}

ZT_EXPORT tCIRC CiGetMostRecentFrame(tCIp h, tCIU32 *frameID, tCIU8 **frame)
{
	// When the handle check fails the lambda is skipped and neither frameID nor frame is written,
	// so callers must test the status before using them.
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetMostRecentFrame(frameID, frame); });
}

ZT_EXPORT tCIRC CiGetOldestNotDeliveredFrame(tCIp h, tCIU32 *frameID, tCIU8 **frame)
{
	return ZTdispatch(h,
	                  [&](cZTVFG &b) { return b.GetOldestNotDeliveredFrame(frameID, frame); });
}

ZT_EXPORT tCIRC CiResetDelivered(tCIp h, tCIU32 next)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.ResetDelivered(next); });
}

ZT_EXPORT tCIRC CiResetHWOVSTEP(tCIp h)
{
	return ZTdispatch(h, [](cZTVFG &b) { return b.ResetHWOVSTEP(); });
}

ZT_EXPORT tCIRC CiGetUndeliveredCount(tCIp h, tCIU32 *count)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetUndeliveredCount(count); });
}

ZT_EXPORT tCIRC CiGetExtraFrameInfo(tCIp h, tCIU32 size, tCIXBIP info)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetExtraFrameInfo(size, info); });
}

} // extern "C"
