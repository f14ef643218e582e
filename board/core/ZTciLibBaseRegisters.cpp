// Registers, named register fields and the compressed CTAB tables of the board object.
#include "board/core/ZTciLibBase.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTfieldIndex.h"

namespace {

constexpr char kTitleFields[] = "DF_LDB Message";
constexpr int kNameBuffers = 8;
constexpr size_t kNameSize = 32;

// A returned name stays valid until eight further calls of the same operation.
struct tNameRing {
	// The two rings are shared by the board objects of the process, so calls on one object also
	// use up the slots of names returned by another.
	char buffer[kNameBuffers][kNameSize];
	unsigned next = 0;
	const char *keep(const char *name)
	{
		// The counter may overflow without harm, since its range is a multiple of eight and the
		// slots go on in order.
		char *slot = buffer[next++ % kNameBuffers];
		// A name longer than 31 characters is cut, and the result is still terminated.
		std::snprintf(slot, kNameSize, "%s", name);
		return slot;
	}
};
tNameRing gRegNames;
tNameRing gFieldNames;

// Mask of a field, computed wide so that no shift reaches the word size.
uint32_t fieldMask(const tRegFieldStruct &row)
{
	// A field of width 8 at bit 4 gives 0xFF, then 0xFF0. Bits pushed past bit 31 are dropped by
	// the cast, so width 16 at bit 24 gives 0xFF000000.
	uint64_t mask = row.width >= 32 ? 0xFFFFFFFFull : (1ull << row.width) - 1;
	return row.lowBit < 32 ? uint32_t(mask << row.lowBit) : 0;
}

// The driver's answers to a register request that have a meaning of their own.
tCIRC registerFailure(int error, tCIRC other)
{
	switch (error) {
	case EFAULT: return kCIEnotImplemented;  // no such register on this board
	case EINVAL: return kCIErangeErr;
	default: return other;
	}
}

} // namespace

// Without an override there is no table. FieldRow() then finds no row, so the field calls answer
// with a range error instead of reading through the null pointer.
const tRegFieldStruct *cZTVFG::GetRegFieldStruct()
{
	return nullptr;
}

int cZTVFG::GetRegFieldCount()
{
	Report("cZTVFG::GetRegFieldCount: not overriden!");
	return -1;
}

tCIU32 *cZTVFG::GetActiveRegList()
{
	Report("cZTVFG::GetActiveRegList: not overriden!");
	return nullptr;
}

tCIRC cZTVFG::RegGetCount(tCIU32 *count)
{
	if (!count)
		return kCIEnullArg;
	*count = mRegCount;
	return kCIEnoErr;
}

// The value is set to 0 before the range check, so a caller that overlooks the error sees 0 and
// not old data. Valid registers run from 0 to mRegCount - 1.
tCIRC cZTVFG::RegPeek(tCIU32 reg, tCIU32 *value)
{
	if (!value)
		return kCIEnullArg;
	*value = 0;
	if (reg >= mRegCount)
		return kCIErangeErr;
	return ReadRegister(mFd, reg, value, false);
}

// A master reads through its own descriptor. A slave opens the master's node for this one read.
// The master index comes from the state last read, as it is not refreshed here.
tCIRC cZTVFG::RegPeekMaster(tCIU32 reg, tCIU32 *value)
{
	if (!value)
		return kCIEnullArg;
	*value = 0;
	if (reg >= mRegCount)
		return kCIErangeErr;
	if (mStatic.isMaster)
		return RegPeek(reg, value);
	if (mDynamic.masterIndex < 0) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::RegPeekMaster(ERR:): need master, not available");
		return kCIEfailureErr;
	}
	char path[32];
	std::snprintf(path, sizeof path, "/dev/video%d", int(mDynamic.masterIndex));
	int fd = ZTdevice().open(path, O_RDONLY);
	if (fd < 0) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::RegPeekMaster(ERR:): need master, fail open '%s'", path);
		return kCIEfailureErr;
	}
	// The result is held until the descriptor is closed, so a failed read does not leak it.
	tCIRC rc = ReadRegister(fd, reg, value, true);
	ZTdevice().close(fd);
	return rc;
}

