// Camera register and memory access over the control channel, with the bootstrap register map.
#include "board/cxp/ZTciLibCXP1.h"

#include <algorithm>

// Reads and writes camera registers and memory blocks through a link's send and receive FIFOs. A
// transfer takes the channel hold, clears both FIFOs, queues a command, waits for the
// acknowledgement and, for reads, checks the reply's CRC before trusting the data. Single-register
// accesses pass through a retry loop steered by a per-link counter, retryStep and hardAckError.
// Block transfers split the data into chunks and give up at the first error. The bootstrap table
// supplies addresses and sizes by row index, and some rows hold the address of another register,
// which the boot-address calls read first and then follow.
const tCXPbootReg cZTVFGCXP1::CXPBootRegs[kCXPbootRegRows] = {
    {"Standard", 0x0000, 0, 0, 4, 0},
    {"Revision", 0x0004, 0, 0, 4, 0},
    {"XmlManifestSize", 0x0008, 0, 0, 4, 0},
    {"XmlManifestSelector", 0x000C, 0, 2, 4, 0},
    {"XmlVersion", 0x0010, 0, 0, 4, 0},
    {"XmlSchemaVersion", 0x0014, 0, 0, 4, 0},
    {"XmlUrlAddress", 0x0018, 0, 0, 4, 0},
    {"IidcPointer", 0x001C, 0, 0, 4, 0},
    {"DeviceVendorName", 0x2000, 1, 0, 32, 1},
    {"DeviceModelName", 0x2020, 1, 0, 32, 1},
    {"DeviceManufacturerInfo", 0x2040, 1, 0, 48, 1},
    {"DeviceVersion", 0x2070, 1, 0, 32, 1},
    {"DeviceID", 0x20B0, 1, 0, 16, 1},
    {"DeviceUserID", 0x20C0, 1, 2, 16, 1},
    {"WidthAddress", 0x3000, 2, 2, 4, 0},
    {"HeightAddress", 0x3004, 2, 2, 4, 0},
    {"AcquisitionModeAddress", 0x3008, 2, 2, 4, 0},
    {"AcquisitionStartAddress", 0x300C, 2, 2, 4, 0},
    {"AcquisitionStopAddress", 0x3010, 2, 2, 4, 0},
    {"PixelFormatAddress", 0x3014, 2, 2, 4, 0},
    {"DeviceTapGeometryAddress", 0x3018, 2, 2, 4, 0},
    {"Image1StreamAddress", 0x301C, 2, 2, 4, 0},
    {"LinkReset", 0x4000, 2, 2, 4, 0},
    {"DeviceLinkID", 0x4004, 2, 0, 4, 0},
    {"MasterHostLinkID", 0x4008, 2, 2, 4, 0},
    {"ControlPacketDataSize", 0x400C, 2, 0, 4, 0},
    {"StreamPacketDataSize", 0x4010, 2, 2, 4, 0},
    {"LinkConfig", 0x4014, 2, 2, 4, 2},
    {"LinkConfigDefault", 0x4018, 2, 0, 4, 0},
    {"TestMode", 0x401C, 2, 2, 4, 0},
    {"TestErrorCountSelector", 0x4020, 2, 2, 4, 0},
    {"TestErrorCount", 0x4024, 2, 2, 4, 0},
    {"TestPacketCountTx", 0x4028, 2, 2, 8, 0},
    {"TestPacketCountRx", 0x4030, 2, 2, 4, 0},
    {"ElectricalComplianceTest", 0x4038, 2, 2, 4, 0},
    {"CapabilityRegister", 0x403C, 2, 0, 4, 0},
    {"FeatureControlRegister", 0x4040, 2, 2, 4, 0},
    {"VersionsSupported", 0x4044, 2, 0, 4, 0},
    {"VersionUsed", 0x4048, 2, 2, 4, 0},
    {"LinkSharingStatus", 0x404C, 2, 0, 4, 0},
    {"LinkSharingHorizontalStripeCount", 0x4050, 2, 2, 4, 0},
    {"LinkSharingVerticalStripeCount", 0x4054, 2, 2, 4, 0},
    {"LinkSharingHorizontalOverlap", 0x4058, 2, 2, 4, 0},
    {"LinkSharingVerticalOverlap", 0x405C, 2, 2, 4, 0},
    {"LinkSharingDuplicateStripe", 0x4060, 2, 2, 4, 0},
    {"VendorSpace", 0x6000, 2, 2, 0, 1},
};

