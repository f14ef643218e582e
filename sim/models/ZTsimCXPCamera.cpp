// The simulated CoaXPress camera: its address space, the checks of a command packet and its
// answers, which reach the host link after a latency, on the simulator's clock.
#include "sim/models/ZTsimCXP.h"

#include "sim/ZTsimLocal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ZTsim::cxp
{

namespace
{

// Turns the command packets sent on a host link into the answers of a simulated camera. takePacket
// logs a packet, checks it, carries it out on the camera's byte arrays and queues at most one
// pending entry on the link; nextAnswer later hands out that entry's packets as their due times
// pass. The region table decides what a command may touch, while byteAt finds the storage behind
// an address. Injected faults can alter nearly every step, from the incoming words to the time of
// the answer. installCamera must have filled the camera's slot first; peekCamera and pokeCamera
// reach the same bytes without any packet.
enum tAccess : uint8_t { kRO, kRW, kWO };

// The mapped device addresses: access, and whether the area holds 32-bit registers (whole,
// aligned words only) or bytes.
struct tRegion {
	// The end is exclusive: a region from 0x000C to 0x0010 holds one 32-bit register.
	uint32_t first, end;
	uint8_t access;
	uint8_t registers;
};
// Addresses between rows, such as 0x0020 to 0x2000, are unmapped. Neighbouring rows that meet let
// one command span several registers of different access.
const tRegion kRegions[] = {
    {0x0000, 0x000C, kRO, 1}, // Standard, Revision, XmlManifestSize
    {0x000C, 0x0010, kRW, 1}, // XmlManifestSelector
    {0x0010, 0x0020, kRO, 1}, // XmlVersion, XmlSchemaVersion, XmlUrlAddress, IidcPointer
    {0x2000, 0x20C0, kRO, 0}, // device strings
    {0x20C0, 0x20D0, kRW, 0}, // DeviceUserID
    {0x3000, 0x3020, kRW, 1}, // pointer registers
    {0x4000, 0x4004, kWO, 1}, // LinkReset
    {0x4004, 0x4008, kRO, 1}, // DeviceLinkID
    {0x4008, 0x400C, kRW, 1}, // MasterHostLinkID
    {0x400C, 0x4010, kRO, 1}, // ControlPacketDataSize
    {0x4010, 0x4018, kRW, 1}, // StreamPacketDataSize, LinkConfig
    {0x4018, 0x401C, kRO, 1}, // LinkConfigDefault
    {0x401C, 0x4034, kRW, 1}, // test mode and counters
    {0x4034, 0x4038, kRO, 1}, // reserved
    {0x4038, 0x403C, kRW, 1}, // ElectricalComplianceTest
    {0x403C, 0x4040, kRO, 1}, // CapabilityRegister
    {0x4040, 0x4044, kRW, 1}, // FeatureControlRegister
    {0x4044, 0x4048, kRO, 1}, // VersionsSupported
    {0x4048, 0x404C, kRW, 1}, // VersionUsed
    {0x404C, 0x4050, kRO, 1}, // LinkSharingStatus
    {0x4050, 0x4064, kRW, 1}, // link sharing settings
    {kVendorBase, kVendorBase + kVendorBytes, kRW, 0},
    {kUrlAddress, kUrlAddress + kUrlBytes, kRO, 0},
    {kXmlAddress, kXmlAddress + kXmlMax, kRO, 0}, // as far as the file goes
};

// The storage of one device byte, nullptr when the address is not mapped.
const uint8_t *byteAt(const tCamera &c, uint64_t a)
{
	// The bounds from here on are those of the arrays, not of kRegions, and access is not looked
	// at. A command has its span checked against the regions before it gets here; peekCamera and
	// pokeCamera rely on this lookup alone.
	if (a < sizeof c.header)
		return &c.header[a];
	if (a >= 0x2000 && a < 0x2000 + sizeof c.strings)
		return &c.strings[a - 0x2000];
	if (a >= kPointerBase && a < kPointerBase + sizeof c.pointers)
		return &c.pointers[a - kPointerBase];
	if (a >= 0x4000 && a < 0x4000 + sizeof c.link)
		return &c.link[a - 0x4000];
	if (a >= kVendorBase && a < kVendorBase + kVendorBytes)
		return &c.vendor[a - kVendorBase];
	if (a >= kUrlAddress && a < kUrlAddress + kUrlBytes)
		return &c.url[a - kUrlAddress];
	if (a >= kXmlAddress && a < kXmlAddress + c.xmlBytes) {
		const uint8_t *xml = xmlBytesOf(c);
		return xml ? &xml[a - kXmlAddress] : nullptr;
	}
	return nullptr;
}

uint8_t *byteAt(tCamera &c, uint64_t a)
{
	// Casting const away is sound because the camera came in as non-const.
	return const_cast<uint8_t *>(byteAt(static_cast<const tCamera &>(c), a));
}

// The XML area ends with its file.
uint64_t regionEnd(const tCamera &c, const tRegion &r)
{
	return r.first == kXmlAddress ? kXmlAddress + uint64_t(c.xmlBytes) : r.end;
}

const tRegion *regionOf(const tCamera &c, uint64_t a)
{
	// Without an XML file the last row is empty, since its end equals its start, and so matches
	// nothing.
	for (const tRegion &r : kRegions)
		if (a >= r.first && a < regionEnd(c, r))
			return &r;
	return nullptr;
}

// Registers are stored most significant byte first: bytes 00 01 00 01 read as 0x00010001. The
// address must have storage, as the pointer from byteAt is used unchecked.
uint32_t getReg(const tCamera &c, uint32_t a)
{
	uint32_t v = 0;
	for (uint32_t i = 0; i < 4; i++)
		v = v << 8 | *byteAt(c, a + i);
	return v;
}

// Stores whatever the access of the region, which is how read-only registers get their values.
void setReg(tCamera &c, uint32_t a, uint32_t v)
{
	for (uint32_t i = 0; i < 4; i++)
		*byteAt(c, a + i) = uint8_t(v >> (24 - 8 * i));
}

// Spans are taken in 64 bits, so that no end wraps past address 0.
bool spanMapped(const tCamera &c, uint64_t a, uint64_t size)
{
	// Walks from region to region instead of byte by byte. For 12 bytes at 0x0008, p goes to
	// 0x000C, 0x0010 and 0x0020, which is past the end at 0x0014, so the span is mapped; a gap on
	// the way ends it with false.
	for (uint64_t p = a; p < a + size;) {
		const tRegion *r = regionOf(c, p);
		if (!r)
			return false;
		p = regionEnd(c, *r);
	}
	return true;
}

bool spanTouches(const tCamera &c, uint64_t a, uint64_t size, bool (*test)(const tRegion &))
{
	// One touched region that meets the test is enough, so a write that runs from a writable
	// register into a read-only one is refused whole.
	for (const tRegion &r : kRegions)
		if (a < regionEnd(c, r) && a + size > r.first && test(r))
			return true;
	return false;
}

bool versionKnown(uint32_t version, uint32_t supported)
{
	// Each version needs its own bit in the supported mask, and a version not listed here is
	// refused whatever the mask says.
	return (version == 0x10000 && (supported & 1)) || (version == 0x10001 && (supported & 2)) ||
	       (version == kVersion2 && (supported & 4));
}

tCamera *cameraOn(tArea &a, uint32_t hostLink)
{
	// The link holds the camera's number counted from 1, so 0 means none and the array index is
	// one less.
	uint32_t c = hostLink < kLinks ? a.links[hostLink].camera : 0;
	return c && c <= kCameras && a.cameras[c - 1].inUse ? &a.cameras[c - 1] : nullptr;
}

// A 2.0 tag word carries its tag in all four bytes.
bool tagWord(uint32_t w)
{
	// Tag 0x05 must arrive as 0x05050505; 0x05050504 fails, as its low byte would need 0x04040404.
	return (w & 0xFF) * 0x01010101u == w;
}

// The caller sets tagged before check, which fills in the rest as far as it gets. The data pointer
// leads into the caller's packet words, so it is valid only as long as they are.
struct tCommand {
	bool tagged = false;
	uint32_t tag = 0;
	uint32_t opcode = 0, size = 0, address = 0;
	const uint32_t *data = nullptr;
	uint32_t dataWords = 0;
};

// The checks a camera makes, in the order it makes them; 0xFF when the command is good.
uint32_t check(tCamera &cam, const uint32_t *w, uint32_t n, tCommand &cmd, uint32_t &crc)
{
	// The last word is the CRC of all before it, so n must be at least 1; takePacket returns
	// earlier for an empty packet.
	crc = crcOver(w, n - 1);
	if (crc != w[n - 1])
		return kAckBadCrc;
	uint32_t first = 0;
	if (cmd.tagged) {
		if (n < 2)
			return kAckBadSize;
		if (!tagWord(w[0]))
			return kAckBadCrc; // the tag's redundancy is broken: a corrupted packet
		first = 1;
	}
	// The body is what remains without tag and CRC: command word, address and data. A tagged write
	// of 4 bytes has n = 5, so body is 3 and dataWords is 1.
	uint32_t body = n - 1 - first;
	if (body == 0)
		return kAckBadSize;
	// The top byte is the opcode and the lower 24 bits the size in bytes: 0x01000004 is a write of
	// 4 bytes.
	cmd.opcode = w[first] >> 24;
	cmd.size = w[first] & 0xFFFFFFu;
	if (body >= 2)
		cmd.address = w[first + 1];
	cmd.data = w + first + 2;
	cmd.dataWords = body >= 2 ? body - 2 : 0;
	if (cmd.opcode != 0 && cmd.opcode != 1)
		return kAckBadOpcode;
	// Whatever the register holds, kDataMax still bounds the size, because takePacket's buffer is
	// laid out for that much.
	if (cmd.size > std::min(getReg(cam, kRegControlPacketSize), kDataMax))
		return kAckTooBig;
	bool write = cmd.opcode == 1;
	uint32_t words = (cmd.size + 3) / 4;
	// A write carries exactly its size rounded up to words, so 5 bytes need 2 words, and a read
	// carries none.
	if (body < 2 || cmd.size == 0 || cmd.address % 4 != 0 ||
	    cmd.dataWords != (write ? words : 0))
		return kAckBadSize;
	// The address is already known to be aligned, so a size that is no multiple of 4 is the one
	// way left to cut a register.
	if (cmd.size % 4 != 0 && spanTouches(cam, cmd.address, cmd.size,
	                                     [](const tRegion &r) { return r.registers != 0; }))
		return kAckBadSize;
	if (!spanMapped(cam, cmd.address, cmd.size))
		return kAckBadAddress;
	if (write && spanTouches(cam, cmd.address, cmd.size,
	                         [](const tRegion &r) { return r.access == kRO; }))
		return kAckReadOnly;
	if (!write && spanTouches(cam, cmd.address, cmd.size,
	                          [](const tRegion &r) { return r.access == kWO; }))
		return kAckWriteOnly;
	return 0xFF;
}

// The first byte is the top one of its word: 0x41424344 unpacks to 41 42 43 44. Padding in the
// last word is left out.
void unpack(const uint32_t *words, uint32_t size, uint8_t *bytes)
{
	for (uint32_t i = 0; i < size; i++)
		bytes[i] = uint8_t(words[i / 4] >> (24 - 8 * (i % 4)));
}

// The reverse of unpack, with 0 for bytes past size: 41 42 with size 2 gives 0x41420000.
uint32_t wordAt(const uint8_t *bytes, uint32_t size, uint32_t word)
{
	uint32_t v = 0;
	for (uint32_t i = 0; i < 4; i++) {
		uint32_t at = word * 4 + i;
		v = v << 8 | (at < size ? bytes[at] : 0);
	}
	return v;
}

// Values a write gives to the registers that check their data; the ack code.
uint32_t checkData(const tCamera &cam, uint32_t address, const uint8_t *bytes, uint32_t size)
{
	for (uint32_t a = address & ~3u; a < address + size; a += 4) {
		if (a < address || a + 4 > address + size)
			continue;
		uint32_t v = wordAt(bytes + (a - address), 4, 0);
		switch (a) {
		case kRegManifestSelector:
			// The lower bound of 1 lets selector 0 be written even when the camera has no
			// manifest.
			if (v >= std::max(getReg(cam, kRegManifestSize), 1u))
				return kAckBadData;
			break;
		case kRegStreamPacketSize:
			if (v == 0 || v % 4 != 0)
				return kAckBadData;
			break;
		case kRegVersionUsed:
			if (!versionKnown(v, getReg(cam, kRegVersionsSupported)))
				return kAckBadData;
			break;
		default:
			break;
		}
	}
	// Nothing is stored until every word has passed, so one bad value leaves all registers of the
	// write as they were.
	return kAckWrite;
}

bool covers(uint32_t address, uint32_t size, uint32_t reg)
{
	// All four bytes of the register must lie in the span; the sum is in 64 bits so that it cannot
	// wrap.
	return reg >= address && reg + 4 <= uint64_t(address) + size;
}

void logData(tZTsimCXPPacket &e, const uint8_t *bytes, uint32_t size)
{
	// Holds the full size even when the copy below stops at the log's limit.
	e.dataBytes = size;
	std::memcpy(e.data, bytes, std::min<uint32_t>(size, ZT_SIM_CXP_LOG_DATA));
}

struct tAnswer {
	uint32_t count = 0;
	uint32_t words[kReplyMax];
	void add(uint32_t w)
	{
		// Words beyond the array are dropped, so count stays within kReplyMax.
		if (count < kReplyMax)
			words[count++] = w;
	}
};

// A read answer's data: `size` bytes from `address` on, unmapped and write-only bytes as 0.
void readData(const tCamera &cam, uint64_t address, uint32_t size, uint8_t *bytes)
{
	for (uint32_t i = 0; i < size; i++) {
		// The region is looked up for each byte, because a reply-size or more-data fault can carry
		// the read past what check approved.
		const tRegion *r = regionOf(cam, address + i);
		bytes[i] = r && r->access != kWO ? *byteAt(cam, address + i) : 0;
	}
}

} // namespace

uint32_t cameraReg(const tCamera &c, uint32_t address)
{
	return getReg(c, address);
}

void setCameraReg(tCamera &c, uint32_t address, uint32_t value)
{
	setReg(c, address, value);
}

void takePacket(tArea &a, uint32_t hostLink, uint32_t *w, uint32_t n, uint64_t now, bool aligned)
{
	tHostLink &link = a.links[hostLink];
	// The log is a ring: logTotal keeps counting and the oldest entry is overwritten. Camera, tag
	// and answer start at -1, so a packet that goes no further still leaves a meaningful entry.
	tZTsimCXPPacket &e = a.log[a.logTotal++ % kLogSize];
	e = tZTsimCXPPacket{};
	e.time = now;
	e.hostLink = hostLink;
	e.camera = -1;
	e.words = n;
	e.tag = -1;
	e.answer = -1;
	tFaultSlot f{};
	if (n == 0)
		return;
	// The value is a bit number: 37 flips bit 5 of word 1, and one past the packet lands in its
	// last word. The caller's words change before the raw copy and the CRC check, so both see the
	// damage.
	if (fault(a, kCorruptCommand, hostLink, f))
		w[std::min(f.value / 32, n - 1)] ^= 1u << (f.value % 32);
	std::memcpy(e.raw, w, std::min<uint32_t>(n, ZT_SIM_CXP_LOG_WORDS) * 4);
	tCamera *cam = aligned ? cameraOn(a, hostLink) : nullptr;
	if (!cam)
		return;
	e.camera = int32_t(link.camera - 1);
	// A new command ends an answer that was waited on without end.
	for (uint32_t i = 0; i < link.pendingEnds.size(); i++) {
		// Such an entry holds no final answer, so with waitLeft at 0 and no tentative packets left
		// nextAnswer discards it.
		tPending &p = link.pending[link.pendingEnds.at(i)];
		if (p.waitLeft == kForever)
			p.waitLeft = 0;
	}

	tCommand cmd;
	// Framing follows the version in force before this command is carried out.
	cmd.tagged = getReg(*cam, kRegVersionUsed) >= kVersion2;
	uint32_t crc = 0;
	uint32_t code = check(*cam, w, n, cmd, crc);
	e.crcReceived = w[n - 1];
	e.crcComputed = crc;
	e.crcOk = crc == w[n - 1];
	if (cmd.tagged && n >= 2) {
		cmd.tag = w[0] & 0xFF;
		e.tag = int32_t(cmd.tag);
	}
	e.command = cmd.opcode;
	e.size = cmd.size;
	e.address = cmd.address;
	if (fault(a, kNoAnswer, hostLink, f) || link.pendingEnds.size() == kPendingMax)
		return; // lost on the way, or the camera is too busy to take it

	bool write = cmd.opcode == 1;
	// Room for the largest read plus the extra words of the more-data fault; zeroed so that
	// padding goes out as 0.
	uint8_t bytes[kDataMax + 4 * kExtraMax + 4] = {};
	tAnswer ans;
	if (cmd.tagged)
		ans.add(cmd.tag * 0x01010101u);
	bool silent = false;
	// What a well-formed write carried is logged whatever the camera answers to it.
	if (write && cmd.size <= kDataMax && cmd.dataWords == (cmd.size + 3) / 4) {
		unpack(cmd.data, cmd.size, bytes);
		logData(e, bytes, cmd.size);
	}
	if (fault(a, kAckCode, hostLink, f)) {
		// In place of what the command would have got; it is not carried out.
		ans.add(f.value);
		e.answer = int32_t(f.value & 0xFF);
	} else if (code != 0xFF) {
		ans.add(code);
		e.answer = int32_t(code);
	} else if (write) {
		code = checkData(*cam, cmd.address, bytes, cmd.size);
		if (code == kAckWrite) {
			// Taken before the bytes are overwritten, since linkConfigWritten needs both old and
			// new value. Its result replaces the ack code.
			const uint32_t oldConfig = getReg(*cam, kRegLinkConfig);
			for (uint32_t i = 0; i < cmd.size; i++)
				*byteAt(*cam, cmd.address + i) = bytes[i];
			if (covers(cmd.address, cmd.size, kRegLinkConfig))
				code = linkConfigWritten(a, *cam, oldConfig,
				                         getReg(*cam, kRegLinkConfig), now);
			if (covers(cmd.address, cmd.size, kRegLinkReset) &&
			    getReg(*cam, kRegLinkReset) != 0) {
				setReg(*cam, kRegLinkReset, 0);
				linkReset(a, *cam, now);
				silent = true; // the link goes down; nothing is answered
			}
		}
		// A new VersionUsed holds from the next command on: this answer keeps the
		// framing its command came in.
		ans.add(code);
		e.answer = silent ? -1 : int32_t(code);
	} else {
		uint32_t size = cmd.size;
		if (fault(a, kReplySize, hostLink, f))
			size = std::min(f.value, kDataMax);
		// DeviceLinkID depends on the link the command came by, so its lowest byte, at offset 3,
		// is refreshed before the read.
		cam->link[kRegDeviceLinkID - 0x4000 + 3] = uint8_t(link.connection);
		readData(*cam, cmd.address, size, bytes);
		if (covers(cmd.address, size, kRegLinkConfig)) {
			// Only the outgoing copy is patched; the stored register keeps its value.
			uint32_t at = kRegLinkConfig - cmd.address,
			         v = linkConfigRead(a, hostLink, getReg(*cam, kRegLinkConfig));
			for (uint32_t i = 0; i < 4; i++)
				bytes[at + i] = uint8_t(v >> (24 - 8 * i));
		}
		uint32_t words = (size + 3) / 4;
		// The size word sent below stays as it is, so data and size disagree: with size 16 and
		// value 1, 3 words follow instead of 4. A value of 0 counts as 1.
		if (fault(a, kFewerData, hostLink, f))
			words -= std::min(std::max(f.value, 1u), words);
		else if (fault(a, kMoreData, hostLink, f)) {
			// A camera that reads on past the end of what was asked.
			uint32_t more = std::min(std::max(f.value, 1u), kExtraMax);
			readData(*cam, uint64_t(cmd.address) + 4 * words, 4 * more,
			         bytes + 4 * words);
			words += more;
		}
		ans.add(kAckRead);
		ans.add(size);
		for (uint32_t i = 0; i < words; i++)
			ans.add(wordAt(bytes, sizeof bytes, i));
		uint32_t rc = crcOver(ans.words, ans.count);
		// The XOR value is never 0, so the CRC is sure to be wrong.
		if (fault(a, kReplyCrc, hostLink, f))
			rc ^= f.value ? f.value : 1u;
		ans.add(rc);
		e.answer = kAckRead;
		e.replyCrc = rc;
		// Logs the bytes that were sent, without padding or extra words.
		logData(e, bytes, std::min(size, 4 * words));
	}
	if (fault(a, kCutReply, hostLink, f))
		ans.count = std::min(ans.count, f.value);

	// The slot is filled in place and joins the queue only with the put at the end; the check for
	// kPendingMax above left room for it.
	tPending &p = link.pending[link.pendingEnds.next()];
	p = tPending{};
	// At least a microsecond, so that due times still advance between packets when the latency is
	// 0.
	p.gapNs = std::max<uint64_t>(cam->latencyNs, 1000);
	p.due = now + cam->latencyNs;
	if (fault(a, kLateAnswer, hostLink, f))
		p.due += uint64_t(f.value) * 1000u;
	if (fault(a, kTentative, hostLink, f)) {
		p.tentLeft = std::max(f.value, 1u);
		if (f.value2)
			p.gapNs = uint64_t(f.value2) * 1000u;
	}
	bool once = fault(a, kWaitOnce, hostLink, f);
	if (once || fault(a, kWaitForever, hostLink, f)) {
		p.waitLeft = once ? 1 : kForever;
		p.waitMs = f.value;
		// Without a gap of its own the wait repeats after half the announced time: 10 ms gives
		// 5,000,000 ns.
		p.waitGapNs = f.value2 ? uint64_t(f.value2) * 1000u : uint64_t(f.value) * 500000u;
		p.waitGapNs = std::max<uint64_t>(p.waitGapNs, 1000);
		if (!once)
			e.answer = -1;
	}
	p.tagged = cmd.tagged;
	p.tag = cmd.tag;
	// An endless wait drops the real answer, although the command has been carried out.
	p.count = silent || p.waitLeft == kForever ? 0 : ans.count;
	std::memcpy(p.words, ans.words, p.count * 4);
	// An entry with nothing to send, as after a link reset or a reply cut to 0 words, is not
	// queued.
	if (p.count || p.tentLeft || p.waitLeft)
		link.pendingEnds.put();
}

// Gives one packet per call, so callers repeat it until it returns false. An entry sends its
// tentative packets first, then its waits, then the final answer, and stays at the head until that
// is out.
bool nextAnswer(tArea &a, uint32_t hostLink, uint64_t now, uint32_t *out, uint32_t &count)
{
	tHostLink &link = a.links[hostLink];
	while (link.pendingEnds.size()) {
		tPending &p = link.pending[link.pendingEnds.first()];
		bool empty = !p.tentLeft && !p.waitLeft && !p.count;
		// Answers keep the order of their commands: a head that is not yet due holds back those
		// behind it.
		if (!empty && p.due > now)
			return false;
		if (p.tentLeft || p.waitLeft) {
			bool tent = p.tentLeft != 0;
			count = 0;
			if (p.tagged)
				out[count++] = p.tag * 0x01010101u;
			out[count++] = tent ? kAckTentative : kAckWait;
			out[count++] = 4;
			out[count++] = tent ? 0 : p.waitMs;
			// The CRC is placed at out[count] before count grows, so it covers just the words
			// ahead of it.
			out[count] = crcOver(out, count);
			count++;
			if (tent) {
				p.tentLeft--;
				p.due += p.gapNs;
			} else if (p.waitLeft != kForever) {
				p.waitLeft--;
				p.due += p.waitGapNs;
			} else {
				// Far behind a camera that waits without end: the packets nobody
				// took in time are not made up.
				p.due = now - p.due > 64 * p.waitGapNs ? now + p.waitGapNs
				                                       : p.due + p.waitGapNs;
			}
			return true;
		}
		count = p.count;
		std::memcpy(out, p.words, p.count * 4);
		// Released only after the copy, since a freed slot may be filled again.
		link.pendingEnds.take();
		if (count)
			return true;
	}
	return false;
}

bool peekCamera(const tArea &a, uint32_t hostLink, uint32_t address, uint8_t *bytes, uint32_t size)
{
	// Const is cast away because the link ID byte is refreshed here too, as for a read command.
	tArea &m = const_cast<tArea &>(a);
	tCamera *cam = cameraOn(m, hostLink);
	if (!cam)
		return false;
	cam->link[kRegDeviceLinkID - 0x4000 + 3] = uint8_t(m.links[hostLink].connection);
	// All bytes are tested before one is copied, so a failed call leaves the output untouched.
	for (uint32_t i = 0; i < size; i++)
		if (!byteAt(*cam, uint64_t(address) + i))
			return false;
	for (uint32_t i = 0; i < size; i++)
		bytes[i] = *byteAt(*cam, uint64_t(address) + i);
	return true;
}

bool pokeCamera(tArea &a, uint32_t hostLink, uint32_t address, const uint8_t *bytes, uint32_t size)
{
	tCamera *cam = cameraOn(a, hostLink);
	if (!cam)
		return false;
	for (uint32_t i = 0; i < size; i++)
		if (!byteAt(*cam, uint64_t(address) + i))
			return false;
	// Only stores: access rights, value checks and the effects of LinkConfig and LinkReset belong
	// to takePacket.
	for (uint32_t i = 0; i < size; i++)
		*byteAt(*cam, uint64_t(address) + i) = bytes[i];
	return true;
}

bool installCamera(tCamera &cam, const tDescription &d, uint32_t board, uint32_t slot)
{
	// This also clears inUse, so cameraOn does not find the slot until that is set again.
	std::memset(&cam, 0, sizeof cam);
	cam.board = board;
	cam.slot = slot;
	bool xml = !d.xml.empty();
	if (xml && !storeXml(cam, d.xml))
		return false;
	stepPoint();
	cam.latencyNs = d.latencyNs;
	cam.versionDefault = d.versionUsed;
	// Without a version in the description the highest supported 1.x is taken: a mask of 6 gives
	// 0x10001, and kVersion2 comes only when neither 1.x bit is set.
	if (!cam.versionDefault)
		cam.versionDefault = (d.versionsSupported & 2)   ? 0x10001
		                     : (d.versionsSupported & 1) ? 0x10000
		                                                 : kVersion2;
	setReg(cam, kRegStandard, kStandardMagic);
	setReg(cam, kRegRevision, d.revision);
	setReg(cam, kRegManifestSize, xml ? 1 : 0);
	setReg(cam, kRegXmlVersion, xml ? d.xmlVersion : 0);
	setReg(cam, kRegXmlSchema, xml ? d.xmlSchema : 0);
	setReg(cam, kRegXmlUrl, xml ? kUrlAddress : 0);
	const std::string *strings[] = {&d.vendor,  &d.model, &d.manufacturer,
	                                &d.version, &d.id,    &d.userId};
	// Matches the order of the strings above. The copy has no limit of its own, so each must fit
	// its field, such as 32 bytes at 0x2000; the zeroed rest ends shorter ones.
	const uint32_t at[] = {0x2000, 0x2020, 0x2040, 0x2070, 0x20B0, 0x20C0};
	for (int i = 0; i < 6; i++)
		std::memcpy(byteAt(cam, at[i]), strings[i]->data(), strings[i]->size());
	for (uint32_t i = 0; i < 8; i++) {
		// Each pointer register holds the address of its target word, and the target holds the
		// described value: pointer 2 leads to kPointerTargets + 8.
		setReg(cam, kPointerBase + 4 * i, kPointerTargets + 4 * i);
		setReg(cam, kPointerTargets + 4 * i, d.pointed[i]);
	}
	// Connections go in the upper half and the speed code in the lower: 2 and 0x30 give
	// 0x00020030.
	uint32_t linkConfig = d.connections << 16 | d.speedCode;
	setReg(cam, kRegControlPacketSize, d.controlPacketSize);
	setReg(cam, kRegStreamPacketSize, d.streamPacketSize);
	setReg(cam, kRegLinkConfig, linkConfig);
	setReg(cam, kRegLinkConfigDefault, linkConfig);
	setReg(cam, kRegCapability, d.capability);
	setReg(cam, kRegFeatureControl, d.featureControl);
	setReg(cam, kRegVersionsSupported, d.versionsSupported);
	setReg(cam, kRegVersionUsed, cam.versionDefault);
	installPhysics(cam, d.speedCode, d.connections);
	if (xml)
		std::snprintf(reinterpret_cast<char *>(cam.url), kUrlBytes, "Local:%s;%X;%X",
		              d.xmlName.c_str(), unsigned(kXmlAddress), unsigned(cam.xmlBytes));
	return true;
}

} // namespace ZTsim::cxp
