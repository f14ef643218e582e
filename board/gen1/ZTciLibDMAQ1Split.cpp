// Split and even-odd buffers: two first-generation frame grabbers filling one caller frame
// through per-line scatter-gather lists, and the shared view both boards then present.
#include "board/gen1/ZTciLibDMAQ1.h"

#include <climits>

#include "ZTci.h"
#include "ZTciIface.h"

namespace
{

constexpr tCIU32 kSideBySide = 0x01, kABottomUp = 0x10, kBBottomUp = 0x20;
constexpr uint64_t kChunk = 8;
// The count word of a list keeps bit 31 for bus addresses.
constexpr uint64_t kMaxEntries = 0x7FFFFFFFu;

uint64_t saturatingMul(uint64_t a, uint64_t b)
{
	uint64_t product = 0;
	return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

cZTVFGDMAQ1 *firstGeneration(tCIp handle)
{
	return dynamic_cast<cZTVFGDMAQ1 *>(cZTVFG::FromHandle(handle));
}

// The bit depth a one-frame driver set-up of the camera's window reports.
tCIRC probeBitDepth(tCIp handle, tCIU32 *bits)
{
	tCIU32 frames = 0, x = 0, w = 0, y = 0, h = 0, stride = 0;
	*bits = 0;
	CiDrvrBuffConfigure(handle, 1, 0, 0, 0, 0);
	if (tCIRC rc = CiBufferInterrogate(handle, &frames, bits, &x, &w, &y, &h, &stride))
		return rc;
	CiDrvrBuffConfigure(handle, 0, 0, 0, 0, 0);
	return kCIEnoErr;
}

// A list of `entries` scatter-gather entries from the counted allocator, or null when it is
// beyond what the allocator or the count word takes.
tCISGentry *allocateList(uint64_t entries)
{
	const uint64_t bytes = saturatingMul(entries, sizeof(tCISGentry));
	if (entries == 0 || entries > kMaxEntries || bytes > UINT_MAX)
		return nullptr;
	return static_cast<tCISGentry *>(cZTVFG::Malloc(unsigned(bytes)));
}

// The frame pointers of a view: memory + j x frame bytes.
tCIU8 **allocateFrames(tCIU8 *memory, tCIU32 count, uint64_t frameBytes)
{
	const uint64_t bytes = uint64_t(count) * sizeof(tCIU8 *);
	if (bytes > UINT_MAX)
		return nullptr;
	auto **frames = static_cast<tCIU8 **>(cZTVFG::Malloc(unsigned(bytes)));
	for (tCIU32 j = 0; frames && j < count; ++j)
		frames[j] = memory + uint64_t(j) * frameBytes;
	return frames;
}

} // namespace

bool cZTVFGDMAQ1::SetSplitView(tCIU8 **frames, tCIU32 count, tCIU32 width, tCIU32 height,
                               tCIU32 stride)
{
	// A map of the board's own buffers goes; an earlier view's array is replaced.
	if (mFramePointers && !mSplitStride)
		UnmapFrameBuffers();
	if (mSplitStride) {
		Free(mFramePointers);
		mFramePointers = nullptr;
	}
	if (mFramePointers) {
		Error("cZTVFGDMAQ1::SetSplitView(ERR:): the board's own map stays");
		Free(frames);
		return false;
	}
	mFramePointers = frames;
	mMappedCount = count;
	mSplitPPR = width;
	mSplitRPF = height;
	mSplitStride = stride;
	return true;
}

void cZTVFGDMAQ1::DropSplitView()
{
	if (mSplitStride) {
		Free(mFramePointers);
		mFramePointers = nullptr;
		mMappedCount = 0;
	}
	mSplitPPR = mSplitRPF = mSplitStride = 0;
	Free(mSplitBlock);
	mSplitBlock = nullptr;
}

tCIRC cZTVFGDMAQ1::PairRoom(const char *who, tCIU8 *memory, tCIU64 bytes, uint64_t width,
                            uint64_t height, uint64_t lineBytes, tCIU32 count, uint64_t boardLines,
                            tPairRoom &room)
{
	room.frameBytes = saturatingMul(lineBytes, height);
	const uint64_t needed = saturatingMul(room.frameBytes, count);
	Report("%s: full ROI %d by %d, %d lsz, %d fsz", who, int(width), int(height),
	       int(lineBytes), int(room.frameBytes));
	if (!memory || bytes < needed) {
		Report("%s: %Lu not enough buff (need %Lu)", who,
		       static_cast<unsigned long long>(bytes),
		       static_cast<unsigned long long>(needed));
		return mLastStatus = kCIEmemoryErr;
	}
	// The view's geometry is kept in 32 bits, and the frames must lie in the address space.
	if (width > UINT32_MAX || height > UINT32_MAX || lineBytes > UINT32_MAX ||
	    needed == UINT64_MAX || uintptr_t(memory) > UINTPTR_MAX - needed) {
		Error("%s(ERR:): %llu by %llu lines of %llu bytes do not fit", who,
		      static_cast<unsigned long long>(width),
		      static_cast<unsigned long long>(height),
		      static_cast<unsigned long long>(lineBytes));
		return mLastStatus = kCIEmemoryErr;
	}

	room.entries = saturatingMul(boardLines, count);
	room.list = allocateList(room.entries);
	if (!room.list) {
		Report("%s: could not get %d s-g entries", who, int(room.entries));
		return mLastStatus = kCIEmemoryErr;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::PreparePair(tCIp first, tCIp second, const char *who, const char *pair,
                               cZTVFGDMAQ1 **one, cZTVFGDMAQ1 **other)
{
	if (tCIRC rc = CiVerifyCIP(first); rc != kCIEnoErr)
		return rc;
	if (tCIRC rc = CiVerifyCIP(second); rc != kCIEnoErr)
		return rc;
	*one = firstGeneration(first);
	*other = firstGeneration(second);
	if (!*one || !*other) {
		Error("%s(ERR:): both boards must be of the first generation", who);
		return mLastStatus = kCIEnotSupported;
	}
	// One board for both would set up its list twice and lose the first view.
	if (*one == *other) {
		Error("%s(ERR:): %s are one board", who, pair);
		return mLastStatus = kCIEinvalidArg;
	}
	if (tCIRC rc = (*one)->SetGSD(1); rc != kCIEnoErr)
		return rc;
	if (tCIRC rc = (*other)->SetGSD(1); rc != kCIEnoErr)
		return rc;
	if (tCIRC rc = (*one)->DoGetCamInfo(nullptr); rc != kCIEnoErr) {
		// The texts name the class without its first letter.
		Error("%s(ERR:): did not get cam info", who + 1);
		return mLastStatus = rc;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::UserBuffConfigureSplit(tCIp a, tCIU32 xA, tCIU32 wA, tCIU32 yA, tCIU32 hA,
                                          tCIp b, tCIU32 xB, tCIU32 wB, tCIU32 yB, tCIU32 hB,
                                          tCIU32 count, tCIU8 *memory, tCIU64 bytes, tCIU32 flags)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::UserBuffConfigureSplit";
	Report("%s: entry for %d fr", kWho, int(count));
	cZTVFGDMAQ1 *boardA = nullptr, *boardB = nullptr;
	if (tCIRC rc = PreparePair(a, b, kWho, "A and B", &boardA, &boardB); rc != kCIEnoErr)
		return rc;

	if (count == 0) {
		const tCIRC rcA = CiUserBuffConfigureSG(a, 0, nullptr, 0, 0, 0, 0);
		const tCIRC rcB = CiUserBuffConfigureSG(b, 0, nullptr, 0, 0, 0, 0);
		if (rcA == kCIEnoErr && rcB == kCIEnoErr) {
			boardA->DropSplitView();
			boardB->DropSplitView();
		}
		return mLastStatus = rcA != kCIEnoErr ? rcA : rcB;
	}

	tCIRC rc = CiUserBuffConfigureSplit(a, 0, 0, 0, 0, b, 0, 0, 0, 0, 0, nullptr, 0, flags);
	if (rc != kCIEnoErr && rc != kCIEnotConfigured) {
		Report("cZTVFGDMAQ1::CiUserBuffConfigureSplit: could not release xisting");
		return mLastStatus = rc;
	}

	const bool emptyA = wA == 0 || hA == 0, emptyB = wB == 0 || hB == 0;
	if (emptyA)
		wA = hA = 0;
	if (emptyB)
		wB = hB = 0;
	uint64_t width = 0, height = 0;
	if (emptyA && emptyB) {
		Report("cZTVFGDMAQ1::UserBufferConfigureSplit: both ROI empty");
		return mLastStatus = kCIEinvalidArg;
	} else if (emptyA) {
		width = wB;
		height = hB;
		Report("%s: empty ROIA", kWho);
	} else if (emptyB) {
		width = wA;
		height = hA;
		Report("%s: empty ROIB", kWho);
	} else if (flags & kSideBySide) {
		if (hA != hB)
			return mLastStatus = kCIEinvalidArg;
		width = uint64_t(wA) + wB;
		height = hA;
	} else {
		if (wA != wB)
			return mLastStatus = kCIEinvalidArg;
		width = wA;
		height = uint64_t(hA) + hB;
	}

	tCIU32 depthA = 0, depthB = 0;
	if ((rc = probeBitDepth(a, &depthA)) != kCIEnoErr) {
		Report("%s: A failed interrogate", kWho);
		return mLastStatus = rc;
	}
	if ((rc = probeBitDepth(b, &depthB)) != kCIEnoErr) {
		Report("%s: B failed interrogate", kWho);
		return mLastStatus = rc;
	}
	const uint64_t bpp = BytesPerPixel(depthA);
	// A depth of 0 would size every line and frame 0.
	if (depthA == 0 || depthB == 0 || depthA != depthB ||
	    uint64_t(BytesPerPixel(depthA)) * wA * hA % kChunk != 0 ||
	    uint64_t(BytesPerPixel(depthB)) * wB * hB % kChunk != 0) {
		Report("%s: not 64b chunks (%d %d)", kWho, int(depthA), int(depthB));
		return mLastStatus = kCIEinvalidArg;
	}

	const uint64_t lineBytes = bpp * width;
	tPairRoom room{};
	if (tCIRC failure =
	        PairRoom(kWho, memory, bytes, width, height, lineBytes, count, height, room))
		return failure;
	const uint64_t frameBytes = room.frameBytes, entries = room.entries;
	tCISGentry *list = room.list;
	auto fail = [&](tCIRC failure) {
		Free(list);
		CiUserBuffConfigureSplit(a, 0, 0, 0, 0, b, 0, 0, 0, 0, 0, nullptr, 0, flags);
		return mLastStatus = failure;
	};

	// Each board: its own lines at their places, or every entry on its one dummy line.
	struct tSide {
		tCIp handle;
		cZTVFGDMAQ1 *board;
		bool empty, bottomUp;
		tCIU32 x, w, y, h;
		uint64_t origin; // of its first line in a frame
		const char *noDummy, *noSetup;
	};
	const tSide sides[2] = {
	    {a, boardA, emptyA, bool(flags & kABottomUp), xA, wA, yA, hA, 0,
	     "cZTVFGDMAQ1::UserBuffConfigureSplit(ERR:): cannot get dummy cipA",
	     "cZTVFGDMAQ1::UserBuffConfigureSplit(ERR:): could not setup A"},
	    {b, boardB, emptyB, bool(flags & kBBottomUp), xB, wB, yB, hB,
	     (flags & kSideBySide) ? bpp * wA : uint64_t(hA) * lineBytes,
	     "cZTVFGDMAQ1::UserBuffConfigureSplit(ERR:): cannot get dummy cipB",
	     "cZTVFGDMAQ1::UserBuffConfigureSplit(ERR:): could not setup B"},
	};
	for (const tSide &side : sides) {
		if (side.empty) {
			// A dummy line a failed release left behind is not lost.
			Free(side.board->mSplitBlock);
			side.board->mSplitBlock = Malloc(unsigned(lineBytes));
			if (!side.board->mSplitBlock) {
				Report("%s", side.noDummy);
				return fail(kCIEmemoryErr);
			}
			const uint64_t line = uint64_t(uintptr_t(side.board->mSplitBlock));
			for (uint64_t e = 0; e < entries; ++e)
				list[e] = {line, lineBytes};
			rc = CiUserBuffConfigureSG(side.handle, tCIU32(entries), list, 0,
			                           tCIU32(width), 0, tCIU32(height));
		} else {
			const uint64_t length = bpp * side.w;
			tCISGentry *entry = list;
			for (tCIU32 j = 0; j < count; ++j)
				for (tCIU32 k = 0; k < side.h; ++k) {
					const uint64_t row = side.bottomUp ? side.h - 1 - k : k;
					*entry++ = {uint64_t(uintptr_t(memory)) + j * frameBytes +
					                side.origin + row * lineBytes,
					            length};
				}
			rc = CiUserBuffConfigureSG(side.handle, count * side.h, list, side.x,
			                           side.w, side.y, side.h);
		}
		if (rc != kCIEnoErr) {
			Error("%s", side.noSetup);
			return fail(rc);
		}
	}
	Free(list);
	list = nullptr;

	tCIU8 **framesA = allocateFrames(memory, count, frameBytes);
	if (!framesA) {
		Report("%s: could not get A framePtrs", kWho);
		return fail(kCIEmemoryErr);
	}
	tCIU8 **framesB = allocateFrames(memory, count, frameBytes);
	if (!framesB) {
		Free(framesA);
		Report("%s: could not get B framePtrs", kWho);
		return fail(kCIEmemoryErr);
	}
	const bool viewA =
	    boardA->SetSplitView(framesA, count, tCIU32(width), tCIU32(height), tCIU32(lineBytes));
	if (!boardB->SetSplitView(framesB, count, tCIU32(width), tCIU32(height),
	                          tCIU32(lineBytes)) ||
	    !viewA)
		return fail(kCIEfailureErr);
	return mLastStatus = kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::UserBuffConfigureEvenOdd(tCIp even, tCIp odd, tCIU32 x, tCIU32 w, tCIU32 y,
                                            tCIU32 h, tCIU32 count, tCIU8 *memory, tCIU64 bytes)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::UserBuffConfigureEvenOdd";
	cZTVFGDMAQ1 *boardE = nullptr, *boardO = nullptr;
	if (tCIRC rc = PreparePair(even, odd, kWho, "even and odd", &boardE, &boardO);
	    rc != kCIEnoErr)
		return rc;

	if (count == 0) {
		const tCIRC rcE = CiUserBuffConfigureSG(even, 0, nullptr, 0, 0, 0, 0);
		const tCIRC rcO = CiUserBuffConfigureSG(odd, 0, nullptr, 0, 0, 0, 0);
		// A split's dummy line goes as well: the view it belonged to is gone.
		boardE->DropSplitView();
		boardO->DropSplitView();
		return mLastStatus = rcE != kCIEnoErr ? rcE : rcO;
	}

	tCIRC rc = CiUserBuffConfigureEvenOdd(even, odd, 0, 0, 0, 0, 0, nullptr, 0);
	if (rc != kCIEnoErr && rc != kCIEnotConfigured) {
		Report("CiUserBuffConfigureEvenOdd: could not release existing");
		return mLastStatus = rc;
	}

	tCIU32 depthE = 0, depthO = 0;
	if ((rc = probeBitDepth(even, &depthE)) != kCIEnoErr ||
	    (rc = probeBitDepth(odd, &depthO)) != kCIEnoErr)
		return mLastStatus = rc;
	const uint64_t bpp = BytesPerPixel(depthE);
	const uint64_t lineBytes = bpp * w;
	if (depthE == 0 || depthE != depthO || lineBytes % kChunk != 0 || w == 0 || h == 0) {
		Report("%s: not 64b chunks", kWho);
		return mLastStatus = kCIEinvalidArg;
	}
	const uint64_t height = uint64_t(h) * 2;
	tPairRoom room{};
	if (tCIRC failure = PairRoom(kWho, memory, bytes, w, height, lineBytes, count, h, room))
		return failure;
	const uint64_t frameBytes = room.frameBytes, entries = room.entries;
	tCISGentry *list = room.list;
	auto fail = [&](tCIRC failure) {
		Free(list);
		CiUserBuffConfigureEvenOdd(even, odd, 0, 0, 0, 0, 0, nullptr, 0);
		return mLastStatus = failure;
	};
	const struct {
		tCIp handle;
		uint64_t parity;
		const char *noSetup;
	} fields[2] = {
	    {even, 0, "cZTVFGDMAQ1::UserBuffConfigureEvenOdd(ERR:): could not setup Even"},
	    {odd, 1, "cZTVFGDMAQ1::UserBuffConfigureEvenOdd(ERR:): could not setup Odd"},
	};
	for (const auto &field : fields) {
		tCISGentry *entry = list;
		for (tCIU32 j = 0; j < count; ++j)
			for (tCIU32 k = 0; k < h; ++k)
				*entry++ = {uint64_t(uintptr_t(memory)) + j * frameBytes +
				                (2 * uint64_t(k) + field.parity) * lineBytes,
				            lineBytes};
		if ((rc = CiUserBuffConfigureSG(field.handle, tCIU32(entries), list, x, w, y, h)) !=
		    kCIEnoErr) {
			Error("%s", field.noSetup);
			return fail(rc);
		}
	}
	Free(list);
	list = nullptr;

	tCIU8 **framesE = allocateFrames(memory, count, frameBytes);
	if (!framesE) {
		Report("cZTVGDMAQ1::UserBuffConfigureEvenOdd: could not get Even framePtrs");
		return fail(kCIEmemoryErr);
	}
	tCIU8 **framesO = allocateFrames(memory, count, frameBytes);
	if (!framesO) {
		Free(framesE);
		Report("%s: could not get Odd framePtrs", kWho);
		return fail(kCIEmemoryErr);
	}
	const bool viewE =
	    boardE->SetSplitView(framesE, count, w, tCIU32(height), tCIU32(lineBytes));
	if (!boardO->SetSplitView(framesO, count, w, tCIU32(height), tCIU32(lineBytes)) || !viewE)
		return fail(kCIEfailureErr);
	return mLastStatus = kCIEnoErr;
}