namespace
{

// Passed as text to the link helpers, so a failing link field access can be tied to the public
// method that made it.
constexpr char kSigWriteReg[] = "virtual tCIRC cZTVFGCXP1::CXPwriteReg(tCIU32, tCIU32, tCIU32)";
constexpr char kSigReadReg[] = "virtual tCIRC cZTVFGCXP1::CXPreadReg(tCIU32, tCIU32, tCIU32*)";
constexpr char kSigWriteData[] =
    "virtual tCIRC cZTVFGCXP1::CXPwriteData(tCIU32, tCIU32, tCIU8*, tCIU32)";
constexpr char kSigReadData[] =
    "virtual tCIRC cZTVFGCXP1::CXPreadData(tCIU32, tCIU32, tCIU8*, tCIU32, tCIU32*)";

// A link at this version puts a tag word in front of each packet and reply, and that word takes
// part in the CRC. kMagic only selects the log text of a read.
constexpr tCIU32 kVersion20 = 0x20000;
constexpr tCIU32 kMagic = 0xC0A79AE5u;
// ORed with the byte count to form the command word: a 64-byte chunk gives 0x01000040. The count
// must stay below 0x01000000 or it would run into the command bits.
constexpr tCIU32 kCmdWrite = 0x01000000u;
// Words built on the stack before they go to the FIFO, and CRC'd as one span.
constexpr tCIU32 kBlockWords = 256;
// A block read gives each chunk this long to arrive.
constexpr double kChunkSeconds = 1.0;

// Bytes in address order to a data word: the lowest address is the most significant byte;
// a short tail leaves the low bytes 0.
tCIU32 packWord(const tCIU8 *bytes, tCIU32 count)
{
	// Three bytes 12 34 56 (hex) with count 3 give 0x12345600: the loop still shifts four times,
	// so a short tail ends up left-aligned.
	tCIU32 word = 0;
	for (tCIU32 k = 0; k < 4; ++k)
		word = (word << 8) | (k < count ? bytes[k] : 0u);
	return word;
}

// The reverse of packWord. The count must be at most 4, since the shift is 24 - 8 * k. With
// 0x12345678 and count 3 it stores 12 34 56 and leaves the fourth byte of the buffer alone, so a
// tail does not run past the caller's data.
void unpackWord(tCIU32 word, tCIU8 *bytes, tCIU32 count)
{
	for (tCIU32 k = 0; k < count; ++k)
		bytes[k] = tCIU8(word >> (24 - 8 * k));
}

} // namespace

// Runs attempt once and, while it fails in a repeatable way, calls again, which re-enters the
// public method and lands back here with a nonzero counter. That nested call takes the short
// branch below, so the loop, the reporting and the final reset belong to the outermost call alone.
// The counter is kept per link and per direction by the callers.
template <typename tAttempt, typename tAgain>
tCIRC cZTVFGCXP1::RetriedAccess(bool write, tCIU32 link, tCIU32 address, int32_t &counter,
                                tAttempt attempt, tAgain again)
{
	// A repeat from the level below it: one attempt, the rule stays with the first level.
	if (counter != 0) {
		--counter;
		retryStep = nullptr;
		return attempt();
	}
	// The first attempt uses up one unit. With a budget of 3 the counter is 2 during it, then 1
	// and 0 during the repeats, so there are three attempts in total if kMaxRetries allows them.
	counter = RetryBudget();
	--counter;
	retryStep = nullptr;
	tCIRC rc = attempt();

	const char *op = write ? "CXPwriteReg" : "CXPreadReg";
	const int32_t budget = IntOption(kZTioCXPretry);
	struct tLevel {
		int32_t counter;
		const char *step;
	} levels[kMaxRetries];
	int depth = 0;
	// A null retryStep means the failure named no repeatable step, such as a hold that could not
	// be taken, and is returned as it is. The depth test bounds the loop independently of the
	// counter and keeps levels within its array.
	while (rc != kCIEnoErr && retryStep && counter > 0 && depth < kMaxRetries) {
		// Each attempt clears hardAckError at its start, so a nonzero value here ends the repeats
		// even when budget is left.
		if (hardAckError) {
			CXPerror("cZTVFGCXP1::%s(ERR:): hardFail @ %d/0x%08X %d of %d (%s)", op,
			         int(link), address, counter, budget, retryStep);
			break;
		}
		CXPlog("cZTVFGCXP1::%s: RECURSE @ %d/%d/0x%08X %d of %d (%s)", op, mIndex,
		       int(link), address, counter, budget, retryStep);
		// Saves the counter and failing step before the repeat overwrites retryStep; the report
		// after the loop needs both, together with the final rc.
		levels[depth++] = {counter, retryStep};
		// During a bring-up, repeats are spaced one second apart; DoDelay counts in microseconds.
		if (bringUpBusy)
			DoDelay(1000000);
		rc = again();
	}
	// Reported innermost first, as each level returns.
	while (depth-- > 0) {
		const tLevel &l = levels[depth];
		if (rc == kCIEnoErr)
			CXPlog("cZTVFGCXP1::%s: SUCCEED %d/%d/0x%08X @ %d of %d (%s)", op, mIndex,
			       int(link), address, l.counter, budget, l.step);
		else
			CXPerror("cZTVFGCXP1::%s(ERR:): FAIL %d/%d/0x%08X at %d/%d (%s)", op,
			         mIndex, int(link), address, l.counter, budget, l.step);
	}
	// At rest between accesses: the next one starts with the full budget.
	counter = 0;
	hardAckError = 0;
	retryStep = nullptr;
	// The nested calls return before this point, so the status recorded is that of the whole
	// access and not of one attempt.
	mLastStatus = rc;
	return rc;
}

