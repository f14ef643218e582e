// CoaXPress events, heartbeat and host time: the event FIFO, its packets and their messages, and
// what the board latches of heartbeats and of its clock.
#include "board/cxp/ZTciLibCXP1.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr char kSigClear[] = "tCIRC cZTVFGCXP1::CXPclearEventFIFO(tCIU32)";
constexpr char kSigRead[] =
    "virtual tCIRC cZTVFGCXP1::CXPreadEventPacket(tCIU32, tCIU32, tCICXPEP)";
constexpr char kSigHeartbeat[] =
    "virtual tCIRC cZTVFGCXP1::CXPgetLastHeartbeat(tCIU32, tCIU32, tCiCXPheartbeat*)";
constexpr char kSigHostTime[] = "virtual tCIRC cZTVFGCXP1::CXPgetHostTime(tCIU32, tCIU64*)";

// Connection-ID, tag and count words come before the data words; a packet ends with its CRC.
constexpr tCIU32 kHeaderWords = 7;
constexpr tCIU32 kFewestPacketWords = kHeaderWords + 4;
// A message's first word, the two timestamp words, then its data.
constexpr tCIU32 kMessageHeaderWords = 3;

constexpr tCIU32 lowByte(tCIU32 word)
{
	return word & 0xFFu;
}

} // namespace

