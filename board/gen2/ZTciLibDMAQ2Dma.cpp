// DMA set-up of the second-generation engine: every buffer kind, the region and the driver records.
#include "board/gen2/ZTciLibDMAQ2.h"

#include <cstring>

#include "board/core/ZTdmaRecords.h"

namespace
{

constexpr tCIU32 kFlagSG = 0x1;
constexpr tCIU32 kFlagPhysical = 0x2;
constexpr tCIU32 kFlagGPU = 0x4;
constexpr tCIU32 kFlagDGMA = 0x8;
constexpr tCIU32 kPhysicalCount = 0x80000000u; // bit of the scatter-gather count
constexpr uint64_t kMaxHorizontalUnits = 0xFFFFFF;
constexpr tCIU32 kMaxVertical = 0xFFFFFF;
constexpr uint64_t kUnitBytes = 16; // the X fields count 16-byte units

// Rounds up to the next multiple of unit; a unit of 0 means no rounding. With 10000 and 4096 the
// excess is 1808, so 2288 is added and the result is 12288.
uint64_t roundUp(uint64_t value, uint64_t unit)
{
	if (unit == 0)
		return value;
	const uint64_t over = value % unit;
	if (over == 0)
		return value;
	// The room left is tested before adding, so a value near the top stays at the maximum instead
	// of wrapping to a small size that a buffer would pass.
	return value > UINT64_MAX - (unit - over) ? UINT64_MAX : value + (unit - over);
}

// A product that does not fit is as large as can be, so that no buffer is big enough for it.
uint64_t saturatingMul(uint64_t a, uint64_t b)
{
	uint64_t product = 0;
	// The builtin returns true on overflow, and the wrapped product is then dropped.
	return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

} // namespace

// Passing neither memory nor a list is what makes DoSetupDMA ask the driver for its own buffers.
tCIRC cZTVFGDMAQ2::DrvrBuffConfigure(tCIU32 frames, tCIU32 xoff, tCIU32 xsize, tCIU32 yoff,
                                     tCIU32 ysize)
{
	if (tCIRC rc = BufferSetupStart(AqAbortWithStateFlag(0)))
		return rc;
	return DoSetupDMA(frames, mCamBits, xoff, xsize, yoff, ysize, nullptr, 0, nullptr, 0);
}

// With 0 frames a null memory is accepted, and the call becomes a set-up of no buffers.
tCIRC cZTVFGDMAQ2::UserBuffConfigure(tCIU32 frames, tCIU8 *memory, tCIU64 size, tCIU32 xoff,
                                     tCIU32 xsize, tCIU32 yoff, tCIU32 ysize)
{
	if (!(mOpenFlags & 2))
		return kCIEexclusiveFail;
	// Without memory the set-up would quietly become one of driver buffers.
	if (frames && !memory) {
		Error("cZTVFGDMAQ2::UserBuffConfigure(ERR:): no memory for %d frames", int(frames));
		return kCIEnullArg;
	}
	if (tCIRC rc = BufferSetupStart(AqAbortWithStateFlag(0)))
		return rc;
	return DoSetupDMA(frames, mCamBits, xoff, xsize, yoff, ysize, memory, size, nullptr, 0);
}

tCIRC cZTVFGDMAQ2::UserBuffConfigureSG(tCIU32 count, tCISGentry *list, tCIU32 xoff, tCIU32 xsize,
                                       tCIU32 yoff, tCIU32 ysize)
{
	if (!(mOpenFlags & 2))
		return kCIEexclusiveFail;
	// The top bit of count is a flag and the rest is the number of entries: 0x80000003 means 3
	// entries with physical addresses, which gives the flags 0x3.
	const tCIU32 entries = count & ~kPhysicalCount;
	if (entries && !list) {
		Error("cZTVFGDMAQ2::UserBuffConfigureSG(ERR:): no list for %d entries",
		      int(entries));
		return kCIEnullArg;
	}
	if (tCIRC rc = BufferSetupStart(AqAbortWithStateFlag(0)))
		return rc;
	const tCIU32 flags = kFlagSG | ((count & kPhysicalCount) ? kFlagPhysical : 0);
	// The frame count goes in as 0 because CheckUserMemory derives it from the bytes in the list.
	// The size argument carries the number of entries here, not bytes.
	return DoSetupDMA(0, mCamBits, xoff, xsize, yoff, ysize, nullptr, entries, list, flags);
}

tCIRC cZTVFGDMAQ2::UserBuffConfigureSplit(tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIp, tCIU32,
                                          tCIU32, tCIU32, tCIU32, tCIU32, tCIU8 *, tCIU64, tCIU32)
{
	return kCIEnotSupported;
}

tCIRC cZTVFGDMAQ2::UserBuffConfigureEvenOdd(tCIp, tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32,
                                            tCIU8 *, tCIU64)
{
	return kCIEnotSupported;
}

tCIRC cZTVFGDMAQ2::ConfigROI(tCIU32, tCIU32, tCIU32, tCIU32)
{
	return kCIEnotSupported;
}

tCIRC cZTVFGDMAQ2::ConfigROI2(tCIU32, tCIU32, tCIU32, tCIU32, tCIU32)
{
	return kCIEnotSupported;
}

tCIRC cZTVFGDMAQ2::DGMAbuffConfigure(tCIU32 frames, tCIU64 *addresses, tCIU32 bufferBytes,
                                     tCIU32 xoff, tCIU32 xsize, tCIU32 yoff, tCIU32 ysize)
{
	// Bus addresses hand the board to another device: the exclusive open, as user memory.
	if (!(mOpenFlags & 2))
		return kCIEexclusiveFail;
	// No frames means letting the buffers go, which the scatter-gather call does with an empty
	// list.
	if (frames == 0)
		return UserBuffConfigureSG(0, nullptr, 0, 0, 0, 0);
	if (!addresses) {
		Error("cZTVFGDMAQ2::DGMAbuffConfigure(ERR:): no addresses for %d frames",
		      int(frames));
		return kCIEnullArg;
	}
	mLastStatus = DoGetCamInfo(nullptr);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	// The size check uses the region the set-up will use: zero sizes are the camera's.
	const uint64_t width = xsize ? xsize : mCamWidth;
	const uint64_t height = ysize ? ysize : mCamHeight;
	uint64_t lineBytes;
	if (Packed()) {
		// A packed row must end on a whole byte. At 10 bits, 1000 pixels make 10000 bits or 1250
		// bytes, while 1001 pixels leave 2 bits over and are refused.
		if ((mCamBits * width) % 8) {
			Report(
			    "cZTVFGDMAQ2::DDMAbuffConfigure(ERR:): packed w/o even no. bytes/row "
			    "(%d/%d)\n",
			    int(mCamBits), int(width));
			return kCIEinvalidArg;
		}
		lineBytes = mCamBits * width / 8;
	} else {
		lineBytes = uint64_t(BytesPerPixel(mCamBits)) * width;
	}
	const uint64_t frameBytes = saturatingMul(lineBytes, height);
	if (bufferBytes < frameBytes) {
		Error("cZTVIGDMAQ2::DGMAbuffConfigure(ERR:): %d/buff is too small (%d)\n",
		      int(bufferBytes), int(frameBytes));
		return kCIEinvalidArg;
	}
	// The address array travels as the list argument, and kFlagDGMA tells CheckUserMemory to read
	// it as plain 64-bit addresses rather than entries. The size is that of one buffer, not of all
	// of them.
	return DoSetupDMA(frames, mCamBits, xoff, xsize, yoff, ysize, nullptr, bufferBytes,
	                  reinterpret_cast<tCISGentry *>(addresses), kFlagDGMA);
}

// The array of buffer pointers travels as the memory argument, marked by kFlagGPU so that
// CheckUserMemory neither touches it nor takes it for pixel memory. bufferBytes is the size of a
// single buffer.
tCIRC cZTVFGDMAQ2::GPUDbuffConfigure(tCIU32 frames, tCIU8 **buffers, tCIU32 bufferBytes,
                                     tCIU32 xoff, tCIU32 xsize, tCIU32 yoff, tCIU32 ysize)
{
	if (!(mOpenFlags & 2))
		return kCIEexclusiveFail;
	if (frames && !buffers)
		return kCIEnullArg;
	mLastStatus = DoGetCamInfo(nullptr);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	return DoSetupDMA(frames, mCamBits, xoff, xsize, yoff, ysize,
	                  reinterpret_cast<tCIU8 *>(buffers), bufferBytes, nullptr, kFlagGPU);
}

// All buffer kinds end here. The region is completed from the camera's values and checked, then
// written to the board, and after that the driver gets its record. Caller memory is checked last,
// so a refusal at that point comes after the region fields are written and the former driver
// buffers are released.
tCIRC cZTVFGDMAQ2::DoSetupDMA(tCIU32 frames, tCIU32 bits, tCIU32 xoff, tCIU32 xsize, tCIU32 yoff,
                              tCIU32 ysize, tCIU8 *memory, tCIU64 size, tCISGentry *list,
                              tCIU32 flags)
{
	// These describe the set-up in force, so they start from zero each time; CheckUserMemory sets
	// those that apply.
	mNoTouch = mGPUbuffers = mDGMAbuffers = 0;
	Report("cZTVFGDMAQ2::DoSetupDMA: entry for %d frames, %d bpp, %d/%d hOff/Sz %d/%d vOff/Sz "
	       "(%p %llu %p 0x%X)",
	       int(frames), int(bits), int(xoff), int(xsize), int(yoff), int(ysize),
	       static_cast<void *>(memory), static_cast<unsigned long long>(size),
	       static_cast<void *>(list), flags);

	// A call with 0 frames skips this test, so buffers can be released without applied camera
	// data.
	if (frames) {
		tCIU32 valid = 0;
		if (tCIRC rc = GetCameraDataApplied(0, nullptr, &valid))
			return rc;
		if (!valid) {
			Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): camera data not applied");
			return mLastStatus = kCIEcfgNotApplied;
		}
	}
	// A depth of 0 stands for the camera's; another depth has to match it, since nothing here
	// converts pixels.
	if (bits == 0) {
		bits = mCamBits;
	} else if (bits != mCamBits) {
		Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): %d bpp not %d", int(bits), int(mCamBits));
		return kCIEinvalidArg;
	}
	// Zero stands for the camera's value in all four region arguments. An offset passed as 0
	// therefore becomes the stored mXoffset or mYoffset.
	if (xsize == 0)
		xsize = mCamWidth;
	if (ysize == 0)
		ysize = mCamHeight;
	if (xoff == 0)
		xoff = tCIU32(mXoffset);
	if (yoff == 0)
		yoff = tCIU32(mYoffset);

	// This has to follow the defaults above, so that the region checked is the one written to the
	// board.
	mLastStatus = RestrictLineXfer(xoff, xsize, yoff, ysize);
	if (mLastStatus != kCIEnoErr)
		return mLastStatus;

	// CoaXPress boards unpack on the board; the Camera Link boards have no such field.
	if (mHandle.kind >= 7 && mHandle.kind <= 9) {
		// Only an mPacked of exactly 1 turns the board's field on; other values write 0.
		const tCIU32 pack = mPacked == 1 ? 1 : 0;
		PokeField(kFpackPixels, pack);
		Report("cZTVFGDMAQ2::DoSetupDMA: PACK_PIXELS set to %d", int(pack));
	} else if (mHandle.kind == 10) {
		Report("cZTVFGDMAQ2::DoSetupDMA: no PACK_PIXELS here");
	}

	// Computed wide: a product past 32 bits must be refused, not wrapped into range.
	uint64_t hSize, hOffset;
	// For 1024 packed pixels of 10 bits this gives 1280 bytes, or 80 units of 16 bytes.
	if (Packed()) {
		hSize = uint64_t(xsize) * bits / 8 / kUnitBytes;
		hOffset = uint64_t(xoff) * bits / 8 / kUnitBytes;
	} else {
		hSize = uint64_t(BytesPerPixel(bits)) * xsize / kUnitBytes;
		hOffset = uint64_t(BytesPerPixel(bits)) * xoff / kUnitBytes;
	}
	// Each value is split below into a 16-bit low and an 8-bit high field, so 24 bits are the most
	// that fit.
	if (hSize > kMaxHorizontalUnits || hOffset > kMaxHorizontalUnits) {
		Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): X_SIZE/X_OFFS (%u/%u) exceeds (%u/%u)",
		      unsigned(hSize), unsigned(hOffset), unsigned(kMaxHorizontalUnits),
		      unsigned(kMaxHorizontalUnits));
		return kCIEinvalidArg;
	}
	// A size of 0x12345 units goes out as 0x2345 here and 0x01 in the MSB field. The other three
	// values are split in the same way.
	FPS(kFxSize, tCIU32(hSize & 0xFFFF));
	FPS(kFxSizeMSB, tCIU32((hSize >> 16) & 0xFF));
	FPS(kFxOffs, tCIU32(hOffset & 0xFFFF));
	FPS(kFxOffsMSB, tCIU32((hOffset >> 16) & 0xFF));
	FPS(kFySize, ysize & 0xFFFF);
	FPS(kFySizeMSB, (ysize >> 16) & 0xFF);
	FPS(kFyOffs, yoff & 0xFFFF);
	FPS(kFyOffsMSB, (yoff >> 16) & 0xFF);

	// The members are filled by position, so the order here must follow the record's. Packed
	// pixels have no whole number of bytes each, hence the 0 in the third place.
	tZTbufferSetup setup{frames,
	                     bits,
	                     Packed() ? 0 : BytesPerPixel(bits),
	                     xsize,
	                     ysize,
	                     xoff,
	                     yoff,
	                     tCIU32(mFormatCode),
	                     flags};
	const uint64_t lineBytes =
	    Packed() ? uint64_t(xsize) * bits / 8 : uint64_t(BytesPerPixel(bits)) * xsize;
	// The request of the set-up itself; a failed check of the caller's memory sends none.
	const char *request = "SET_DMA_FC";
	// Tells a refused check, which has already been reported, from a request that the driver
	// turned down. Only the latter gets the message with the system error.
	bool sent = false;
	if (!memory && !list) {
		mLastStatus = ZTsendDMASetup(*this, setup);
		sent = true;
	} else if ((mLastStatus = ZTsendDMASetup(*this, tZTbufferSetup{})) == kCIEnoErr) {
		// No driver buffers any more, then the caller's memory.
		uint64_t pointer = 0, recordSize = 0;
		// Besides checking, this fills pointer and recordSize, and for a scatter-gather list it
		// also writes the frame count into setup. It must therefore run before the record is sent.
		if (CheckUserMemory(setup, memory, size, list, lineBytes, pointer, recordSize) !=
		    kCIEnoErr) {
			mLastStatus = kCIEinvalidArg;
		} else {
			request = "USER_DMA_SETUP";
			mLastStatus = ZTsendDMASetup(
			    *this, setup, reinterpret_cast<const void *>(uintptr_t(pointer)),
			    recordSize);
			sent = true;
		}
	}
	if (sent && mLastStatus != kCIEnoErr) {
		Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): %s '%s/%s' for (%d %d %d %d (%d))", request,
		      std::strerror(mLastErrno), ErrStr(mLastStatus), int(xoff), int(xsize),
		      int(yoff), int(ysize), mLastStatus == kCIEmemoryErr ? 1 : 0);
	} else if (sent) {
		// Reached only when the driver accepted the set-up. AfterDMAsetup is skipped for 0 frames;
		// for a scatter-gather list the count tested is the one CheckUserMemory derived.
		mLastStatus = SetDriverState(1, 0);
		if (mLastStatus == kCIEnoErr && setup.frameCount)
			mLastStatus = AfterDMAsetup();
	}
	Report("cZTVFGDMAQ2::DoSetupDMA: out w/'%s' (%d/%d hOff/Sz %d/%d vOff/Sz)",
	       ErrStr(mLastStatus), int(xoff), int(xsize), int(yoff), int(ysize));
	return mLastStatus;
}