// Resolves the caller's link to the index L that selects the retry counter, then hands over two
// callables: one that makes a single attempt, and one that calls this method again for a repeat. A
// link that cannot be resolved for writing returns before any retry state is touched.
tCIRC cZTVFGCXP1::CXPwriteReg(tCIU32 link, tCIU32 address, tCIU32 value)
{
	tCIU32 L = 0;
	if (tCIRC rc = UseWritableLink(kSigWriteReg, link, &L))
		return rc;
	CXPverbose("cZTVFGCXP1::CXPwriteReg(VERB): writing %d to 0x%08X/0x%08X", int(L), address,
	           value);
	return RetriedAccess(
	    true, L, address, writeRetries[L], [&] { return WriteRegAttempt(L, address, value); },
	    [&] { return CXPwriteReg(L, address, value); });
}

// One complete write exchange under the channel hold, which is scoped to this call and so is not
// kept across the pause between repeats. Failures that may be repeated set retryStep before
// returning; a failed hold does not.
tCIRC cZTVFGCXP1::WriteRegAttempt(tCIU32 L, tCIU32 address, tCIU32 value)
{
	hardAckError = 0;
	tChannelHold hold(*this, L);
	if (tCIRC rc = hold.Status())
		return rc;
	// Words left from an earlier exchange would otherwise be read as the answer to this one.
	CXPclearTxRxFIFOs(L);
	if (tCIRC rc = CXPsendCommand(L, 1, address, value, 4)) {
		retryStep = "wr:sendCommand";
		return rc;
	}
	// Only a nonzero value written to LinkReset skips the acknowledgement wait; writing 0 there is
	// handled like any other register.
	if (address == CXPBootRegs[kCXPbrLinkReset].address && value) {
		// The camera resets its link instead of answering.
		CXPcontrolChannelReset(L);
		CXPlog("cZTVFGCXP1::CXPwriteReg: since %d 0x%08X got 0x%08X RESET", int(L), address,
		       value);
	} else {
		if (tCIRC rc = CXPhandleAcknowledgement(L, 0)) {
			retryStep = "wr:handleAck";
			return rc;
		}
		// Empties what is still queued behind the acknowledgement; the dropped-word count is
		// logged and then set to zero, so it does not carry into the next access.
		CXPemptyRcvFIFO(L);
		CXPlog("cZTVFGCXP1::CXPwriteReg: for %d 0x%08X got 0x%08X (%d rd)", int(L), address,
		       value, int(droppedWords[L]));
	}
	droppedWords[L] = 0;
	return kCIEnoErr;
}

