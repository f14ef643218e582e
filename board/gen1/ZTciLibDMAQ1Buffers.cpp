// The memory first-generation frames land in (driver buffers, a user buffer, a scatter-gather
// list, DGMA bus addresses, GPU buffers) and the region-of-interest operations.
#include "board/gen1/ZTciLibDMAQ1.h"

namespace
{

constexpr tCIU32 kCON10 = 10, kCON14 = 14;
constexpr tCIU32 kFlagSG = 0x1, kFlagHardBus = 0x2, kFlagGPU = 0x4, kFlagDGMA = 0x8;
constexpr tCIU32 kBusAddresses = 0x80000000u; // of the scatter-gather count word
constexpr tCIU32 kExclusiveOpen = 0x2;
constexpr tCIU32 kShiftMask = 0x1F0000, kShiftLeft = 0x100000, kForce8bit = 0x80000000u;

} // namespace

tCIRC cZTVFGDMAQ1::DrvrBuffConfigure(tCIU32 frames, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
                                     tCIU32 vSize)
{
	if (BufferSetupStart(AqAbortWithStateFlag(0)) != kCIEnoErr)
		return mLastStatus;
	return DoSetupDMA(frames, camBitDepth, hOffset, hSize, vOffset, vSize, nullptr, 0, nullptr,
	                  0);
}

tCIRC cZTVFGDMAQ1::UserBuffConfigure(tCIU32 frames, tCIU8 *memory, tCIU64 bytes, tCIU32 hOffset,
                                     tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize)
{
	if (!(mOpenFlags & kExclusiveOpen))
		return kCIEexclusiveFail;
	// Without memory the set-up would quietly become one of driver buffers.
	if (frames && !memory) {
		Error("cZTVFGDMAQ1::UserBuffConfigure(ERR:): no memory for %d frames", int(frames));
		return mLastStatus = kCIEnullArg;
	}
	if (BufferSetupStart(AqAbortWithStateFlag(0)) != kCIEnoErr)
		return mLastStatus;
	return DoSetupDMA(frames, camBitDepth, hOffset, hSize, vOffset, vSize, memory, bytes,
	                  nullptr, 0);
}

tCIRC cZTVFGDMAQ1::UserBuffConfigureSG(tCIU32 count, tCISGentry *list, tCIU32 hOffset, tCIU32 hSize,
                                       tCIU32 vOffset, tCIU32 vSize)
{
	if (!(mOpenFlags & kExclusiveOpen))
		return kCIEexclusiveFail;
	const tCIU32 entries = count & ~kBusAddresses;
	if (entries && !list) {
		Error("cZTVFGDMAQ1::UserBuffConfigureSG(ERR:): no list for %d entries",
		      int(entries));
		return mLastStatus = kCIEnullArg;
	}
	if (BufferSetupStart(AqAbortWithStateFlag(0)) != kCIEnoErr)
		return mLastStatus;
	const tCIU32 flags = kFlagSG | ((count & kBusAddresses) ? kFlagHardBus : 0);
	return DoSetupDMA(0, camBitDepth, hOffset, hSize, vOffset, vSize, nullptr, entries, list,
	                  flags);
}

tCIRC cZTVFGDMAQ1::DGMAbuffConfigure(tCIU32 frames, tCIU64 *addresses, tCIU32 bufferBytes,
                                     tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize)
{
	// Bus addresses hand the board to another device: the exclusive open, as user memory.
	if (!(mOpenFlags & kExclusiveOpen))
		return kCIEexclusiveFail;
	if (frames == 0)
		return UserBuffConfigureSG(0, nullptr, 0, 0, 0, 0);
	if (!addresses) {
		Error("cZTVFGDMAQ1::DGMAbuffConfigure(ERR:): no addresses for %d frames",
		      int(frames));
		return mLastStatus = kCIEnullArg;
	}
	if ((mLastStatus = DoGetCamInfo(nullptr)) != kCIEnoErr)
		return mLastStatus;
	// The caller's sizes; the set-up checks the window it actually uses again.
	const uint64_t needed = uint64_t(BytesPerPixel(camBitDepth)) * hSize * vSize;
	if (bufferBytes < needed) {
		Report("cZTVIGDMAQ1::DGMAbuffConfigure: %d is too small (%d)\n", int(bufferBytes),
		       int(needed));
		return mLastStatus = kCIEinvalidArg;
	}
	return DoSetupDMA(frames, camBitDepth, hOffset, hSize, vOffset, vSize, nullptr, bufferBytes,
	                  reinterpret_cast<tCISGentry *>(addresses), kFlagDGMA);
}

