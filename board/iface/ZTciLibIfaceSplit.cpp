// Split and even-odd set-up on a real board's driver buffers: the real board allocates and maps
// its frames, and two other boards share that memory out as their user buffers.
#include "ZTciIface.h"

#include "board/iface/ZTciLibIfacePriv.h"

namespace
{

// Progress texts go to the process-wide debug callback only.
template <typename... tArgs> void trace(tCIdebugFn fn, const char *format, tArgs... args)
{
	// With no callback set the texts are dropped. The format goes on as it is, so the argument
	// count must match its placeholders.
	if (fn)
		fn(format, args...);
}

bool released(tCIRC rc)
{
	// kCIEnotConfigured counts as released: there was nothing to give back, so a first set-up on
	// fresh boards can go on.
	return rc == kCIEnoErr || rc == kCIEnotConfigured;
}

// The real board must not be one of the pair: their set-up would release the buffers they
// are handed.
bool oneOfThePair(tCIp real, tCIp first, tCIp second)
{
	// Board objects are compared, not handles, so two different handles that lead to the same
	// object are caught as well.
	const cZTVFG *board = cZTVFG::FromHandle(real);
	return board == cZTVFG::FromHandle(first) || board == cZTVFG::FromHandle(second);
}

// The progress and failure texts of one entry.
struct tTexts {
	// The texts are passed in so that realBuffers and releaseReal can serve both entries; real
	// must keep seven %d for the values traced there.
	const char *noUnmap, *noRelease, *noDMA, *noMap, *noDepth, *real;
};
constexpr tTexts kSplitTexts = {
    "CiSetupSplitDMA: did not unmap real DMA buffer",
    "CiSetupSplitDMA: did not release real DMA buffer",
    "CiSetupSplitDMA: cannot get driver DMA",
    "CiSetupSplitDMA: cannot map memVFG",
    "CiSetupSplitDMA: cannot get memVFG bpp",
    "CiSetupSplitDMA: real %d f, %d bpp, %d/%d h, %d/%d v, %d str",
};
constexpr tTexts kEvenOddTexts = {
    "CiSetupEvenOddDMA: did not unmap real DMA buffer",
    "CiSetupEvenOddDMA: did not release real DMA buffer",
    "CiSetupEvenOddDMA: cannot get driver DMA",
    "CiSetupEvenOddDMA: cannot map memVFG",
    "CiSetupEvenOddDMA: cannot get memVFG bpp",
    "CiSetupEvenOddDMA: real %d f, %d bpp, %d/%d h, %d/%d v, %d str",
};

// Driver buffers of `frames` W x H frames on the real board, mapped; the bytes they offer
// the pair. Undone on failure.
tCIRC realBuffers(tCIdebugFn fn, const tTexts &texts, tCIp real, tCIU32 frames, tCIU32 width,
                  tCIU32 height, tCIU8 **memory, tCIU64 *bytes)
{
	// Unmaps before configuring 0 frames, since CiDrvrBuffConfigure refuses while a map exists.
	// The results of both steps are ignored so that the caller sees the failure that started the
	// undo.
	auto undo = [&](tCIRC rc, const char *text) {
		trace(fn, text);
		CiUnmapFrameBuffers(real);
		CiDrvrBuffConfigure(real, 0, 0, width, 0, height);
		return rc;
	};
	if (tCIRC rc = CiDrvrBuffConfigure(real, frames, 0, width, 0, height); rc != kCIEnoErr)
		return undo(rc, texts.noDMA);
	tCIU32 count = 0;
	tCIU8 **pointers = nullptr;
	if (tCIRC rc = CiMapFrameBuffers(real, 1, &count, &pointers); rc != kCIEnoErr)
		return undo(rc, texts.noMap);
	// Only bits is used further, for the byte count; the rest is for the trace. The pair gets the
	// first frame's pointer and one total, so the frames are treated as one continuous block. Four
	// frames of 2048 by 512 at 1 byte per pixel make 4194304 bytes.
	tCIU32 n = 0, bits = 0, x = 0, w = 0, y = 0, h = 0, stride = 0;
	if (tCIRC rc = CiBufferInterrogate(real, &n, &bits, &x, &w, &y, &h, &stride);
	    rc != kCIEnoErr)
		return undo(rc, texts.noDepth);
	trace(fn, texts.real, int(n), int(bits), int(x), int(w), int(y), int(h), int(stride));
	*memory = pointers[0];
	*bytes = uint64_t(frames) * width * height * cZTVFG::BytesPerPixel(bits);
	// On success the real board stays configured and mapped, because the pair is about to use this
	// memory.
	return kCIEnoErr;
}

// Unmaps and releases the real board's buffers.
tCIRC releaseReal(tCIdebugFn fn, const tTexts &texts, tCIp real)
{
	// Unmapping comes first, or the release below would be refused. A board that was not
	// configured passes both steps.
	tCIRC rc = CiUnmapFrameBuffers(real);
	if (!released(rc)) {
		trace(fn, texts.noUnmap);
		return rc;
	}
	rc = CiDrvrBuffConfigure(real, 0, 0, 0, 0, 0);
	if (!released(rc)) {
		trace(fn, texts.noRelease);
		return rc;
	}
	return kCIEnoErr;
}

} // namespace