// The link is checked before the pointer, so a bad link is reported even when value is null. Both
// checks come before the retry logic, and neither is repeated.
tCIRC cZTVFGCXP1::CXPreadReg(tCIU32 link, tCIU32 address, tCIU32 *value)
{
	tCIU32 L = 0;
	if (tCIRC rc = UseWritableLink(kSigReadReg, link, &L))
		return rc;
	if (!value)
		return kCIEnullArg;
	CXPverbose("cZTVFGCXP1::CXPreadReg(VERB): reading %d from 0x%08X", int(L), address);
	return RetriedAccess(
	    false, L, address, readRetries[L], [&] { return ReadRegAttempt(L, address, value); },
	    [&] { return CXPreadReg(L, address, value); });
}

// One complete read exchange. Behind the acknowledgement the reply holds a size word, one data
// word and a CRC word. The CRC also covers the tag and the acknowledgement code, which are no
// longer in the FIFO, so they are put back in front of the words in reply before it is computed. A
// CRC mismatch leaves *value as it was.
tCIRC cZTVFGCXP1::ReadRegAttempt(tCIU32 L, tCIU32 address, tCIU32 *value)
{
	hardAckError = 0;
	tChannelHold hold(*this, L);
	if (tCIRC rc = hold.Status())
		return rc;
	CXPclearTxRxFIFOs(L);
	if (tCIRC rc = CXPsendCommand(L, 0, address, 0, 4)) {
		retryStep = "rd:sendCommand";
		return rc;
	}
	tCIU32 version = 0;
	if (tCIRC rc = AwaitAcknowledgement(L, 0, &version)) {
		retryStep = "rd:handleAck";
		return rc;
	}
	// A missing or malformed reply: the channel is reset before anything is retried.
	auto malformed = [&](const char *step) {
		// Resetting the channel drops the rest of the bad reply, and naming the step lets
		// RetriedAccess try again. A failed LinkPeek goes through neither, so it is returned
		// without a repeat.
		CXPcontrolChannelReset(L);
		retryStep = step;
		return kCIEfailureErr;
	};
	tCIU32 first = 0;
	if (tCIRC rc = LinkPeek(kSigReadReg, L, kCXPlfRcvFifoCnt, &first))
		return rc;
	if (!first) {
		// The tag affects the log only: links under reset, a failure with no retries configured,
		// or one that may still be repeated.
		const char *tag = linksReset                     ? "noLink"
		                  : IntOption(kZTioCXPretry) < 1 ? "ERR:"
		                                                 : "Err:";
		CXPlog("cZTVFGCXP1::CXPreadReg(%s): got 0 rcv bytes from %d/0x%08X", tag, int(L),
		       address);
		return malformed("rd:rcvCount");
	}
	// Sized for the longest case: tag, acknowledgement code, size and data. Without a tag the CRC
	// spans three words: 0, 4 and the data word.
	tCIU32 reply[4];
	tCIU32 words = 0;
	if (version == kVersion20)
		reply[words++] = lastTagReceived;
	reply[words++] = 0; // the acknowledgement code
	// A reference into reply, so the peek below stores the size directly in the span the CRC is
	// computed over.
	tCIU32 &size = reply[words++];
	if (tCIRC rc = LinkPeek(kSigReadReg, L, kCXPlfRcvData, &size))
		return rc;
	if (size != 4) {
		CXPerror("cZTVFGCXP1::CXPreadReg(ERR:): got %d size, not %d", int(size), 4);
		return malformed("rd:rcvData");
	}
	// The data word and the CRC word must both be there: with one word missing the one left
	// cannot be told apart, and the CRC would be taken for the value.
	tCIU32 waiting = 0;
	if (tCIRC rc = LinkPeek(kSigReadReg, L, kCXPlfRcvFifoCnt, &waiting))
		return rc;
	if (waiting < 2) {
		CXPerror("cZTVFGCXP1::CXPreadReg(ERR:): got %d rcv bytes from %d/0x%08X (expecting "
		         "data)",
		         int(waiting), int(L), address);
		return malformed("rd:rcvCountZ");
	}
	tCIU32 &data = reply[words++];
	if (tCIRC rc = LinkPeek(kSigReadReg, L, kCXPlfRcvData, &data))
		return rc;
	tCIU32 received = 0;
	if (tCIRC rc = LinkPeek(kSigReadReg, L, kCXPlfRcvData, &received)) {
		*value = data;
		return rc;
	}
	// Words lost or shifted on the way (a queue cleared under the reply, say) read as another
	// value: only a reply its CRC vouches for is the camera's.
	const tCIU32 computed = CXPCRCwords(0xFFFFFFFFu, reply, words);
	if (received != computed) {
		CXPerror("cZTVFGCXP1::CXPreadReg(ERR:): read %d from 0x%08X gave 0x%08X, CRC 0x%08X "
		         "not 0x%08X",
		         int(L), address, data, received, computed);
		return malformed("rd:rcvCRC");
	}
	*value = data;

	CXPemptyRcvFIFO(L);
	const int drained = int(droppedWords[L]);
	droppedWords[L] = 0;
	// Reading the Standard register differs in its log text only. A value other than the magic one
	// still returns kCIEnoErr, so a caller that cares must compare it itself.
	if (address != CXPBootRegs[kCXPbrStandard].address)
		CXPlog("cZTVFGCXP1::CXPreadReg: read %d from 0x%08X gave 0x%08X (rd %d) "
		       "%d/0x%08X/0x%08X",
		       int(L), address, data, drained, int(first), received, computed);
	else if (data == kMagic)
		CXPlog("cZTVFGCXP1::CXPreadReg: read %d from 0x%08X gave 0x%08X (magic) (rd %d) "
		       "0x%08X/0x%08X on %d",
		       int(L), address, data, drained, first, computed, mIndex);
	else
		CXPlog(
		    "cZTVFGCXP1::CXPreadReg: read %d from 0x%08X gave 0x%08X (NOT MAGIC) (rd %d) "
		    "0x%08X/0x%08X",
		    int(L), address, data, drained, first, computed);
	return kCIEnoErr;
}