// One register read on a descriptor. A failure answers by the errno; errnos without a
// meaning of their own give the errno itself, or on the master's node the wrapper's code.
tCIRC cZTVFG::ReadRegister(int fd, tCIU32 reg, tCIU32 *value, bool onMaster)
{
	// The driver puts its answer into the second member, and it is copied out after the request
	// has succeeded.
	tZTreqRegRead request = {reg, 0};
	mLastStatus = ZTioctl(fd, int(ZT_REGISTER_READ), &request);
	if (mLastStatus != 0)
		return registerFailure(mLastErrno, onMaster ? mLastStatus : mLastErrno);
	*value = request.value;
	if (DebugBit(kZTdebugFields))
		Report(kZTlogDebug, kTitleFields,
			onMaster ? "cZTVFG::RegPeekMaster(DF): CON%d is %d/0x%08X for %d" : "cZTVFG::RegPeek(DF): CON%d is %d/0x%08X for %d",
			int(reg), int(request.value), request.value, mIndex);
	return kCIEnoErr;
}

// Hands value and mask to the driver in one request, so there is no separate read before the write
// here. The driver's refusals are translated in RegPokeAnswered().
tCIRC cZTVFG::RegPoke(tCIU32 reg, tCIU32 value, tCIU32 mask)
{
	if (reg >= mRegCount)
		return kCIErangeErr;
	const tZTreqRegWrite request = {reg, value, mask};
	// ZTioctl() takes a pointer that is not const, though the request is still needed unchanged
	// for the trace.
	mLastStatus = ZTioctl(int(ZT_REGISTER_WRITE), const_cast<tZTreqRegWrite *>(&request));
	// The common answer keeps nothing of the request past the request itself.
	if (mLastStatus != 0 || DebugBit(kZTdebugFields)) [[unlikely]]
		return RegPokeAnswered(request);
	return kCIEnoErr;
}

// Expects mLastStatus and mLastErrno as the request in RegPoke() left them, so no other request
// may come between. EPERM has a code of its own here because it concerns writing.
tCIRC cZTVFG::RegPokeAnswered(const tZTreqRegWrite &request)
{
	if (mLastStatus != 0)
		return mLastErrno == EPERM ? kCIEnoWrPermission : registerFailure(mLastErrno, mLastErrno);
	Report(kZTlogDebug, kTitleFields, "cZTVFG::RegPoke(DF): CON%d got %d/0x%08X (0x%08X) for %d", int(request.reg),
		int(request.value), request.value, request.mask, mIndex);
	return kCIEnoErr;
}

const char *cZTVFG::RegName(tCIU32 reg)
{
	if (reg >= mRegCount)
		return nullptr;
	// A count of -1 from an object without an override starts the search below zero, so it finds
	// nothing.
	const tRegFieldStruct *table = GetRegFieldStruct();
	if (!table)
		return nullptr;
	// The latest full-width row wins: the plain "CON<n>" row follows any named one.
	for (int row = GetRegFieldCount() - 1; row >= 0; --row)
		if (table[row].reg == reg && table[row].width == 32 && table[row].lowBit == 0 && table[row].name)
			return gRegNames.keep(table[row].name);
	return nullptr;
}

// The caller's array needs room for up to 32 indices. Rows are taken in table order until their
// widths fill the register: widths 8, 8 and 16 end the list, and a full-width row behind them is
// not reported.
tCIRC cZTVFG::RegGetFields(tCIU32 reg, tCIU32 *indices, tCIU32 *count)
{
	if (reg >= mRegCount)
		return kCIErangeErr;
	if (!indices || !count)
		return kCIEnullArg;
	*count = 0;
	const tRegFieldStruct *table = GetRegFieldStruct();
	if (!table)
		return kCIEnoErr;
	uint32_t bits = 0;
	// The table must end with a row whose index is negative, since the row count is not used here.
	for (const tRegFieldStruct *row = table; row->index >= 0; ++row) {
		if (row->reg != reg)
			continue;
		bits += row->width;
		// A row that would go past 32 bits is left out and ends the list: after 8 and 8, a row of
		// 32 makes 48, and two indices are returned.
		if (bits > 32)
			break;
		indices[(*count)++] = tCIU32(row->index);
		if (bits == 32 || *count == 32)
			break;
	}
	return kCIEnoErr;
}

