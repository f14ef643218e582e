// CoaXPress signals: the table of the 22 interrupt conditions of a host link, arming and
// disarming them, and the flush of the event signal.
#include "board/cxp/ZTciLibCXP1.h"

namespace
{

constexpr char kSigEnable[] = "virtual tCIRC cZTVFGCXP1::SetSignalEnabled(tPSigHP, tCIU8)";

struct tCXPsignal {
	const char *name;
	tCIU32 id;          // the public signal number a handle carries
	tCIU32 driverIndex; // added to 22 x link for the driver's signal number
	tCIU32 statusBit;   // of the link's status, mask and write-permit registers
	uint16_t poll;      // driver poll bits, filled when the library is loaded
};

constexpr tCIU32 kFirstId = 0x11;
constexpr tCIU32 kSignalsPerLink = 22;
constexpr tCIU32 kEventReceived = 0x16;
constexpr tCIU32 kDownTriggerReceived = 0x1A;

// Rows in status-bit order: id 0x11 + k has bit k.
constexpr const char *kNames[kSignalsPerLink] = {
    "CXPunderCurrent",      "CXPoverCurrent",      "CXPtrigAckRcvd",
    "CXPctlAckVerErr",      "CXPctlAckRcvd",       "CXPeventRcvd",
    "CXPeventFIFOoverflow", "CXPctlRspFIFOovf",    "CXPctlReqFIFOovf",
    "CXPdownTrigRcvd",      "CXPtrigNoMatch",      "CXPioackUnknownType",
    "CXPioackNoMatch",      "CXPhbError",          "CXPhbRcvd",
    "CXPstrmPktDrop",       "CXPstrmNotEnoughDat", "CXPstrmTooMuchDat",
    "CXPstrmBadCRC",        "CXPstrmOverflow",     "CXPstrmCorner",
    "CXPserdesLostAlign",
};

struct tSignalTable {
	tCXPsignal rows[kSignalsPerLink + 1]; // ends with a row whose name is null
};

constexpr tSignalTable makeTable()
{
	tSignalTable t{};
	for (tCIU32 k = 0; k < kSignalsPerLink; ++k)
		t.rows[k] = {kNames[k], kFirstId + k, kFirstId + k, 1u << k, 0};
	return t;
}

tSignalTable cxpSigTable = makeTable();

// The poll bits come from the core's poll map once, before any board object exists.
struct tPollColumn {
	tPollColumn()
	{
		for (tCXPsignal *row = cxpSigTable.rows; row->name; ++row)
			row->poll = uint16_t(cZTVFG::PollConfigure(
			    row->id == kDownTriggerReceived ? kCIPEintDTR : kCIPEintCXP));
	}
};
const tPollColumn sPollColumn;

const tCXPsignal *findSignal(tCIU32 id)
{
	for (const tCXPsignal *row = cxpSigTable.rows; row->name; ++row)
		if (row->id == id)
			return row;
	return nullptr;
}

// Per-link registers of link 0 (link L adds 32 L) and the board-wide interrupt enable.
constexpr tCIU32 kMaskReg = 117, kLinkStride = 32;
constexpr tCIU32 kEnableAllReg = 490, kEnableAllBit = 0x100;

} // namespace

tCIRC cZTVFGCXP1::SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable)
{
	const bool write = WriteAccess();
	if (!handle)
		return kCIEnullArg;
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(kSigEnable, handle->link, &L))
		return rc;
	handle->link = L;
	const tCXPsignal *row = findSignal(handle->signal);
	if (!row)
		return kCIEnotSupported;

	// Every step is made; the first request that fails is the answer.
	tCIRC first = kCIEnoErr;
	auto keep = [&first](tCIRC rc) {
		if (first == kCIEnoErr)
			first = rc;
	};
	const tCIU32 maskReg = kMaskReg + kLinkStride * L;
	if (write)
		keep(RegPoke(maskReg, enable ? row->statusBit : 0, row->statusBit));
	if (!enable) {
		tCIU32 armed = 0;
		tCIRC rc = RegPeek(maskReg, &armed);
		// ENINT_CXP serves all four links: it goes only with the last armed signal of all.
		for (tCIU32 other = 0; write && rc == kCIEnoErr && armed == 0 && other < kHostLinks;
		     ++other)
			if (other != L)
				rc = RegPeek(kMaskReg + kLinkStride * other, &armed);
		if (write) {
			keep(rc);
			if (rc == kCIEnoErr && armed == 0)
				keep(FieldPoke(tCIU32(fieldIndex[kCXP1fENINT_CXP]), 0));
		}
	} else if (write) {
		keep(FieldPoke(tCIU32(fieldIndex[kCXP1fENINT_CXP]), 1));
		keep(RegPoke(kEnableAllReg, kEnableAllBit, kEnableAllBit));
	}
	handle->driverSignal = uint8_t(kSignalsPerLink * L + row->driverIndex);
	handle->pollBits = row->poll;
	if (!write)
		Report("cZTVFGCXP1::SetSignalEnabled(WARN:): no write permission. int masks "
		       "unmodified.");
	CXPlog("cZTVFGCXP1::SetSignalEnabled: set %d on %s/%d %d/%d", enable ? 1 : 0, row->name,
	       int(L), int(handle->driverSignal), int(handle->pollBits));
	return first;
}

tCIRC cZTVFGCXP1::DoSignalQueueOp(tPrivateSignalHandle *handle, tCIU32 operation)
{
	constexpr tCIU32 kFlush = 3;
	if (operation != kFlush)
		return kCIEnoErr;
	if (handle && handle->signal != kEventReceived)
		return kCIEnoErr;
	// The handle holds the host link it was armed on, and a flush of all means the board's
	// host links as numbered: neither is mapped to the master link again. A link the board
	// lacks has no event FIFO to clear.
	const tCXPboardLinks *board = BoardLinks(StaticStatus().pciDeviceId);
	const tCIU32 links = board ? board->hostLinks : tCIU32(kHostLinks);
	const int previous = CXPsetNakedIO(1);
	tCIRC rc = kCIEnoErr;
	if (handle)
		rc = CXPclearEventFIFO(handle->link);
	else
		for (tCIU32 link = 0; link < links && rc == kCIEnoErr; ++link)
			rc = CXPclearEventFIFO(link);
	CXPsetNakedIO(previous);
	return rc;
}