// Common gate of the block transfers: the link must be aligned, its version is returned, and
// CXPgetSizes runs last. The chunk loops take their step from writePayloadMax and readPayloadMax,
// which AfterCONinit sets to 0; a step of 0 would keep those loops from advancing.
tCIRC cZTVFGCXP1::BlockLinkReady(const char *signature, const char *op, tCIU32 L, tCIU32 *version)
{
	tCIU32 aligned = 0;
	if (tCIRC rc = LinkPeek(signature, L, kCXPlfSerdesAligned, &aligned))
		return rc;
	if (!aligned) {
		CXPerror("cZTVFGCXP1::%s(ERR:): link %d not aligned", op, int(L));
		return kCIEfailureErr;
	}
	if (tCIRC rc = LinkPeek(signature, L, kCXPlfCxpVer, version))
		return rc;
	return CXPgetSizes(L);
}

// Sends the data as a series of packets, each laid out as optional tag, command with byte count,
// address, data words and CRC. The next packet is queued only after the previous one is
// acknowledged. There is no retry, so after an error the earlier chunks have already been sent.
tCIRC cZTVFGCXP1::CXPwriteData(tCIU32 link, tCIU32 address, tCIU8 *data, tCIU32 size)
{
	const char *sig = kSigWriteData;
	if (!LinkArgumentOK(sig, link))
		return kCIErangeErr;
	if (!WriteAccess())
		return kCIEnoWrPermission;
	// A size of 0 succeeds before data is looked at, so a null pointer is fine then.
	if (size == 0)
		return kCIEnoErr;
	if (!data)
		return kCIEnullArg;
	tCIU32 L = 0;
	if (tCIRC rc = UseLink(sig, link, &L))
		return rc;
	tCIU32 version = 0;
	if (tCIRC rc = BlockLinkReady(sig, "CXPwriteData", L, &version))
		return rc;
	const bool v20 = version == kVersion20;
	CXPlog("cCZTVFGCXP1::CXPwriteData: writing %d, %d bytes to 0x%08X", int(L), int(size),
	       address);
	tChannelHold hold(*this, L);
	if (tCIRC rc = hold.Status())
		return rc;
	CXPclearTxRxFIFOs(L);

	tCIU32 block[kBlockWords];
	for (tCIU32 offset = 0; offset < size;) {
		// With 100 bytes and a limit of 64, the first packet carries 64 bytes at offset 0 and the
		// second carries 36 at offset 64.
		const tCIU32 chunk = std::min(size - offset, writePayloadMax[L]);
		tCIU32 crc = 0xFFFFFFFFu;
		tCIU32 n = 0;
		// Each block of words joins the CRC before it goes out; the CRC word ends the
		// packet.
		auto flush = [&]() -> tCIRC {
			// The CRC must take in the words before n returns to 0. The closing flush may find n
			// already 0 when the last data word filled the block.
			crc = CXPCRCwords(crc, block, n);
			for (tCIU32 k = 0; k < n; ++k)
				if (tCIRC rc = LinkPoke(sig, L, kCXPlfSendData, block[k]))
					return rc;
			n = 0;
			return kCIEnoErr;
		};
		if (v20) {
			// The multiplication copies the tag into all four bytes: 5 becomes 0x05050505. Keeping
			// nextTag within 0xFF stops the copies from carrying into each other, and after 255 it
			// starts again at 0.
			block[n++] = lastTagSent = nextTag * 0x01010101u;
			nextTag = (nextTag + 1) & 0xFFu;
		}
		block[n++] = kCmdWrite | chunk;
		block[n++] = address + offset;
		for (tCIU32 at = 0; at < chunk; at += 4) {
			block[n++] = packWord(data + offset + at, std::min(4u, chunk - at));
			// Header words share the block with data, so the first flush comes after 253 data
			// words (1012 bytes) with a tag, or 254 (1016 bytes) without one.
			if (n == kBlockWords)
				if (tCIRC rc = flush())
					return rc;
		}
		if (tCIRC rc = flush())
			return rc;
		if (tCIRC rc = LinkPoke(sig, L, kCXPlfSendData, crc))
			return rc;

		// The 3 stands for the command, address and CRC words. A 6-byte chunk with a tag gives 3 +
		// 1 + 2 = 6. The FIFO must hold exactly this many before the send is triggered, so a
		// packet with lost or stray words does not go out.
		const tCIU32 expected = 3 + (v20 ? 1 : 0) + (chunk + 3) / 4;
		tCIU32 inFifo = 0;
		if (tCIRC rc = LinkPeek(sig, L, kCXPlfSendFifoCnt, &inFifo))
			return rc;
		if (inFifo != expected) {
			CXPerror("cZTVFGCXP1::CXPwriteData(ERR:): %d sz2 is not %d", int(inFifo),
			         int(expected));
			return kCIEfailureErr;
		}
		if (tCIRC rc = LinkPoke(sig, L, kCXPlfSendGo, 1))
			return rc;
		if (tCIRC rc = CXPhandleAcknowledgement(L, v20 ? 2 : 1))
			return rc;
		offset += chunk;
		// Yield comes only between packets, once the last one is acknowledged and nothing of it is
		// still under way.
		if (offset < size)
			if (tCIRC rc = hold.Yield())
				return rc;
	}
	return kCIEnoErr;
}