// The index returned is the position that the other field calls take. Failure is -1, which becomes
// 0xFFFFFFFF when cast to tCIU32 and is refused there as out of range.
int cZTVFG::FieldNdxFromStr(const char *name)
{
	if (!name || !*name) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::FieldNdxFromStr(ERR:): bad str arg");
		return -1;
	}
	if (const int index = ZTfieldIndex::Find(GetRegFieldStruct(), name); index >= 0) {
		if (DebugBit(kZTdebugFields))
			Report(kZTlogDebug, kTitleFields, "cZTVFG::FieldNdxFromStr(DF): '%s' is %d for %d", name, index,
				mIndex);
		return index;
	}
	Report(kZTlogError, kZTtitleError, "cZTVFG::FieldNdxFromStr(ERR:): '%s' not valid for '%s'", name, Name());
	return -1;
}

inline const tRegFieldStruct *cZTVFG::FieldRow(tCIU32 index)
{
	// Without a table no index is valid, whatever count the object reports.
	const tRegFieldStruct *table = GetRegFieldStruct();
	if (!table)
		return nullptr;
	// The count is tested as a signed number before the cast. Otherwise the -1 of the base method
	// would become a huge limit and let any index through.
	const int count = GetRegFieldCount();
	return (count > 0 && index < tCIU32(count)) ? table + index : nullptr;
}

tCIRC cZTVFG::FieldNdxValidForVFG(tCIU32 index)
{
	return FieldRow(index) ? kCIEnoErr : kCIErangeErr;
}

// The sign is tested before the cast to unsigned, and the table is read after the index has been
// found valid for this board.
int cZTVFG::FieldWidth(int index)
{
	if (index < 0 || FieldNdxValidForVFG(tCIU32(index)) != kCIEnoErr) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::FieldWidth(ERR:): %d not valid index for '%s'", index, Name());
		return -1;
	}
	return int(GetRegFieldStruct()[index].width);
}

const char *cZTVFG::FieldNameFromNdx(int index)
{
	if (index < 0 || FieldNdxValidForVFG(tCIU32(index)) != kCIEnoErr)
		return nullptr;
	const char *name = GetRegFieldStruct()[index].name;
	return name ? gFieldNames.keep(name) : nullptr;
}

// Reads the whole register and cuts the field out. With low bit 4 and width 8, a register of
// 0x1234 is shifted to 0x123 and masked to 0x23. When the read fails, the caller's value is left
// untouched.
tCIRC cZTVFG::FieldPeek(tCIU32 index, tCIU32 *value)
{
	if (!value)
		return kCIEnullArg;
	const tRegFieldStruct *found = FieldRow(index);
	mLastStatus = found ? kCIEnoErr : kCIErangeErr;
	if (!found)
		return mLastStatus;
	const tRegFieldStruct &row = *found;
	tCIU32 whole = 0;
	tCIRC rc = RegPeek(row.reg, &whole);
	if (rc != 0)
		return rc;
	// A shift by 32 or more is undefined for a 32-bit word, hence the test. The width is tested
	// below for the same reason.
	tCIU32 field = row.lowBit < 32 ? whole >> row.lowBit : 0;
	if (row.width < 32)
		field &= (1u << row.width) - 1;
	*value = field;
	if (DebugBit(kZTdebugFields))
		Report(kZTlogDebug, kTitleFields, "cZTVFG::FieldPeek(DF): %d/'%s' is CON%03d: %d/%d w/sh (0x%08X 0x%08X) for %d",
			int(index), row.name, int(row.reg), int(row.width), int(row.lowBit), whole, field, mIndex);
	return kCIEnoErr;
}

