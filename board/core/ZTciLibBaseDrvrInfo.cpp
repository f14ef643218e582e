// Driver information (addresses, memory nodes, DMA and scatter-gather lists) and the pass-through
// requests.
#include <cstring>
#include <type_traits>

#include "board/core/ZTciLibBase.h"

namespace
{

// A physical-address list longer than this many bytes (eight million frames) is taken as a
// broken answer of the driver, not allocated.
constexpr uint64_t kMaxPhysListBytes = 64ull << 20;

// Tells BlockInfo which operation to ask for and how an answer becomes a caller's record. Words 1
// and 4 are cut to 32 bits here, while tSGrecord keeps all 64 bits of word 4.
struct tDMArecord {
	static constexpr uint32_t operation = 3;
	static void fill(tCIdmaInfo &r, const tZTreqMiscInfoFields &m)
	{
		r.word4 = uint32_t(m.word48);
		r.word1 = uint32_t(m.word24);
		r.word2 = m.word32;
		r.word3 = m.word40;
	}
};

struct tSGrecord {
	static constexpr uint32_t operation = 4;
	static void fill(tCIsgInfo &r, const tZTreqMiscInfoFields &m)
	{
		r.word1 = uint32_t(m.word24);
		// Set so that the caller's buffer does not keep old bytes in the padding.
		r.pad = 0;
		r.word2 = m.word32;
		r.word3 = m.word40;
		r.word4 = m.word48;
	}
};

} // namespace

// The result is zeroed before the request, so a failure leaves 0. The caller sees the general
// kCIEfailureErr, while mLastStatus keeps the code of the request.
tCIRC cZTVFG::GetPhysicalAddr(void *virtualAddress, tCIU64 *physical)
{
	if (!virtualAddress || !physical)
		return kCIEnullArg;
	*physical = 0;
	tZTreqMiscInfoFields m{};
	m.operation = 1;
	m.in = reinterpret_cast<uintptr_t>(virtualAddress);
	if ((mLastStatus = ZTioctl(int(ZT_MISC_DRVR_INFO), &m)) != kCIEnoErr)
		return kCIEfailureErr;
	*physical = m.word48;
	return kCIEnoErr;
}

namespace
{

// Shared by both node inquiries; being outside the class, it sets the board's mLastStatus through
// the reference. The node reads all ones until the driver has answered.
tCIRC nodeLookup(cZTVFG &board, tCIU64 address, bool byVirtual, tCIU32 *node, tCIRC &status)
{
	if (!node)
		return kCIEnullArg;
	*node = 0xFFFFFFFFu;
	// Address 0 counts as success without a request, so callers must check for a node of all ones
	// and not just the return code.
	if (address == 0)
		return kCIEnoErr;
	tZTreqMiscInfoFields m{};
	m.operation = 2;
	m.word24 = address;
	// The address always goes in word24; repeating it in word32 is what marks it as virtual.
	m.word32 = byVirtual ? address : 0;
	tCIRC rc = status = board.ZTioctl(int(ZT_MISC_DRVR_INFO), &m);
	if (rc == kCIEnoErr)
		*node = uint32_t(m.word48);
	return rc;
}

} // namespace

tCIRC cZTVFG::GetNodeForPhys(tCIU64 address, tCIU32 *node)
{
	return nodeLookup(*this, address, false, node, mLastStatus);
}
tCIRC cZTVFG::GetNodeForVirt(tCIU64 address, tCIU32 *node)
{
	return nodeLookup(*this, address, true, node, mLastStatus);
}