// Fetches the data chunk by chunk and adds a chunk to *count only after its CRC matched, so on
// failure *count tells how many bytes were accepted. A null data or count is refused even for size
// 0, unlike in CXPwriteData.
tCIRC cZTVFGCXP1::CXPreadData(tCIU32 link, tCIU32 address, tCIU8 *data, tCIU32 size, tCIU32 *count)
{
	const char *sig = kSigReadData;
	if (!LinkArgumentOK(sig, link))
		return kCIErangeErr;
	if (!data || !count)
		return kCIEnullArg;
	*count = 0;
	if (size == 0)
		return kCIEnoErr;
	tCIU32 L = 0;
	if (tCIRC rc = UseWritableLink(sig, link, &L))
		return rc;
	tCIU32 version = 0;
	if (tCIRC rc = BlockLinkReady(sig, "CXPreadData", L, &version))
		return rc;
	CXPlog("cZTVFGCXP1::CXPreadData: reading %d, %d from 0x%08X on %d", int(L), int(size),
	       address, mIndex);
	tChannelHold hold(*this, L);
	if (tCIRC rc = hold.Status())
		return rc;
	CXPclearTxRxFIFOs(L);

	tCIU32 block[kBlockWords];
	// The loop step repeats the formula of chunk below; the two must stay equal or bytes would be
	// skipped or read twice.
	for (tCIU32 offset = 0; offset < size;
	     offset += std::min(size - offset, readPayloadMax[L])) {
		const tCIU32 chunk = std::min(size - offset, readPayloadMax[L]);
		if (tCIRC rc = CXPsendCommand(L, 0, address + offset, 0, chunk))
			return rc;
		tCIU32 ackVersion = version;
		if (tCIRC rc = AwaitAcknowledgement(L, 0, &ackVersion)) {
			CXPerror("cZTVFGCXP1::CXPreadData(ERR:): hndl ack gave '%s' on %d",
			         ErrStr(rc), mIndex);
			return rc;
		}
		// The CRC takes the words in reply order: tag if there is one, the acknowledgement code 0,
		// the size word, then the data.
		tCIU32 crc = 0xFFFFFFFFu;
		if (ackVersion == kVersion20)
			crc = CXPCRCstep(crc, lastTagReceived);
		crc = CXPCRCstep(crc, 0);

		// The reply comes whole: the size word first, then the words it announces.
		const double start = GetTOD();
		int polls = 0;
		DoDelay(100);
		// Both waits of a chunk measure from the same start, so together they share one second.
		// The FIFO count is looked at before the clock, so words that have arrived are accepted
		// even when the time is up.
		auto awaitWords = [&](tCIU32 wanted) -> tCIRC {
			for (;;) {
				tCIU32 waiting = 0;
				if (tCIRC rc = LinkPeek(sig, L, kCXPlfRcvFifoCnt, &waiting))
					return rc;
				if (waiting >= wanted)
					return kCIEnoErr;
				++polls;
				const double now = GetTOD();
				if (now - start >= kChunkSeconds) {
					CXPerror("cZTVFGCXP1::CXPreadData(ERR:): we timed out "
					         "after %.3lf "
					         "(%d) on %d",
					         now - start, polls, mIndex);
					CXPcontrolChannelReset(L);
					return kCIEtimeoutErr;
				}
				DoDelay(500);
			}
		};
		if (tCIRC rc = awaitWords(1))
			return rc;
		tCIU32 reported = 0;
		if (tCIRC rc = LinkPeek(sig, L, kCXPlfRcvData, &reported))
			return rc;
		crc = CXPCRCstep(crc, reported);
		if (CheckRcvDataSize(address, chunk, reported)) {
			CXPerror("cZTVFGCXP1::CXPreadData(ERR:): for %d at %d asked for %d, got %d "
			         "on %d",
			         int(L), int(offset), int(chunk), int(reported), mIndex);
			return kCIErangeErr;
		}
		const tCIU32 n = std::min(chunk, reported);
		// Sizes round up to whole words. Asking for 16 bytes at 0x2040 and getting 48 gives n =
		// 16, dataWords = 4 and extraWords = 12 - 4 = 8, so the wait below is for 13 words
		// including the CRC.
		const tCIU32 dataWords = (n + 3) / 4;
		// Words of an accepted longer reply beyond what was asked: read past, into the CRC,
		// so they are waited for too.
		const tCIU32 extraWords = (reported + 3) / 4 - dataWords;
		if (tCIRC rc = awaitWords(dataWords + extraWords + 1))
			return rc;
		tCIU8 *to = data + offset;
		for (tCIU32 done = 0; done < dataWords;) {
			const tCIU32 take = std::min(kBlockWords, dataWords - done);
			for (tCIU32 k = 0; k < take; ++k)
				if (tCIRC rc = LinkPeek(sig, L, kCXPlfRcvData, &block[k]))
					return rc;
			// Runs on the raw words, padding included, before they are cut down to bytes.
			crc = CXPCRCwords(crc, block, take);
			for (tCIU32 k = 0; k < take; ++k) {
				const tCIU32 at = 4 * (done + k);
				// The limit n - at protects the caller's buffer: with n = 6 the second word starts
				// at 4 and gives up only 2 bytes.
				unpackWord(block[k], to + at, std::min(4u, n - at));
			}
			done += take;
		}
		for (tCIU32 k = 0; k < extraWords; ++k) {
			// The first block entry serves as scratch here, since its data has already been
			// unpacked.
			if (tCIRC rc = LinkPeek(sig, L, kCXPlfRcvData, &block[0]))
				return rc;
			crc = CXPCRCstep(crc, block[0]);
		}
		tCIU32 received = 0;
		if (tCIRC rc = LinkPeek(sig, L, kCXPlfRcvData, &received))
			return rc;
		if (received != crc) {
			// The bytes stored may not be the camera's: the read fails, the count keeps
			// only the chunks before.
			CXPerror(
			    "cZTVFGCXP1::CXPreadData(ERR:): for %d at %d CRC was 0x%08X,not 0x%08X",
			    int(L), int(offset), crc, received);
			CXPcontrolChannelReset(L);
			return kCIEbadCRC;
		}
		*count += n;
		if (offset + chunk < size)
			if (tCIRC rc = hold.Yield())
				return rc;
	}
	CXPemptyRcvFIFO(L);
	return kCIEnoErr;
}

