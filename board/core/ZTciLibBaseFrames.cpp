// The frame-buffer map: geometry, the shared map of the driver buffers, buffer mode 1, status summary.
#include "board/core/ZTciLibBase.h"

#include <sys/mman.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "board/core/ZTdeviceSeam.h"

// Maps the driver's frame buffers into the process and answers questions about their geometry,
// counts and states. The public calls mostly begin with SetGSD, which refreshes mDynamic, and then
// work from that snapshot; the small count and geometry helpers do not refresh, so they are as
// current as the last call that did. MapFrameBuffers builds one table of frame pointers and hands
// out the same table again until it is released. Unmapping tells the driver first and drops the
// table last. Under first-generation DMA, frame counts are scaled by the decimation before callers
// see them.
static_assert(sizeof(tCIextraFrameInfo) == ZTrequestSize(ZT_GET_XINFO));

namespace {

constexpr uint32_t kClearNoMapping = 0x20000000u;
constexpr uint32_t kErrorDMA = 0x4u;

// a × b, or UINT64_MAX when it does not fit.
uint64_t saturatingProduct(uint64_t a, uint64_t b)
{
	// The builtin returns true on overflow. MapFrameBuffers later takes UINT64_MAX as the sign
	// that a size does not fit.
	uint64_t product;
	return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

} // namespace

uint32_t cZTVFG::Decimation() const
{
	// Never below 1, so callers can divide by it.
	return mIntOpt[kZTioDecimate] < 1 ? 1u : uint32_t(mIntOpt[kZTioDecimate]);
}

uint32_t cZTVFG::FrameCounter() const
{
	const bool eof = (mDynamic.stateWord & kZTstateSIP) || mIntOpt[kZTioGen2] > 0;
	return mDynamic.counters[eof ? kZTicEOF : kZTicQuad];
}

// The driver's count of frames or buffers as the caller counts them: with first-generation
// DMA, each driver frame holds `decimation` frames.
tCIU32 cZTVFG::ByGeneration(uint32_t driverCount, const char *who)
{
	// With 10 driver frames and a decimation of 4, generation 1 answers 40 and generation 2
	// answers 10. An unknown generation is reported and the count returned unscaled.
	switch (mIntOpt[kZTioDMAgen]) {
	case 1: return driverCount * Decimation();
	case 2: return driverCount;
	default:
		Error("cZTVFG::%s(ERR:): %d iAmDMAQn", who, mIntOpt[kZTioDMAgen]);
		return driverCount;
	}
}

tCIU32 cZTVFG::GetEffectiveIntCount()
{
	return ByGeneration(FrameCounter(), "GetEffectiveIntCount");
}

tCIU32 cZTVFG::GetEffectiveBuffCount()
{
	return ByGeneration(mDynamic.setup.frameCount, "GetEffectiveBuffCount");
}

void cZTVFG::RecomputeGeometry()
{
	const tZTbufferSetup &s = mDynamic.setup;
	// When bytesPerPixel is 0 the line is taken as packed bits: 1024 pixels of 10 bits give 10240
	// / 8 = 1280 bytes. The division comes last so that only a partial byte at the line's end is
	// lost.
	mLineStride = s.bytesPerPixel ? uint64_t(s.bytesPerPixel) * s.hSize : (uint64_t(s.bitsPerPixel) * s.hSize) / 8u;
	mFrameBytes = saturatingProduct(mLineStride, s.vSize);
}

void cZTVFG::AdjustFramePtr(tCIU32 frameID, tCIU8 **frame)
{
	switch (mIntOpt[kZTioDMAgen]) {
	case 1: {
		const uint32_t factor = Decimation();
		if (factor <= 1 || !frame || !*frame)
			return;
		RecomputeGeometry();
		// One driver buffer holds factor frames stacked by rows. With 1000 rows, a factor of 4 and
		// frame 6, each frame has 250 rows and the pointer moves 2 * 250 = 500 lines.
		const uint64_t rowsEach = mDynamic.setup.vSize / factor;
		*frame += uint64_t(frameID % factor) * rowsEach * mLineStride;
		return;
	}
	case 2: return;
	default: Error("cZTVFG::AdjustFrameIDandPtr(ERR:): %d iAmDMAQn", mIntOpt[kZTioDMAgen]);
	}
}

tCIRC cZTVFG::BufferInterrogate(tCIU32 *nFrames, tCIU32 *bpp, tCIU32 *hROIoffset, tCIU32 *ppr, tCIU32 *vROIoffset,
	tCIU32 *rpf, tCIU32 *stride)
{
	if (!nFrames || !bpp || !hROIoffset || !ppr || !vROIoffset || !rpf || !stride) {
		Error("cZTVFG::BufferInterrogate(ERR:): null arg");
		return kCIEnullArg;
	}
	tCIRC rc = SetGSD(2);
	if (rc != 0)
		return rc;
	const tZTbufferSetup &s = mDynamic.setup;
	*nFrames = s.frameCount;
	*bpp = s.bitsPerPixel;
	*hROIoffset = s.hOffset;
	*ppr = s.hSize;
	*vROIoffset = s.vOffset;
	*rpf = s.vSize;
	// Besides filling *stride, this leaves mLineStride and mFrameBytes current for
	// MapFrameBuffers.
	RecomputeGeometry();
	*stride = uint32_t(mLineStride);
	// A split set-up replaces stride, width and height; the offsets are zeroed only when
	// mSplitBlock is set as well.
	if (mSplitStride) {
		*stride = mSplitStride;
		if (mSplitBlock)
			*hROIoffset = *vROIoffset = 0;
		*ppr = mSplitPPR;
		*rpf = mSplitRPF;
		Report("cZTVFG::BufferInterrogate: override camf to %d str, %d hsz, %d vsz", mSplitStride, mSplitPPR, mSplitRPF);
	}
	const uint32_t factor = Decimation();
	if (factor > 1) {
		Report("cZTVFG::BufferInterrogate: %d ISRdecimate", factor);
		// Generation 1 shows each driver buffer as factor shorter frames: 8 buffers of 4000 rows
		// at factor 4 become 32 frames of 1000 rows. For an unknown generation the outputs are
		// already filled when the error is returned.
		switch (mIntOpt[kZTioDMAgen]) {
		case 1:
			*rpf /= factor;
			*nFrames *= factor;
			break;
		case 2: break;
		default:
			Error("cZTVFG::BufferInterrogate(ERR:): %d iAmDMAQn", mIntOpt[kZTioDMAgen]);
			return kCIErangeErr;
		}
	}
	return kCIEnoErr;
}

tCIRC cZTVFG::MapFrameBuffers(tCIU32 writeAccess, tCIU32 *count, tCIU8 ***frames)
{
	if (!count || !frames)
		return kCIEnullArg;
	*count = 0;
	*frames = nullptr;
	tCIRC rc = SetGSD(2);
	if (rc != 0)
		return rc;
	// The low two bits of the open flags are the access mode; zero means the device was opened
	// read-only.
	if (writeAccess && !(mOpenFlags & 3u))
		return kCIEnoWrPermission;
	tCIU32 scratch;
	// Called for its side effect, the refreshed mFrameBytes; the answers themselves are thrown
	// away.
	BufferInterrogate(&scratch, &scratch, &scratch, &scratch, &scratch, &scratch, &scratch);

	// The set-up a new map of driver buffers shows: the one of the refresh before it, when the
	// refresh after it still reports it.
	const uint32_t mappedGeneration = mDynamic.setupGeneration;
	bool mappedDriverBuffers = false;
	if (mFramePointers) {
		Report("cZTVFG::MapFrameBuffers: not remapping same buffer!");
		// The array keeps the size it was made with, whatever the driver says now.
		*count = mMappedCount;
		*frames = mFramePointers;
	} else {
		const uint32_t n = mDynamic.setup.frameCount;
		const uint32_t unit = mStatic.mappingUnit;
		// Both are divisors further down.
		if (n == 0 || unit == 0) {
			Error("cZTVFG::MapFrameBuffers(ERR:): %d frames in mapping units of %d", n, unit);
			return mLastStatus = kCIEnotConfigured;
		}
		// All sizes in 64 bits, checked before anything is allocated.
		const uint64_t arrayBytes = uint64_t(n) * sizeof(tCIU8 *);
		// Each frame takes a whole number of mapping units: 5000 bytes in units of 4096 take 8192,
		// and three such frames 24576. The first branch catches a frame size so large that
		// rounding up would wrap, the saturated one included.
		const uint64_t spacing = mFrameBytes > UINT64_MAX - (unit - 1u) ? UINT64_MAX
										  : (mFrameBytes + unit - 1u) / unit * unit;
		const uint64_t length = saturatingProduct(spacing, n);
		// Malloc takes an unsigned size and mmap a size_t, so both limits are tested before the
		// casts.
		if (arrayBytes > UINT_MAX || length == UINT64_MAX || length > uint64_t(SIZE_MAX)) {
			Error("cZTVFG::MapFrameBuffers(ERR:): %d frames of %llu bytes do not fit", n,
				static_cast<unsigned long long>(mFrameBytes));
			return mLastStatus = kCIEmemoryErr;
		}
		// Allocated before the map, so that running out of memory here leaves no mapping to undo.
		auto **array = static_cast<tCIU8 **>(Malloc(unsigned(arrayBytes)));
		if (!array)
			return mLastStatus = kCIEmemoryErr;
		const int prot = writeAccess ? PROT_READ | PROT_WRITE : PROT_READ;
		void *base = ZTdevice().mmap(nullptr, size_t(length), prot, MAP_SHARED, mFd, 0);
		tCIU8 *dummy = nullptr;
		if (base == MAP_FAILED) {
			// Saved at once, because the calls that follow may change errno.
			const int error = errno;
			mLastErrno = error;
			Free(array);
			if (error != EIO) {
				Error("cZTVFG::MapFrameBuffers(ERR:): mmap() of %llu/%d failed with %d",
					static_cast<unsigned long long>(mFrameBytes), n, error);
				// A driver that refuses a writable map (another open holds exclusive
				// write) is answered as its refused writes are.
				return mLastStatus = error == ENOMEM   ? kCIEmemoryErr
						     : error == EPERM ? kCIEnoWrPermission
								      : error;
			}
			// The driver has no buffers to map: hand out one dummy frame for all of them.
			const uint64_t blockBytes = arrayBytes + mFrameBytes;
			// Table and dummy frame share one block, the frame right behind the table, so a single
			// Free of the table releases both. The first array was too small for that and is
			// already gone.
			array = blockBytes > UINT_MAX ? nullptr : static_cast<tCIU8 **>(Malloc(unsigned(blockBytes)));
			if (!array)
				return mLastStatus = kCIEmemoryErr;
			dummy = reinterpret_cast<tCIU8 *>(array) + arrayBytes;
			// A null base marks the dummy case: there is nothing to munmap, and RefuseWhileMapped
			// does not count it as mapped.
			base = nullptr;
			Report("cZTVFG::MapFrameBuffers: returning dummy frame ptrs");
		}
		mMapBase = base;
		mMapLength = length;
		mDummyFrames = dummy != nullptr;
		const tZTbufferSetup &s = mDynamic.setup;
		Report("cZTVFG::MapFrameBuffers: map of %d * %d * %d * %d bits is (%p) (%lld)", s.bitsPerPixel, s.hSize, s.vSize,
			n, base, static_cast<long long>(mFrameBytes));
		// length was built as spacing * n, so this gives back the rounded frame spacing exactly.
		const uint64_t step = length / n;
		for (uint32_t i = 0; i < n; ++i)
			array[i] = dummy ? dummy : static_cast<tCIU8 *>(base) + uint64_t(i) * step;
		mFramePointers = array;
		mMappedCount = n;
		mappedDriverBuffers = !dummy;
		*count = n;
		*frames = array;
	}
	// A second refresh shows whether the set-up changed while the map was being made. Only if the
	// generation is the same before and after is it recorded for the new map; otherwise 0 is
	// stored.
	rc = SetGSD(2);
	if (rc != 0)
		return rc;
	// The frames of driver buffers are the map's; user memory's remain those of the set-up.
	if (mappedDriverBuffers)
		mBuffersGeneration = mDynamic.setupGeneration == mappedGeneration ? mappedGeneration : 0;
	// Frames captured before the map count as delivered.
	mNextFrame = GetEffectiveIntCount();
	mStartsSeen = mDynamic.startCount;
	return kCIEnoErr;
}

void cZTVFG::ReleaseFrameMap()
{
	// Local clean-up only: the driver is not told and the result of munmap is not looked at. For
	// dummy frames the base is null and just the block is freed.
	if (mMapBase)
		ZTdevice().munmap(mMapBase, size_t(mMapLength));
	Free(mFramePointers);
	mFramePointers = nullptr;
	mMapBase = nullptr;
	mMapLength = 0;
	mMappedCount = 0;
	mDummyFrames = false;
}

tCIRC cZTVFG::UnmapFrameBuffers()
{
	tCIRC rc = SetGSD(3);
	if (rc == kCIEuserDMAerr)
		rc = mLastStatus = kCIEnoErr;  // the user buffer is gone; the map still is ours to remove
	if (rc != 0)
		return rc;
	if (!mFramePointers)
		return kCIEnoErr;  // nothing mapped while the user buffer was gone
	const tZTbufferSetup &s = mDynamic.setup;
	Report("cZTVFG::UnmapFrameBuffers: unmap of (%p): %d * %d * %d * %d bits", static_cast<void *>(mFramePointers[0]),
		s.bitsPerPixel, s.hSize, s.vSize, s.frameCount);
	// Split buffers keep their table and map, yet the caller gets success.
	if (mSplitStride) {
		Report("cZTVFG::UnmapFrameBuffers: no unmap of split buffers");
		return kCIEnoErr;
	}
	// The driver hears first: a refusal (another open's exclusive write, a read-only open)
	// leaves the map and its table whole, so no answer leaves a caller a table that is gone.
	// For user memory it is also the driver's cue to let the caller's pages go.
	Report("cZTVFG::UnmapFrameBuffers: will tell driver no mmap");
	uint32_t events = kClearNoMapping;
	if (tCIRC told = ZTioctl(int(ZT_CLEAR_EVENTS), &events); told != kCIEnoErr)
		return told;
	if (mDummyFrames) {
		// If munmap fails, the base, length and table stay as they were, although the driver has
		// already been told.
		Report("cZTVFG::UnmapFrameBuffers: unmapping dummy");
	} else if (ZTdevice().munmap(mMapBase, size_t(mMapLength)) != 0) {
		mLastErrno = errno;
		Error("cZTVFG::UnmapFrameBuffers(ERR:): munmap() failed with %d", mLastErrno);
		return mLastErrno;
	}
	// The mapping is gone by now; clearing the base keeps ReleaseFrameMap from unmapping it a
	// second time.
	mMapBase = nullptr;
	ReleaseFrameMap();
	return kCIEnoErr;
}

tCIRC cZTVFG::DropFrameMap()
{
	const tCIRC rc = UnmapFrameBuffers();
	// Unmapping can be refused and leave the table behind. Here it is dropped regardless, except
	// for split buffers, and the refusal is still returned.
	if (mFramePointers && !mSplitStride)
		ReleaseFrameMap();
	return rc;
}

tCIRC cZTVFG::RefuseWhileMapped(const char *entry)
{
	if (!mMapBase)
		return kCIEnoErr;
	Error("%s(ERR:): frame buffers still mapped, unmap them first", entry);
	return kCIEresourceBusy;
}

tCIRC cZTVFG::SetBufferMode(tCIU32 mode)
{
	if (mHandle.kind > 6)
		return kCIEnotSupported;
	if (mode > 1)
		return kCIEinvalidArg;
	tCIRC rc = SetGSD(1);
	if (rc != 0)
		return rc;
	if (mDynamic.setupLevel > 5)
		return kCIEresourceBusy;
	return ZTioctl(int(ZT_SET_MODE), &mode);
}

tCIRC cZTVFG::GetBufferMode(tCIU32 *mode)
{
	if (!mode)
		return kCIEnullArg;
	tCIRC rc = SetGSD(1);
	if (rc != 0)
		return rc;
	*mode = mDynamic.bufferMode;
	return kCIEnoErr;
}

tCIRC cZTVFG::GetBufferID(tCIU32 frameID, tCIU32 *buffer)
{
	if (!buffer)
		return kCIEnullArg;
	*buffer = 0xFFFFFFFFu;
	tCIRC rc = SetGSD(3);
	if (rc != 0)
		return rc;
	if (mDynamic.bufferMode != 1)
		return kCIEwrongMode;
	if (GetEffectiveIntCount() < frameID)
		return kCIEbadID;
	tZTreqBuffIndex request = {frameID / Decimation(), 0};
	// Whatever the reason for the driver's refusal, the caller is told that the frame's
	// information has aged out.
	if (ZTioctl(int(ZT_GET_BUFF_ID), &request) != 0)
		return kCIEinfoAgedOut;
	*buffer = request.value;
	// The driver's value has already been stored, so with kCIEbadID the caller can still see it.
	if (request.value >= mDynamic.setup.frameCount) {
		Report("cZTVFG::GetBufferID: we got 0x%08X", request.value);
		return kCIEbadID;
	}
	return kCIEnoErr;
}

tCIRC cZTVFG::CheckModeOneBuffer(tCIU32 index)
{
	// The refresh comes first so that mode and frame count are current when the index is tested;
	// valid indexes run from 0 to frameCount - 1.
	tCIRC rc = SetGSD(2);
	if (rc != 0)
		return rc;
	if (mDynamic.bufferMode != 1)
		return kCIEwrongMode;
	return index < mDynamic.setup.frameCount ? kCIEnoErr : kCIEbadID;
}

tCIRC cZTVFG::GetBufferStatus(tCIU32 index, tCIU32 *status)
{
	if (!status)
		return kCIEnullArg;
	*status = 10;
	tCIRC rc = CheckModeOneBuffer(index);
	if (rc != 0)
		return rc;
	tZTreqBuffIndex request = {index, 0};
	rc = ZTioctl(int(ZT_GET_BUFF_STATUS), &request);
	if (rc != 0)
		return rc;
	*status = request.value;
	return kCIEnoErr;
}

tCIRC cZTVFG::ReleaseBuffer(tCIU32 index)
{
	tCIRC rc = CheckModeOneBuffer(index);
	if (rc != 0)
		return rc;
	return ZTioctl(int(ZT_SET_BUFF_AVAIL), &index);
}

tCIRC cZTVFG::AqGetStatus(tCIU32 *state, tCIU32 *frames, tCIU32 *errors)
{
	if (!state || !frames || !errors)
		return kCIEnullArg;
	*state = *frames = *errors = 0;
	tCIRC rc = SetGSD(1);
	if (rc != 0)
		return rc;
	const uint32_t word = mDynamic.stateWord;
	const uint32_t s = word & kZTstateMask;
	// Only the masked state is range-checked; flag bits outside the mask do not make a word bad. A
	// bad state gives an error count of 1 along with the failure code.
	if (s < 1 || s > 7) {
		Error("cZTVFG::AqGetStatus(ERR:): bad driver state %d", word);
		*errors = 1;
		return kCIEfailureErr;
	}
	*state = word;
	if (word & kZTstateAborted)
		*state |= kCIAQSaqAbort;
	if (word & kZTstateSIP)
		*state |= kCIAQSaqIsSIP;
	*frames = GetEffectiveIntCount();
	const uint32_t overstep = mDynamic.counters[kZTicOverstep];
	const uint32_t hardware = mDynamic.counters[kZTicHardware];
	*errors = overstep + hardware + (mDynamic.errorBits & kErrorDMA);
	if (*errors)
		Report("cZTVFG::AqGetStatus: %d/%d/0x%08X OVSTEP/HW/ISR", overstep, hardware, mDynamic.errorBits);
	// An underrun shows only as a state flag and is not added to the error count.
	if (CheckForCBunderrun() != 0)
		*state |= kCIAQSaqUnderrun;
	Report("cZTVFG::AqGetStatus: return 0x%08X state, %d nFrames, %d nErrors", *state, *frames, *errors);
	return kCIEnoErr;
}

tCIU32 cZTVFG::VFGgetWaitCount()
{
	// A failed refresh is answered with 0xFFFFFFFF, since this call has no separate status to
	// return.
	return SetGSD(0) != 0 ? 0xFFFFFFFFu : mDynamic.waitCount;
}

void cZTVFG::DoTouchAllPages(tCIU8 *buffer, tCIU64 length)
{
	if (!buffer || length == 0 || mNoTouch)
		return;
	// The value -1 has each bit set, so it is excluded by name and behaves as if no flag were
	// given.
	const int32_t flags = mIntOpt[kZTioCustomUser];
	if (flags != -1 && (flags & 0x1)) {
		Report("DoTouchAllPages: recognize kZTnoTouchAllPges");
		return;
	}
	if (flags != -1 && (flags & 0x4)) {
		std::memset(buffer, 0, size_t(length));
		return;
	}
	// Writing to a page makes the system back it with memory. The pattern is the offset modulo
	// 256, so byte 257 holds 1.
	for (tCIU64 i = 0; i < length; ++i)
		buffer[i] = tCIU8(i);
}