extern "C" {

ZT_EXPORT tCIRC CiSetupSplitDMA(tCIp real, tCIp a, tCIU32 xA, tCIU32 wA, tCIU32 yA, tCIU32 hA,
                                tCIp b, tCIU32 xB, tCIU32 wB, tCIU32 yB, tCIU32 hB, tCIU32 frames,
                                tCIU32 flags)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		const tCIdebugFn fn = cZTVFG::GetStaticDB();
		// All three handles are checked before anything is released, so a bad one leaves every
		// board as it was.
		for (tCIp handle : {real, a, b})
			if (tCIRC rc = CiVerifyCIP(handle); rc != kCIEnoErr)
				return rc;
		if (oneOfThePair(real, a, b))
			return kCIEinvalidArg;
		trace(fn, "CiSetupSplitDMA: %d frames (%d) (%d %d %d %d), (%d %d %d %d)", int(frames),
		      int(flags), int(xA), int(wA), int(yA), int(hA), int(xB), int(wB), int(yB), int(hB));
		// The pair lets go first, with 0 frames and no buffer, because its user buffers may lie in
		// the real board's memory that is unmapped next.
		tCIRC rc =
		    CiUserBuffConfigureSplit(a, xA, wA, yA, hA, b, xB, wB, yB, hB, 0, nullptr, 0, flags);
		if (!released(rc)) {
			trace(fn, "CiSetupSplitDMA: did not release split");
			return rc;
		}
		if ((rc = releaseReal(fn, kSplitTexts, real)) != kCIEnoErr)
			return rc;
		// With 0 frames the entry is a pure release and the window sizes are not examined.
		if (frames == 0)
			return kCIEnoErr;

		// Kept in 64 bits so that a sum cannot wrap: 0xFFFFFFFF + 1 gives 0x100000000 and is
		// refused below, not taken as 0. The old buffers are already released by now, so a refusal
		// from here on does not bring them back.
		uint64_t width = 0, height = 0;
		// A window with no width or no height counts as absent, and the other one alone sets the
		// frame size. Two absent windows leave nothing to allocate.
		if (wA == 0 || hA == 0) {
			if (wB == 0 || hB == 0)
				return kCIEinvalidArg;
			width = wB;
			height = hB;
		} else if (wB == 0 || hB == 0) {
			width = wA;
			height = hA;
		} else if (flags & 1) {
			// Bit 0 of flags puts the windows side by side: heights must agree and widths add up.
			// Two windows of 1024 by 512 need frames of 2048 by 512.
			if (hB != hA)
				return kCIEinvalidArg;
			width = uint64_t(wA) + wB;
			height = hA;
		} else {
			// Without bit 0 the windows are stacked: widths must agree and heights add up, so the
			// same two windows need 1024 by 1024.
			if (wB != wA)
				return kCIEinvalidArg;
			width = wA;
			height = uint64_t(hA) + hB;
		}
		// The real board's window is given in 32 bits.
		if (width > UINT32_MAX || height > UINT32_MAX)
			return kCIEinvalidArg;
		trace(fn, "CiSetupSplitDMA: (%d vh) want %d frames of %d by %d", int(flags), int(frames),
		      int(width), int(height));

		tCIU8 *memory = nullptr;
		tCIU64 bytes = 0;
		if ((rc = realBuffers(fn, kSplitTexts, real, frames, tCIU32(width), tCIU32(height), &memory,
		                      &bytes)) != kCIEnoErr)
			return rc;
		rc = CiUserBuffConfigureSplit(a, xA, wA, yA, hA, b, xB, wB, yB, hB, frames, memory, bytes,
		                              flags);
		if (rc == kCIEnoErr) {
			trace(fn, "CiSetupSplitDMA: all set");
			return kCIEnoErr;
		}
		trace(fn, "CiSetupSplitDMA: did not configure split");
		// The pair did not take the memory, so the real board is unmapped and then released, in
		// that order. Both results are ignored and the pair's error in rc is returned.
		CiUnmapFrameBuffers(real);
		CiDrvrBuffConfigure(real, 0, 0, tCIU32(width), 0, tCIU32(height));
		return rc;
	});
}