// Accepts a reply no longer than asked. A longer one passes only if the address is exactly that of
// a table row whose size covers it: asking for 16 bytes at 0x2000 allows up to 32, while 33 is a
// range error.
tCIRC cZTVFGCXP1::CheckRcvDataSize(tCIU32 address, tCIU32 asked, tCIU32 reported)
{
	if (reported <= asked)
		return kCIEnoErr;
	for (const tCXPbootReg &row : CXPBootRegs)
		if (row.address == address && row.size >= reported)
			return kCIEnoErr;
	return kCIErangeErr;
}

// Returns the content of a bootstrap register that itself holds a register address. The range test
// relies on row indices following the table order from WidthAddress to DeviceTapGeometryAddress;
// Image1StreamAddress, the next row, is refused.
tCIRC cZTVFGCXP1::CXPgetBootAddr(tCIU32 link, tCIU32 row, tCIU32 *address)
{
	if (!address) {
		CXPerror("cZTVFGCXP1::CXPgetBootAddr(ERR:): null argument");
		return kCIEnullArg;
	}
	if (row < kCXPbrWidthAddress || row > kCXPbrDeviceTapGeometryAddress) {
		CXPerror("cZTVFGCXP1::CXPgetBootAddr(ERR:): unsupported boot reg %u", row);
		return kCIEinvalidArg;
	}
	tCIRC rc = CXPreadReg(link, CXPBootRegs[row].address, address);
	if (rc)
		CXPerror("cZTVFGCXP1::CXPgetBootAddr(ERR:): cannot read %s", CXPBootRegs[row].name);
	return rc;
}