tCIRC cZTVFGCXP1::CheckLinkRecord(const char *signature, tCIU32 link, tCIU32 *hostLink,
                                  const void *record, tCIU32 size, size_t needed,
                                  const char *shortText)
{
	if (tCIRC rc = UseWritableLink(signature, link, hostLink))
		return rc;
	if (!record)
		return kCIEnullArg;
	if (size < needed) {
		CXPerror(shortText, int(size), needed);
		return kCIErangeErr;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGCXP1::CXPclearEventFIFO(tCIU32 link)
{
	tCIU32 L = 0;
	if (tCIRC rc = UseWritableLink(kSigClear, link, &L))
		return rc;
	const tLinkFieldRef clearFifo = LinkField(L, kCXPlfEventClrFifo);
	const tLinkFieldRef clearCount = LinkField(L, kCXPlfEventClrRcvCnt);
	const tLinkFieldRef permit = LinkField(L, kCXPlfEventRcvdWP);
	const tLinkFieldRef received = LinkField(L, kCXPlfEventRcvd);
	// The status bit changes only while its write permit is set.
	const struct {
		const tLinkFieldRef &field;
		tCIU32 value;
	} steps[] = {{clearFifo, 1}, {clearCount, 1}, {permit, 1}, {received, 0}, {permit, 0}};
	for (const auto &step : steps)
		if (tCIRC rc = LinkFieldPoke(kSigClear, step.field, step.value))
			return rc;
	CXPlog("cZTVFGCXP1::CXPclearEventFIFO: event fifo clear on %d", int(L));
	return kCIEnoErr;
}

tCIRC cZTVFGCXP1::CXPreadEventPacket(tCIU32 link, tCIU32 size, tCiCXPeventPacket *packet)
{
	tCIU32 L = 0;
	if (tCIRC rc =
	        CheckLinkRecord(kSigRead, link, &L, packet, size, sizeof *packet,
	                        "cZTVFGCXP1::CXPreadEventPacket(ERR:): passed %d store, need %zu"))
		return rc;
	CXPverbose("cZTVFGCXP1::CXPreadEventPacket(VERB): reading %d event packet", int(L));
	const tLinkFieldRef wordCount = LinkField(L, kCXPlfEventWordCnt);
	const tLinkFieldRef data = LinkField(L, kCXPlfEventData);
	const tLinkFieldRef clearFifo = LinkField(L, kCXPlfEventClrFifo);

	tCIU32 words = 0;
	if (tCIRC rc = LinkFieldPeek(kSigRead, wordCount, &words))
		return rc;
	if (words < kFewestPacketWords) {
		CXPerror("cZTVFGCXP1::CXPreadEventPacket(ERR:): fifo depth %d less than %d",
		         int(words), int(kFewestPacketWords));
		return kCIEfailureErr;
	}

	// Header words carry one byte four times; the library goes by the low byte.
	tCIU32 header[kHeaderWords];
	bool malformed[kHeaderWords];
	for (tCIU32 k = 0; k < kHeaderWords; ++k) {
		if (tCIRC rc = LinkFieldPeek(kSigRead, data, &header[k]))
			return rc;
		malformed[k] = CheckRedundant(header[k]) != 0;
	}
	if (malformed[0] || malformed[1] || malformed[2] || malformed[3])
		CXPwarn("cZTVFGCXP1::CXPreadEventPacket(WARN:): event master host connection ID "
		        "malformed");
	packet->connectionID = lowByte(header[0]) << 24 | lowByte(header[1]) << 16 |
	                       lowByte(header[2]) << 8 | lowByte(header[3]);
	if (malformed[4])
		CXPwarn("cZTVFGCXP1::CXPreadEventPacket(WARN:): event packet tag malformed");
	packet->tag = lowByte(header[4]);
	if (malformed[5] || malformed[6])
		CXPwarn("cZTVFGCXP1::CXPreadEventPacket(WARN:): event number of data words "
		        "malformed");
	const tCIU32 announced = lowByte(header[5]) * 256 + lowByte(header[6]);
	packet->dataCount = announced > kCImaxEventPayload ? kCImaxEventPayload : announced;

	tCIU32 taken = 0;
	if (tCIRC rc = LinkFieldPeek(kSigRead, wordCount, &words))
		return rc;
	while (taken < packet->dataCount && words >= 1) {
		if (tCIRC rc = LinkFieldPeek(kSigRead, data, &packet->data[taken]))
			return rc;
		++taken;
		if (tCIRC rc = LinkFieldPeek(kSigRead, wordCount, &words))
			return rc;
	}
	// Only a packet that ends in its data is malformed; one that lacks only its CRC word reads
	// the empty FIFO's word in its place, a CRC mismatch like any other.
	if (taken < packet->dataCount) {
		if (tCIRC rc = LinkFieldPoke(kSigRead, clearFifo, 1))
			return rc;
		CXPerror("cZTVFGCXP1::CXPreadEventPacket(ERR:): malformed event");
		return kCIEfailureErr;
	}
	tCIU32 crc = 0;
	if (tCIRC rc = LinkFieldPeek(kSigRead, data, &crc))
		return rc;
	packet->rcvCRC = crc;
	packet->calcCRC = CXPCRCwords(0xFFFFFFFFu, packet->data, taken);
	if (packet->rcvCRC != packet->calcCRC)
		CXPwarn("cZTVFGCXP1::CXPreadEventPacket(WARN:): CRC mismatch");

	// Whatever else the FIFO holds goes with the acknowledgement.
	if (tCIRC rc = LinkFieldPoke(kSigRead, clearFifo, 1))
		return rc;
	if (tCIRC rc = LinkFieldPoke(kSigRead, LinkField(L, kCXPlfEventTagToSend), packet->tag))
		return rc;
	return LinkFieldPoke(kSigRead, LinkField(L, kCXPlfEventSendOneAck), 1);
}

tCIRC cZTVFGCXP1::CXPparseEventPacket(tCIU32 index, tCIU32 packetSize, tCiCXPeventPacket *packet,
                                      tCIU32 messageSize, tCiCXPeventMessage *message)
{
	if (packetSize == 0 || !packet || !message)
		return kCIEnullArg;
	if (packetSize < sizeof(tCiCXPeventPacket)) {
		CXPerror("cZTVFGCXP1::CXPparseEventPacket(ERR:): received %d event packet size, "
		         "need %zu",
		         int(packetSize), sizeof(tCiCXPeventPacket));
		return kCIErangeErr;
	}
	if (messageSize < sizeof(tCiCXPeventMessage)) {
		CXPerror("cZTVFGCXP1::CXPparseEventPacket(ERR:): passed %d store, need %zu",
		         int(messageSize), sizeof(tCiCXPeventMessage));
		return kCIErangeErr;
	}
	// The record is the caller's: its count is not trusted beyond the data array.
	const tCIU32 count =
	    packet->dataCount > kCImaxEventPayload ? kCImaxEventPayload : packet->dataCount;
	// A message whose three header words are not all inside the packet, or whose size is 0
	// (it would never end), is no message; neither is any after it.
	auto isMessage = [&](tCIU32 p) {
		return p + kMessageHeaderWords <= count && (packet->data[p] >> 16) != 0;
	};
	tCIU32 p = 0;
	for (tCIU32 k = 0; k < index && isMessage(p); ++k)
		p += ((packet->data[p] >> 16) + 3) / 4;
	if (!isMessage(p)) {
		std::memset(message, 0, messageSize);
		return kCIEnoErr;
	}
	const tCIU32 first = packet->data[p];
	std::memset(message, 0, sizeof *message);
	message->size = first >> 16;
	message->nameSpace = (first >> 14) & 0x3u;
	message->eventID = first & 0xFFFu;
	message->timestamp = tCIU64(packet->data[p + 1]) << 32 | packet->data[p + 2];
	message->data =
	    p + kMessageHeaderWords < count ? &packet->data[p + kMessageHeaderWords] : nullptr;
	CXPverbose("cZTVFGCXP1::CXPparseEventPacket: message %d has %d/%d/%d/%llu, start at 0x%08X",
	           int(index), int(message->size), int(message->nameSpace), int(message->eventID),
	           static_cast<unsigned long long>(message->timestamp), p);
	return kCIEnoErr;
}

tCIRC cZTVFGCXP1::CXPgetLastHeartbeat(tCIU32 link, tCIU32 size, tCiCXPheartbeat *heartbeat)
{
	tCIU32 L = 0;
	if (tCIRC rc =
	        CheckLinkRecord(kSigHeartbeat, link, &L, heartbeat, size, sizeof *heartbeat,
	                        "cZTVFGCXP1::CXPgetLastHeartbeat(ERR:): passed %d store, need %zu"))
		return rc;
	const tLinkFieldRef select = LinkField(L, kCXPlfHbRegSel);
	const tLinkFieldRef latch = LinkField(L, kCXPlfHbCapEn);
	const tLinkFieldRef value = LinkField(L, kCXPlfHbData);
	auto readSelect = [&](tCIU32 which, tCIU32 *word) {
		tCIRC rc = LinkFieldPoke(kSigHeartbeat, select, which);
		return rc ? rc : LinkFieldPeek(kSigHeartbeat, value, word);
	};
	tCIU32 low = 0, high = 0;
	if (tCIRC rc = LinkFieldPoke(kSigHeartbeat, select, 0))
		return rc;
	if (tCIRC rc = LinkFieldPoke(kSigHeartbeat, latch, 1))
		return rc;
	if (tCIRC rc = readSelect(0, &low))
		return rc;
	if (tCIRC rc = readSelect(1, &high))
		return rc;
	heartbeat->capture01 = tCIU64(high) << 32 | low;
	if (tCIRC rc = readSelect(2, &heartbeat->capture2))
		return rc;
	if (tCIRC rc = readSelect(4, &low))
		return rc;
	if (tCIRC rc = readSelect(5, &high))
		return rc;
	heartbeat->capture45 = tCIU64(high) << 32 | low;
	CXPlog("cZTVFGCXP1::CXPgetLastHeartbeat: last is %llu/%llu/%u",
	       static_cast<unsigned long long>(heartbeat->capture01),
	       static_cast<unsigned long long>(heartbeat->capture45), heartbeat->capture2);
	return kCIEnoErr;
}

tCIRC cZTVFGCXP1::CXPgetHostTime(tCIU32 link, tCIU64 *time)
{
	tCIU32 L = 0;
	if (tCIRC rc =
	        CheckLinkRecord(kSigHostTime, link, &L, time, sizeof *time, sizeof *time, ""))
		return rc;
	const tLinkFieldRef select = LinkField(L, kCXPlfHbRegSel);
	const tLinkFieldRef value = LinkField(L, kCXPlfHbData);
	// Both halves come from one capture, so a carry between the reads cannot tear them.
	tCIU32 low = 0, high = 0;
	if (tCIRC rc = LinkFieldPoke(kSigHostTime, select, 6))
		return rc;
	if (tCIRC rc = LinkFieldPoke(kSigHostTime, LinkField(L, kCXPlfHbCapEn), 1))
		return rc;
	if (tCIRC rc = LinkFieldPoke(kSigHostTime, select, 6))
		return rc;
	if (tCIRC rc = LinkFieldPeek(kSigHostTime, value, &low))
		return rc;
	if (tCIRC rc = LinkFieldPoke(kSigHostTime, select, 7))
		return rc;
	if (tCIRC rc = LinkFieldPeek(kSigHostTime, value, &high))
		return rc;
	*time = tCIU64(high) << 32 | low;
	CXPlog("cZTVFGCXP1::CXPgetHostTime: host time is %llu",
	       static_cast<unsigned long long>(*time));
	return kCIEnoErr;
}