// The inverse of FieldPeek(): 0x23 for a field of width 8 at bit 4 goes out as 0x230 with mask
// 0xFF0. The value is not trimmed to the width, so the mask alone tells which bits belong to the
// field.
tCIRC cZTVFG::FieldPoke(tCIU32 index, tCIU32 value)
{
	const tRegFieldStruct *found = FieldRow(index);
	mLastStatus = found ? kCIEnoErr : kCIErangeErr;
	if (!found)
		return mLastStatus;
	const tRegFieldStruct &row = *found;
	const uint32_t mask = fieldMask(row);
	const uint32_t shifted = row.lowBit < 32 ? value << row.lowBit : 0;
	// Both ends are the write itself: the common one keeps no frame of its own.
	if (DebugBit(kZTdebugFields)) [[unlikely]]
		return TracedFieldPoke(index, row, value, shifted, mask);
	return RegPoke(row.reg, shifted, mask);
}

// Takes the shifted value and mask already worked out by FieldPoke(), so tracing does not change
// what is written.
tCIRC cZTVFG::TracedFieldPoke(tCIU32 index, const tRegFieldStruct &row, tCIU32 value, uint32_t shifted,
	uint32_t mask)
{
	Report(kZTlogDebug, kTitleFields,
		"cZTVFG::FieldPoke(DF): %d/'%s' is CON%03d: %d/%d w/sh (0x%08X 0x%08X/0x%08X) for %d", int(index), row.name,
		int(row.reg), int(row.width), int(row.lowBit), value, shifted, mask, mIndex);
	return RegPoke(row.reg, shifted, mask);
}

namespace {

// The fields that guard a CTAB transfer and the messages of one direction.
struct tCTABtexts {
	// Each text is used as a format with one string argument, the error's name, so it must keep
	// exactly one %s.
	const char *peekHold, *peekDisable, *pokeHold, *pokeDisable, *transfer, *restoreHold, *restoreDisable;
};

constexpr tCTABtexts kReadTexts = {
	"cZTVFG::ReadCTABcompressed(ERR:): FIELDPEEKSTR(CTABHOLD) gave '%s'",
	"cZTVFG::ReadCTABcompressed(ERR:): FIELDPEEKSTR(CL_DISABLE) gave '%s'",
	"cZTVFG::ReadCTABcompressed(ERR:): FieldPoke(CTABHOLD) gave '%s'",
	"cZTVFG::ReadCTABcompressed(ERR:): FieldPoke(CL_DISABLE) gave '%s'",
	"cZTVFG::ReadCTABcompressed(ERR:): ZTioctl() gave '%s'",
	"cZTVFG::ReadCTABcompressed(ERR:): restore CTABHOLD gave '%s'",
	"cZTVFG::ReadCTABcompressed(ERR:): restore CL_DISABLE gave '%s'",
};
constexpr tCTABtexts kWriteTexts = {
	"cZTVFG::WriteCTABcompressed(ERR:): FIELDPEEKSTR(CTABHOLD) gave '%s'",
	"cZTVFG::WriteCTABcompressed(ERR:): FIELDPEEKSTR(CL_DISABLE) gave '%s'",
	"cZTVFG::WriteCTABcompressed(ERR:): FieldPoke(CTABHOLD) gave '%s'",
	"cZTVFG::WriteCTABcompressed(ERR:): FieldPoke(CL_DISABLE) gave '%s'",
	"cZTVFG::WriteCTABcompressed(ERR:): ZTioctl() gave '%s'",
	"cZTVFG::WriteCTABcompressed(ERR:): restore CTABHOLD gave '%s'",
	"cZTVFG::WriteCTABcompressed(ERR:): restore CL_DISABLE gave '%s'",
};

} // namespace