// Success does not prove that buffers were dropped: it is also the answer when there is no set-up
// to drop or an acquisition is running or stopping.
tCIRC cZTVFGDMAQ2::DropBuffersUnlessAcquiring()
{
	if (tCIRC rc = SetGSD(0))
		return rc;
	// Setup levels of a driver holding a set-up: its buffers, or user memory let go since.
	const tCIU32 level = mDynamic.setupLevel;
	if (level != 6 && level != 3)
		return kCIEnoErr;
	switch (mDynamic.stateWord & kZTstateMask) {
	case kCIAQSsnapShotInProcess:
	case kCIAQScontinuousInProcess:
	case kCIAQScontinuousStopping: return kCIEnoErr;
	default: break;
	}
	mNoTouch = mGPUbuffers = mDGMAbuffers = 0;
	// A record of all zeros has no frames and makes the driver release what it holds.
	mLastStatus = ZTsendDMASetup(*this, tZTbufferSetup{});
	Report("cZTVFGDMAQ2::DropBuffersUnlessAcquiring: out w/'%s'", ErrStr(mLastStatus));
	return mLastStatus;
}

// Checks one of four layouts: bus addresses, a scatter-gather list, GPU buffer pointers or one
// plain block. The bus address test must come before the general list test, because both arrive in
// list and their elements differ in layout.
tCIRC cZTVFGDMAQ2::CheckUserMemory(tZTbufferSetup &setup, tCIU8 *memory, tCIU64 size,
                                   tCISGentry *list, tCIU64 lineBytes, uint64_t &pointer,
                                   uint64_t &recordSize)
{
	const tCIU32 flags = setup.flags;
	// The smallest DMA transfer: 32 bytes on the Rowan boards, 16 on the others.
	const tCIU32 unit = mHandle.kind == 9 ? 32 : 16;
	// A mapping unit of 0 turns off the page-crossing test and the rounding below.
	const uint64_t mapUnit = mStatic.mappingUnit;
	pointer = uint64_t(reinterpret_cast<uintptr_t>(list ? static_cast<void *>(list) : memory));
	recordSize = size;

	if (list && (flags & kFlagDGMA)) {
		mDGMAbuffers = 1;
		mNoTouch = 1;
		const auto *addresses = reinterpret_cast<const uint64_t *>(list);
		// The array must hold frameCount addresses, one for each frame; its length cannot be
		// checked here.
		for (uint64_t i = 0; i < setup.frameCount; ++i) {
			if (addresses[i] % unit) {
				Error("cZTVFGDMAW2::DoSetupDMA(ERR:): DGMA entry %llu/%p is not %d "
				      "byte "
				      "aligned",
				      static_cast<unsigned long long>(i),
				      reinterpret_cast<void *>(uintptr_t(addresses[i])), int(unit));
				return kCIEinvalidArg;
			}
		}
		return kCIEnoErr;
	}

	if (list) {
		// size is the number of entries.
		if (flags & kFlagPhysical) {
			// Physical addresses are not valid pointers in this process, so touching them would
			// fault. The flag also turns off the straddle test further down.
			mNoTouch = 1;
			Report("cZTVFGDMAQ2::DoSetupDMA: observe hard PCI addr flag");
		}
		for (uint64_t i = 0; i < size; ++i) {
			const uint64_t address = list[i].address, bytes = list[i].byteCount;
			void *shown = reinterpret_cast<void *>(uintptr_t(address));
			if (address % 8) {
				Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): sgList[%llu] bPtr is %p, not "
				      "8byte "
				      "boundary",
				      static_cast<unsigned long long>(i), shown);
				return kCIEinvalidArg;
			}
			// With a unit of 16, an entry of 4096 bytes passes and one of 4100 is refused for the
			// 4 bytes over.
			if (bytes % unit) {
				Error(
				    "cZTVFGDMAQ2::DoSetupDMA(ERR:): sgList[%llu] bSz is %llu, not "
				    "multiple of %d",
				    static_cast<unsigned long long>(i),
				    static_cast<unsigned long long>(bytes), int(unit));
				return kCIEinvalidArg;
			}
			// The last byte is used, not the one after it. With 4096-byte pages, an entry at
			// 0x1000 of 0x1000 bytes ends at 0x1FFF and stays in its page, though the next address
			// does not. An end below the start shows that the address wrapped.
			const uint64_t last = bytes ? address + (bytes - 1) : address;
			if (mapUnit && (last < address || address / mapUnit != last / mapUnit)) {
				Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): sgList[%llu] bPtr %p of %llu "
				      "crosses "
				      "page",
				      static_cast<unsigned long long>(i), shown,
				      static_cast<unsigned long long>(bytes));
				return kCIEinvalidArg;
			}
			if (!mNoTouch)
				DoTouchAllPages(reinterpret_cast<tCIU8 *>(uintptr_t(address)),
				                bytes);
		}
		const uint64_t frameBytes = saturatingMul(lineBytes, setup.vSize);
		// Without this test there would be no frame size to divide the list into.
		if (frameBytes == 0) {
			Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): sgList for frames of 0 bytes (%d %d)",
			      int(setup.hSize), int(setup.vSize));
			return kCIEinvalidArg;
		}
		// The list must hold whole frames, and no entry may cover the end of one frame and the
		// start of the next. Three entries of 4096 bytes make exactly two frames of 6144, but the
		// second entry spans bytes 4096 to 8191 and so straddles the boundary at 6144.
		const tZTsgWalk walk = ZTwalkSGlist(list, size, frameBytes);
		if (walk.remainder) {
			Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): sgList bytes %Lu not multiple of "
			      "frame size "
			      "%Lu (%d %d %d %Ld)",
			      static_cast<unsigned long long>(walk.total),
			      static_cast<unsigned long long>(frameBytes), int(walk.frames),
			      int(setup.hSize), int(setup.vSize), static_cast<long long>(size));
			return kCIEinvalidArg;
		}
		if (!mNoTouch && walk.straddleEntry >= 0) {
			Error("cZTVFGDMAQ2::DoSetupDMA(ERR:): scatter-gather entry %d straddles "
			      "frame %d "
			      "boundary (%Lu %Lu)",
			      int(walk.straddleEntry), int(walk.straddleFrame),
			      static_cast<unsigned long long>(walk.straddleSum),
			      static_cast<unsigned long long>(frameBytes));
			return kCIEinvalidArg;
		}
		// The count is capped, since a plain cast to 32 bits could turn a huge count into a small
		// one.
		setup.frameCount = walk.frames > UINT32_MAX ? UINT32_MAX : tCIU32(walk.frames);
		return kCIEnoErr;
	}

	// Each frame takes whole mapping units. A frame of 1280 bytes by 1000 lines is 1280000 bytes,
	// which 4096-byte pages round up to 313 pages or 1282048 bytes.
	const uint64_t frameBytes = roundUp(saturatingMul(lineBytes, setup.vSize), mapUnit);
	if (setup.flags & kFlagGPU) {
		mGPUbuffers = 1;
		// Compared with a single frame, because size describes each GPU buffer on its own.
		if (size < frameBytes) {
			Report("cZTVFGDMAQ2::DoSetupDMA: CUDA has %Lu bytes, not %Lu\n",
			       static_cast<unsigned long long>(size),
			       static_cast<unsigned long long>(frameBytes));
			return kCIEinvalidArg;
		}
		return kCIEnoErr;
	}
	uint64_t needed = saturatingMul(setup.frameCount, frameBytes);
	if (setup.frameCount)
		DoTouchAllPages(memory, size);
	if (needed && mapUnit) {
		// Memory that starts inside a page needs that much more room. At address 0x10200 with
		// 4096-byte pages the lead is 512, so two frames of 1282048 bytes need 2564608.
		const uint64_t lead = uint64_t(reinterpret_cast<uintptr_t>(memory)) % mapUnit;
		needed = needed > UINT64_MAX - lead ? UINT64_MAX : needed + lead;
	}
	if (size < needed) {
		Report("cZTVFGDMAQ2::DoSetupDMA: need %Lu bytes, only have %Lu (%p)",
		       static_cast<unsigned long long>(needed),
		       static_cast<unsigned long long>(size), static_cast<void *>(memory));
		return kCIEinvalidArg;
	}
	return kCIEnoErr;
}