namespace
{
// Error logs reach this with rows CXPgetBootAddr has refused, so an index past the table must give
// a text and not an out-of-bounds read.
const char *rowName(tCIU32 row)
{
	return row < kCXPbootRegRows ? cZTVFGCXP1::CXPBootRegs[row].name : "BAD";
}
} // namespace

// Wraps CXPgetBootAddr so that a failure is also logged under the name of the calling operation.
tCIRC cZTVFGCXP1::BootPointer(const char *op, tCIU32 link, tCIU32 row, tCIU32 *pointer)
{
	tCIRC rc = CXPgetBootAddr(link, row, pointer);
	if (rc)
		CXPerror("cZTVFGCXP1::%s(ERR:): cannot read (%u/%s)", op, row, rowName(row));
	return rc;
}

// Two register reads in a row, each with its own retry budget: the first fetches the pointer from
// the row's register, the second reads the address it names. For WidthAddress, 0x3000 is read
// first; if it holds 0x8100, the value comes from 0x8100.
tCIRC cZTVFGCXP1::CXPreadBootAddr(tCIU32 link, tCIU32 row, tCIU32 *value)
{
	if (!value) {
		CXPerror("cZTVFGCXP1::CXPreadBootAddr(ERR:): null argument");
		return kCIEnullArg;
	}
	tCIU32 pointer = 0;
	if (tCIRC rc = BootPointer("CXPreadBootAddr", link, row, &pointer))
		return rc;
	tCIRC rc = CXPreadReg(link, pointer, value);
	if (rc)
		CXPerror("cZTVFGCXP1::CXPreadBootAddr(ERR:): cannot dereference %s (0x%08X/0x%08X)",
		         rowName(row), pointer, *value);
	return rc;
}

// Writes to the address the row points at; the pointer register itself is only read. If that read
// fails, nothing is written.
tCIRC cZTVFGCXP1::CXPwriteBootAddr(tCIU32 link, tCIU32 row, tCIU32 value)
{
	tCIU32 pointer = 0;
	if (tCIRC rc = BootPointer("CXPwriteBootAddr", link, row, &pointer))
		return rc;
	tCIRC rc = CXPwriteReg(link, pointer, value);
	if (rc)
		CXPerror(
		    "cZTVFGCXP1::CXPwriteBootAddr(ERR:): cannot dereference %s (0x%08X/0x%08X)",
		    rowName(row), pointer, value);
	return rc;
}