tCIRC cZTVFGDMAQ1::GPUDbuffConfigure(tCIU32 frames, tCIU8 **buffers, tCIU32 bufferBytes,
                                     tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize)
{
	if (!(mOpenFlags & kExclusiveOpen))
		return kCIEexclusiveFail;
	if (frames && !buffers)
		return mLastStatus = kCIEnullArg;
	if ((mLastStatus = DoGetCamInfo(nullptr)) != kCIEnoErr)
		return mLastStatus;
	return DoSetupDMA(frames, camBitDepth, hOffset, hSize, vOffset, vSize,
	                  reinterpret_cast<tCIU8 *>(buffers), bufferBytes, nullptr, kFlagGPU);
}

tCIRC cZTVFGDMAQ1::SetupROI(tCIU32 mode, tCIU32 frames, tCIU32 hOffset, tCIU32 hSize,
                            tCIU32 vOffset, tCIU32 vSize)
{
	// A running acquisition is stopped first: the driver takes no new set-up under it, so
	// the re-initialisation would fail on every board that runs.
	mLastStatus = AqAbortWithStateFlag(0);
	if (mLastStatus != kCIEnoErr && mLastStatus != kCIEnotConfigured)
		return mLastStatus;
	if ((mLastStatus = VFGinitialize(nullptr)) != kCIEnoErr)
		return mLastStatus;
	if (AqSWreset() != kCIEnoErr)
		return mLastStatus;
	tCIU32 count = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0;
	mLastStatus = BufferInterrogate(&count, &bits, &x, &width, &y, &height, &stride);
	// The initialisation leaves a set-up of no frames, which the driver does not count as
	// configured: its pixels are the camera's.
	if (mLastStatus == kCIEnotConfigured)
		bits = camBitDepth;
	else if (mLastStatus != kCIEnoErr)
		return mLastStatus;
	// The board shifts wider pixels down (narrower ones up) and delivers 8 bits.
	if (bits != 8) {
		const tCIU32 shift = (bits > 8 ? bits - 8 : 8 - bits) & 0xF;
		const tCIU32 value = shift << 16 | (bits < 8 ? kShiftLeft : 0);
		if ((mLastStatus = RegPoke(kCON14, value, kShiftMask)) != kCIEnoErr ||
		    (mLastStatus = RegPoke(kCON10, kForce8bit, kForce8bit)) != kCIEnoErr)
			return mLastStatus;
	}
	if (DrvrBuffConfigure(0, 0, 0, 0, 0) != kCIEnoErr)
		return mLastStatus;
	if ((mLastStatus = SetBufferMode(mode)) != kCIEnoErr)
		return mLastStatus;
	if (DoSetupDMA(frames, 8, hOffset, hSize, vOffset, vSize, nullptr, 0, nullptr, 0) !=
	    kCIEnoErr)
		return mLastStatus;
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::ConfigROI(tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset, tCIU32 vSize)
{
	if (SetupROI(0, 2, hOffset, hSize, vOffset, vSize) != kCIEnoErr)
		return mLastStatus;
	return AqStart(0);
}

tCIRC cZTVFGDMAQ1::ConfigROI2(tCIU32 frames, tCIU32 hOffset, tCIU32 hSize, tCIU32 vOffset,
                              tCIU32 vSize)
{
	if (SetupROI(1, frames, hOffset, hSize, vOffset, vSize) != kCIEnoErr)
		return mLastStatus;
	return AllButStartAq(0, 0);
}