// Saves CTABHOLD and CL_DISABLE, sets both to 1, runs the transfer and puts them back. Reading and
// writing share this path so that the guard order and the restoring cannot drift apart.
tCIRC cZTVFG::TransferCTAB(bool write, tCIU32 which, tCIU32 *entries)
{
	const tCTABtexts &texts = write ? kWriteTexts : kReadTexts;
	if (!entries)
		return kCIEnullArg;
	tCIRC rc = SetGSD(1);
	if (rc != 0)
		return rc;
	auto fail = [&](const char *format, tCIRC code) {
		Report(kZTlogError, kZTtitleError, format, ErrStr(code));
		return code;
	};
	// On a board without this field the index is -1, and the FieldPeek() below refuses it. The
	// call thus ends before anything has been written.
	const int hold = FieldNdxFromStr("CTABHOLD");
	tCIU32 savedHold = 0, savedDisable = 0;
	if ((rc = FieldPeek(tCIU32(hold), &savedHold)) != 0)
		return fail(texts.peekHold, rc);
	// The second guard is also read before the first write, so a failure up to here leaves nothing
	// to restore.
	const int disable = FieldNdxFromStr("CL_DISABLE");
	if ((rc = FieldPeek(tCIU32(disable), &savedDisable)) != 0)
		return fail(texts.peekDisable, rc);
	if ((rc = FieldPoke(tCIU32(hold), 1)) != 0)
		return fail(texts.pokeHold, rc);

	// From here on CTABHOLD is set, so errors are kept in result instead of returning early, which
	// would skip the restoring.
	tCIRC result = FieldPoke(tCIU32(disable), 1);
	if (result != 0) {
		fail(texts.pokeDisable, result);
	} else {
		// Any value of which other than 0 selects 256. The buffer address travels as a 64-bit
		// integer, so the request has the same form whatever the pointer size of the caller.
		tZTreqCTAB request = {16, which == 0 ? 0u : 256u, uint64_t(reinterpret_cast<uintptr_t>(entries))};
		result = ZTioctl(int(write ? ZT_CTAB_WRITE : ZT_CTAB_READ), &request);
		if (result != 0)
			fail(texts.transfer, result);
	}
	// Both guards go back however the transfer went; the first failure is the result.
	if ((rc = FieldPoke(tCIU32(hold), savedHold)) != 0) {
		fail(texts.restoreHold, rc);
		if (result == 0)
			result = rc;
	}
	if ((rc = FieldPoke(tCIU32(disable), savedDisable)) != 0) {
		fail(texts.restoreDisable, rc);
		if (result == 0)
			result = rc;
	}
	return result;
}

tCIRC cZTVFG::ReadCTABcompressed(tCIU32 which, tCIU32 *entries)
{
	return TransferCTAB(false, which, entries);
}

tCIRC cZTVFG::WriteCTABcompressed(tCIU32 which, tCIU32 *entries)
{
	return TransferCTAB(true, which, entries);
}

// Reads the table, shifts the upper part of some entries and writes all 16 back. A shift of 0
// returns before any access to the board.
tCIRC cZTVFG::SlowHCTAB(tCIU32 shift)
{
	Report("cZTVFG::SlowHCTAB: entry %d", int(shift));
	if (shift == 0)
		return kCIEnoErr;
	tCIU32 entries[16] = {};
	tCIRC rc = ReadCTABcompressed(0, entries);
	if (rc != 0) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::SlowHCTAB(ERR:): ReadCTABcompressed (H) '%s'", ErrStr(rc));
		return rc;
	}
	// Passes over the entries at the end that have bit 25 set. If all 16 have it, n ends at -1 and
	// the table is written back unchanged.
	int n = 15;
	while (n >= 0 && (entries[n] & 0x2000000u))
		--n;
	for (; n >= 0; --n) {
		const tCIU32 old = entries[n];
		// The low nine bits stay in place and the rest moves up. With shift 1, 0x601 splits into
		// 0x001 and 0x600, which becomes 0xC00, so the new entry is 0xC01. Bits moved past bit 31
		// are lost.
		const tCIU32 upper = shift < 32 ? (old & ~0x1FFu) << shift : 0;
		entries[n] = (old & 0x1FFu) | upper;
		Report("cZTVFG::SlowHCTAB: %d went from 0x%08X to 0x%08X", n, old, entries[n]);
		// The entry with bit 0 set is the last one changed. Those before it in the table keep
		// their values.
		if (old & 1u)
			break;
	}
	rc = WriteCTABcompressed(0, entries);
	if (rc != 0) {
		Report(kZTlogError, kZTtitleError, "cZTVFG::SlowHCTAB(ERR:): WriteCTABcompressed (H) '%s'", ErrStr(rc));
		return rc;
	}
	return kCIEnoErr;
}
