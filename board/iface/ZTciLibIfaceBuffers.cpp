// Per-board entries of frame buffers: driver, user, split and even-odd set-up, the map and buffer
// modes.
#include "ZTciIface.h"

#include "board/iface/ZTciLibIfaceFwd.h"

extern "C" {

ZT_EXPORT tCIRC CiDrvrBuffConfigure(tCIp h, tCIU32 frames, tCIU32 xOffset, tCIU32 xSize,
                                    tCIU32 yOffset, tCIU32 ySize)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		// The map check comes before the set-up, so a refusal leaves the present configuration
		// alone. It also applies to a call with 0 frames, the form used to release buffers;
		// callers therefore unmap first, as releaseReal does. The text names the entry that was
		// refused.
		if (tCIRC rc = b.RefuseWhileMapped("CiDrvrBuffConfigure"))
			return rc;
		return b.DrvrBuffConfigure(frames, xOffset, xSize, yOffset, ySize);
	});
}

ZT_EXPORT tCIRC CiUserBuffConfigure(tCIp h, tCIU32 frames, tCIU8 *buffer, tCIU64 bytes,
                                    tCIU32 xOffset, tCIU32 xSize, tCIU32 yOffset, tCIU32 ySize)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		// Each configuring entry passes its own name; keep the text in step when such an entry is
		// copied or renamed.
		if (tCIRC rc = b.RefuseWhileMapped("CiUserBuffConfigure"))
			return rc;
		return b.UserBuffConfigure(frames, buffer, bytes, xOffset, xSize, yOffset, ySize);
	});
}

ZT_EXPORT tCIRC CiUserBuffConfigureSG(tCIp h, tCIU32 frames, tCISGentry *entries, tCIU32 xOffset,
                                      tCIU32 xSize, tCIU32 yOffset, tCIU32 ySize)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		// The scatter-gather form is held back by a live map in the same way, before entries is
		// handed to the board.
		if (tCIRC rc = b.RefuseWhileMapped("CiUserBuffConfigureSG"))
			return rc;
		return b.UserBuffConfigureSG(frames, entries, xOffset, xSize, yOffset, ySize);
	});
}

// The second handle is only checked and passed on.
ZT_EXPORT tCIRC CiUserBuffConfigureSplit(tCIp h, tCIU32 xA, tCIU32 wA, tCIU32 yA, tCIU32 hA,
                                         tCIp second, tCIU32 xB, tCIU32 wB, tCIU32 yB, tCIU32 hB,
                                         tCIU32 frames, tCIU8 *buffer, tCIU64 bytes, tCIU32 flags)
{
	// ZTdispatch enters a single board, and this call needs two, so the entry boundary is used
	// directly and both checks are written out.
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		// Both cZTboardCall objects are locals of the lambda, so the two boards stay entered until
		// UserBuffConfigureSplit has returned.
		cZTboardCall first(h);
		// The handles are checked in argument order: if both are bad, the caller sees the status
		// of the first, and the second is not looked at.
		if (tCIRC rc = first.Status(); rc != kCIEnoErr)
			return rc;
		cZTboardCall other(second);
		if (tCIRC rc = other.Status(); rc != kCIEnoErr)
			return rc;
		// The work is done by the first board. It is given both raw handles, its own included,
		// because the operation is expressed in handles and not in board objects.
		return first.Board().UserBuffConfigureSplit(h, xA, wA, yA, hA, second, xB, wB, yB, hB,
		                                            frames, buffer, bytes, flags);
	});
}

ZT_EXPORT tCIRC CiUserBuffConfigureEvenOdd(tCIp h, tCIp second, tCIU32 x, tCIU32 w, tCIU32 y,
                                           tCIU32 hField, tCIU32 frames, tCIU8 *buffer,
                                           tCIU64 bytes)
{
	// Same two-board frame as CiUserBuffConfigureSplit, with the same order of checks and the same
	// lifetime of both boards.
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		cZTboardCall first(h);
		if (tCIRC rc = first.Status(); rc != kCIEnoErr)
			return rc;
		cZTboardCall other(second);
		if (tCIRC rc = other.Status(); rc != kCIEnoErr)
			return rc;
		// There is one window for both boards, where the split form takes one for each. hField is
		// passed on unchanged; CiSetupEvenOddDMA gives half the full frame height here when it
		// hands out memory.
		return first.Board().UserBuffConfigureEvenOdd(h, second, x, w, y, hField, frames, buffer,
		                                              bytes);
	});
}