// Sizing pass, then (with room) a filling pass that asks for each frame's block count again
// and never writes past the capacity: counts that grew in between end it with kCIEmemoryErr.
template <typename tRecord>
tCIRC cZTVFG::BlockInfo(uint32_t operation, const char *who, tCIU32 *frames, tCIU64 *bytes,
                        tRecord *records, tCIU64 capacity)
{
	// Selects the message texts only; the record type decides how the answers are stored.
	const bool dma = operation == 3;
	if (!frames || !bytes)
		return kCIEnullArg;
	*frames = 0;
	*bytes = 0;
	// Level 2 demands a setup level of at least 6, so the lists are not asked for earlier.
	if (tCIRC rc = SetGSD(2); rc != kCIEnoErr)
		return mLastStatus = rc;
	tZTreqMiscInfoFields m{};
	m.operation = operation;
	// Level 0 answers the number of frames, level 1 the blocks of one frame, and level 2 the words
	// of one block. Every answer lands in the same record, so a value must be copied out before
	// the next call.
	auto ask = [&](uint32_t level, uint32_t frame, uint32_t block) {
		m.level = level;
		m.frame = frame;
		m.block = block;
		return mLastStatus = ZTioctl(int(ZT_MISC_DRVR_INFO), &m);
	};
	if (ask(0, 0, 0) != kCIEnoErr)
		return kCIEfailureErr;
	*frames = uint32_t(m.word24);
	for (uint32_t i = 0; i < *frames; i++) {
		if (ask(1, i, 0) != kCIEnoErr)
			return kCIEfailureErr;
		const uint64_t count = uint32_t(m.word24);
		// The product of a 32-bit count and the record size fits 64 bits; the running sum over all
		// frames is what could overflow.
		if (__builtin_add_overflow(*bytes, count * sizeof(tRecord), bytes))
			return mLastStatus = kCIEdataErr;
		if (dma)
			Report("cZTVFG::GetDMAinfo: (sz) at %d of %d (%d) we have %llu", int(i),
			       int(*frames), int(count), (unsigned long long)*bytes);
		else
			Report("cZTVFG::GetSGinfo: (sz) at %d of %d we have %llu", int(i),
			       int(*frames), (unsigned long long)*bytes);
	}
	// A caller that only wants the size ends here, with frames and bytes filled in.
	if (!records || capacity == 0)
		return kCIEnoErr;
	// The byte count is already set, so the caller learns how large a buffer to bring next time.
	if (capacity < *bytes)
		return kCIEmemoryErr;
	uint64_t written = 0;
	for (uint32_t i = 0; i < *frames; i++) {
		if (dma)
			Report("cZTVFG::GetDMAinfo: will load fr %d of %d frames", int(i),
			       int(*frames));
		else
			Report("cZTVFG::GetSGinfo: will load fr %d of %d", int(i), int(*frames));
		if (ask(1, i, 0) != kCIEnoErr)
			return kCIEfailureErr;
		const uint32_t count = uint32_t(m.word24);
		if (dma)
			Report("cZTVFG::GetDMAinfo: at frame %d we have %d blocks", int(i),
			       int(count));
		for (uint32_t j = 0; j < count; j++) {
			if (dma)
				Report(
				    "cZTVFG::GetDMAinfo: will load frame %d of %d, %d of %d blocks",
				    int(i), int(*frames), int(j), int(count));
			else
				Report("cZTVFG::GetSGinfo: loading fr %d, block %d of %d", int(i),
				       int(j), int(count));
			// The amount written never exceeds the capacity, so the subtraction cannot wrap. With
			// room for three records, a fourth block finds 0 bytes left and stops the pass.
			if (capacity - written < sizeof(tRecord)) {
				Report(kZTlogError, kZTtitleError,
				       "%s(ERR:): the driver's list grew past %llu bytes", who,
				       (unsigned long long)capacity);
				return mLastStatus = kCIEmemoryErr;
			}
			if (ask(2, i, j) != kCIEnoErr)
				return kCIEfailureErr;
			// The amount written grows by whole records, so the division gives the index: after
			// two records the next goes to records[2].
			tRecord &r = records[written / sizeof(tRecord)];
			r.frame = i;
			r.block = j;
			if constexpr (std::is_same_v<tRecord, tCIdmaInfo>)
				tDMArecord::fill(r, m);
			else
				tSGrecord::fill(r, m);
			written += sizeof(tRecord);
		}
	}
	Report(dma ? "cZTVFG::GetDMAinfo: at end %llu remain"
	           : "cZTVFG::GetSGinfo: at end %llu remain",
	       (unsigned long long)(capacity - written));
	return kCIEnoErr;
}