// Expects the final region, with zeros already replaced. It reads the camera size and depth from
// the object, and DoSetupDMA has made sure that its own depth agrees.
tCIRC cZTVFGDMAQ2::RestrictLineXfer(tCIU32 xoff, tCIU32 xsize, tCIU32 yoff, tCIU32 ysize)
{
	if (mPacked == 1 && mCamBits != 10) {
		Error("cZTVFGDMAQ2::RestrictLineXfer(ERR:): packed and %d bpp", int(mCamBits));
		return kCIEbadFileFormat;
	}
	// The sums are wide: an offset near 2^32 must not wrap back inside the image.
	const bool refused = uint64_t(xoff) + xsize > mCamWidth ||
	                     uint64_t(yoff) + ysize > mCamHeight ||
	                     GetLineBytes(xsize, mCamBits) % kUnitBytes ||
	                     GetLineBytes(xoff, mCamBits) % kUnitBytes || ysize > kMaxVertical ||
	                     yoff > kMaxVertical;
	// Line size and line offset must both be multiples of 16 bytes. At 10 bits packed, 1024 pixels
	// give 1280 bytes and pass; 1028 give 1285, which leaves 5 and is refused.
	if (refused) {
		Error("cZTVFGDMAQ2::RestrictLineXfer(ERR:): %d/%d hOff/Sz %d/%d vOff/Sz %d bpp",
		      int(xoff), int(xsize), int(yoff), int(ysize), int(mCamBits));
		return kCIEinvalidArg;
	}
	return kCIEnoErr;
}

tCIU32 cZTVFGDMAQ2::GetLineBytes(tCIU32 pixels, tCIU32 bits)
{
	// Unpacked pixels take whole bytes each, so 10 bits count as 2 bytes.
	if (!Packed())
		return (bits + 7) / 8 * pixels;
	const uint64_t total = uint64_t(pixels) * bits;
	if (total % 8 == 0)
		return tCIU32(total / 8);
	Error("cZTVFGDMAQ2::GetLineBytes(ERR:): packed and %d hSz/%d bpp no good", int(pixels),
	      int(bits));
	// 1 is no multiple of 16, so RestrictLineXfer refuses the region without needing a separate
	// error value.
	return 1;
}