ZT_EXPORT tCIRC CiDGMAbuffConfigure(tCIp h, tCIU32 frames, tCIU64 *addresses, tCIU32 a, tCIU32 b2,
                                    tCIU32 c, tCIU32 d, tCIU32 e)
{
	// The addresses come from the caller as 64-bit numbers. As with the other set-ups, the map
	// check must pass before the board sees them.
	return ZTdispatch(
	    h, [&](cZTVFG &b) { if (tCIRC rc = b.RefuseWhileMapped("CiDGMAbuffConfigure"))
			return rc;
		return b.DGMAbuffConfigure(frames, addresses, a, b2, c, d, e); });
}

ZT_EXPORT tCIRC CiGPUDbuffConfigure(tCIp h, tCIU32 frames, tCIU8 **buffers, tCIU32 a, tCIU32 b2,
                                    tCIU32 c, tCIU32 d, tCIU32 e)
{
	// Differs from the entry above in taking a list of pointers instead of 64-bit addresses; the
	// check and its order are the same.
	return ZTdispatch(
	    h, [&](cZTVFG &b) { if (tCIRC rc = b.RefuseWhileMapped("CiGPUDbuffConfigure"))
			return rc;
		return b.GPUDbuffConfigure(frames, buffers, a, b2, c, d, e); });
}

ZT_EXPORT tCIRC CiBufferInterrogate(tCIp h, tCIU32 *frames, tCIU32 *bitsPerPixel, tCIU32 *xOffset,
                                    tCIU32 *pixelsPerRow, tCIU32 *yOffset, tCIU32 *rowsPerFrame,
                                    tCIU32 *stride)
{
	return ZTdispatch(h, [&](cZTVFG &b) {
		// Seven outputs of one type are passed by position, offset before size for each axis.
		// realBuffers relies on this order and uses bitsPerPixel for its byte count.
		return b.BufferInterrogate(frames, bitsPerPixel, xOffset, pixelsPerRow, yOffset,
		                           rowsPerFrame, stride);
	});
}

ZT_EXPORT tCIRC CiMapFrameBuffers(tCIp h, tCIU32 writeAccess, tCIU32 *count, tCIU8 ***frames)
{
	// After a successful map the configure entries that call RefuseWhileMapped are meant to refuse
	// until CiUnmapFrameBuffers has run. frames receives a pointer to a table of frame pointers.
	return ZTdispatch(h,
	                  [&](cZTVFG &b) { return b.MapFrameBuffers(writeAccess, count, frames); });
}

ZT_EXPORT tCIRC CiUnmapFrameBuffers(tCIp h)
{
	// This has to come before releasing or changing driver buffers, because CiDrvrBuffConfigure
	// tests for a map first.
	return ZTdispatch(h, [](cZTVFG &b) { return b.UnmapFrameBuffers(); });
}

ZT_EXPORT tCIRC CiSetBufferMode(tCIp h, tCIU32 mode)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.SetBufferMode(mode); });
}

ZT_EXPORT tCIRC CiGetBufferMode(tCIp h, tCIU32 *mode)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetBufferMode(mode); });
}

ZT_EXPORT tCIRC CiGetBufferID(tCIp h, tCIU32 frameID, tCIU32 *buffer)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetBufferID(frameID, buffer); });
}

ZT_EXPORT tCIRC CiGetBufferStatus(tCIp h, tCIU32 index, tCIU32 *status)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.GetBufferStatus(index, status); });
}

ZT_EXPORT tCIRC CiReleaseBuffer(tCIp h, tCIU32 index)
{
	return ZTdispatch(h, [&](cZTVFG &b) { return b.ReleaseBuffer(index); });
}

} // extern "C"