tCIRC cZTVFG::GetDMAinfo(tCIU32 *frames, tCIU64 *bytes, tCIdmaInfo *records, tCIU64 capacity)
{
	return BlockInfo(tDMArecord::operation, "cZTVFG::GetDMAinfo", frames, bytes, records,
	                 capacity);
}

tCIRC cZTVFG::GetSGinfo(tCIU32 *frames, tCIU64 *bytes, tCIsgInfo *records, tCIU64 capacity)
{
	return BlockInfo(tSGrecord::operation, "cZTVFG::GetSGinfo", frames, bytes, records,
	                 capacity);
}

// Asks twice with one record: first for the length in bytes, then with a buffer for the list
// itself. On success the caller owns the block, which comes from Malloc; an empty list is a
// success with a null pointer and a count of 0.
tCIRC cZTVFG::GetDrvrPhys(tCIU64 **list, tCIU64 *count)
{
	if (!list || !count)
		return kCIEnullArg;
	*list = nullptr;
	*count = 0;
	tZTreqMiscInfoFields m{};
	m.operation = 5;
	if (tCIRC rc = mLastStatus = ZTioctl(int(ZT_MISC_DRVR_INFO), &m); rc != kCIEnoErr)
		return rc;
	const uint64_t length = m.word24;
	// A length of 20 is refused because entries take 8 bytes. The upper limit also keeps the casts
	// to 32 bits below from losing anything.
	if (length % sizeof(tCIU64) != 0 || length > kMaxPhysListBytes) {
		Report(kZTlogError, kZTtitleError,
		       "cZTVFG::GetDrvrPhys(ERR:): driver answered a list of %llu bytes",
		       (unsigned long long)length);
		return mLastStatus = kCIEdataErr;
	}
	if (length == 0)
		return kCIEnoErr;
	auto *block = static_cast<tCIU64 *>(Malloc(unsigned(length)));
	if (!block)
		return kCIEmemoryErr;
	// An entry the driver does not fill then reads as 0.
	std::memset(block, 0, length);
	// On the second request the frame field carries the buffer's size in bytes and the in field
	// its address.
	m.frame = uint32_t(length);
	m.in = reinterpret_cast<uintptr_t>(block);
	tCIRC rc = mLastStatus = ZTioctl(int(ZT_MISC_DRVR_INFO), &m);
	if (rc != kCIEnoErr) {
		Free(block);
		return rc;
	}
	*list = block;
	*count = length / sizeof(tCIU64);
	return rc;
}

// The selector fixes the width of what out must point to: 64 bits for 1, 32 bits for 2 and 3. An
// unknown selector leaves it untouched.
tCIRC cZTVFG::GPD(tCIU32 selector, void *out)
{
	if (!out)
		return kCIEnullArg;
	if (tCIRC rc = mLastStatus = SetGSD(0); rc != kCIEnoErr)
		return rc;
	switch (selector) {
	case 1:
		*static_cast<uint64_t *>(out) = mDynamic.privateValue;
		break;
	case 2:
		*static_cast<uint32_t *>(out) = mDynamic.setup.formatCode;
		break;
	case 3:
		*static_cast<uint32_t *>(out) = mDynamic.setup.flags;
		break;
	default:
		Report("cZTVFG::GPD: do not know %d", int(selector));
		mLastStatus = kCIErangeErr;
		break;
	}
	return mLastStatus;
}

tCIRC cZTVFG::SpecialTest(tZTioctl_ZT_SPECIAL_TEST *record)
{
	if (!record)
		return kCIEnullArg;
	Report("cZTVFG::SpecialTest: entry %d", int(record->test));
	return ZTioctl(int(ZT_SPECIAL_TEST), record);
}

// For operation 1 the value is also kept as an option, and this happens before the request, so it
// stays set even when the driver refuses.
tCIRC cZTVFG::SpecialDrvrIO(tZTioctl_ZT_SPECIAL_DRVR_IO *record)
{
	if (!record)
		return kCIEnullArg;
	Report("cZTVFG::SpecialDrvrIO: entry %d", int(record->operation));
	if (record->operation == 1)
		SetIntOption(kZTioDrvrIOflags, int32_t(record->value), mLastKey ? mLastKey : "");
	return ZTioctl(int(ZT_SPECIAL_DRVR_IO), record);
}