ZT_EXPORT tCIRC CiSetupEvenOddDMA(tCIp real, tCIp even, tCIp odd, tCIU32 x, tCIU32 w, tCIU32 y,
                                  tCIU32 h, tCIU32 frames)
{
	return ZTciEntry<tCIRC>([&]() -> tCIRC {
		const tCIdebugFn fn = cZTVFG::GetStaticDB();
		for (tCIp handle : {real, even, odd})
			if (tCIRC rc = CiVerifyCIP(handle); rc != kCIEnoErr)
				return rc;
		if (oneOfThePair(real, even, odd))
			return kCIEinvalidArg;
		trace(fn, "CiSetupEvenOddDMA: %d frames (%d %d %d %d)", int(frames), int(x), int(w), int(y),
		      int(h));
		// h is the height of one field and the real frame holds both, so 540 rows become 1080. The
		// largest h that passes is 0x7FFFFFFF; the test stands before any release, so a refusal
		// changes nothing.
		const uint64_t height = uint64_t(h) * 2;
		if (height > UINT32_MAX)
			return kCIEinvalidArg;
		tCIRC rc = CiUserBuffConfigureEvenOdd(even, odd, x, w, y, tCIU32(height), 0, nullptr, 0);
		if (!released(rc)) {
			trace(fn, "CiSetupEvenOddDMA: did not release even/odd");
			return rc;
		}
		// As in the split set-up, the real board is released only after the pair has let go of its
		// memory.
		if ((rc = releaseReal(fn, kEvenOddTexts, real)) != kCIEnoErr)
			return rc;
		if (frames == 0)
			return kCIEnoErr;
		trace(fn, "CiSetupEvenOddDMA: want %d frames of %d by %d", int(frames), int(w),
		      int(height));

		tCIU8 *memory = nullptr;
		tCIU64 bytes = 0;
		if ((rc = realBuffers(fn, kEvenOddTexts, real, frames, w, tCIU32(height), &memory,
		                      &bytes)) != kCIEnoErr)
			return rc;
		// The pair is given the field height h, while the real board was set up with the doubled
		// height; memory and bytes cover the full frames.
		rc = CiUserBuffConfigureEvenOdd(even, odd, x, w, y, h, frames, memory, bytes);
		if (rc == kCIEnoErr) {
			trace(fn, "CiSetupEvenOddDMA: all set");
			return kCIEnoErr;
		}
		trace(fn, "CiSetupEvenOddDMA: did not configure even/odd");
		// Same undo as in CiSetupSplitDMA: unmap, release with 0 frames, and report the pair's
		// error.
		CiUnmapFrameBuffers(real);
		CiDrvrBuffConfigure(real, 0, 0, w, 0, tCIU32(height));
		return rc;
	});
}

} // extern "C"
