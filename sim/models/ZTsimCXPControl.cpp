// Control entries of the simulated CoaXPress boards: cameras, their memory, faults, packet log.
#include "ZTsim.h"

#include "base/ZTentryBoundary.h"
#include "sim/ZTsimDriver.h"
#include "sim/models/ZTsimCXP.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace ZTsim;
using namespace ZTsim::cxp;

namespace
{

// Runs fn(area) for the board of `node`, lock held; ENXIO for a board that is no CoaXPress one.
template <typename F> int onBoard(unsigned node, F fn)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &) {
		cRegisterContext c(h, node);
		tArea *a = area(c);
		return a ? fn(c, *a) : ENXIO;
	});
}

// As onBoard, for the host link of a wired camera.
template <typename F> int onCamera(unsigned node, unsigned hostLink, F fn)
{
	return onBoard(node, [&](cRegisterContext &c, tArea &a) {
		// The range is checked before the index reaches a.links, against the links this board type
		// has. A link in range with no camera gets its own answer, ENOENT.
		if (hostLink >= boardLinks(c.boardType()))
			return EINVAL;
		return a.links[hostLink].camera ? fn(a, a.links[hostLink]) : ENOENT;
	});
}

// As onBoard, for a host link with a camera wired; the event comes from the camera, and every
// node of the board may be told of it.
template <typename F> int onWiredLink(unsigned node, unsigned hostLink, F fn)
{
	int e = onBoard(node, [&](cRegisterContext &c, tArea &a) {
		if (hostLink >= boardLinks(c.boardType()))
			return EINVAL;
		return a.links[hostLink].camera ? fn(c, a) : ENOENT;
	});
	// Runs after onBoard has returned, so outside the lock fn ran under, and only if fn succeeded.
	if (tHeader *h = active(); h && !e)
		for (uint32_t n = 0; n < h->nodeCount; n++)
			if (n != node && cRegisterContext(*h, node).sameBoard(n))
				notifyNode(h, n);
	return e;
}

// A board's logs are rings of N entries that have seen `total`: how many are kept, and entry
// `index` of those, oldest first.
template <typename T, size_t N>
int keptCount(unsigned node, uint64_t tArea::*total, T (tArea::*)[N])
{
	int n = 0;
	int e = onBoard(node, [&](cRegisterContext &, tArea &a) {
		n = int(std::min<uint64_t>(a.*total, N));
		return 0;
	});
	// An error reads as an empty log; a caller cannot tell the two apart here.
	return e ? 0 : n;
}

template <typename T, size_t N>
int keptEntry(unsigned node, unsigned index, T *out, uint64_t tArea::*total, T (tArea::*ring)[N])
{
	if (!out)
		return EINVAL;
	return onBoard(node, [&](cRegisterContext &, tArea &a) {
		// The total counts entries ever written, so the oldest kept one sits at total - kept. With
		// N = 8 and a total of 10, eight are kept: index 0 is slot 2, index 7 is slot 9 % 8 = 1.
		uint64_t kept = std::min<uint64_t>(a.*total, N);
		if (index >= kept)
			return ENOENT;
		*out = (a.*ring)[(a.*total - kept + index) % N];
		return 0;
	});
}

} // namespace

namespace ZTsim::cxp
{

// Checks the whole wiring before it changes a link, then takes the first free camera slot, records
// the change in a.change and lets finishCameraChange carry it out. wiring[l] is the camera
// connection plugged into host link l, negative for none.
int attachCamera(cRegisterContext &c, tArea &a, const tDescription &d, const int wiring[4])
{
	uint32_t used = 0, links = boardLinks(c.boardType());
	for (uint32_t l = 0; l < kLinks; l++) {
		if (wiring[l] < 0)
			continue;
		uint32_t conn = uint32_t(wiring[l]);
		// `used` has one bit per connection taken, so a connection cannot go to two host links:
		// {0, 1, -1, -1} ends with 0b11, while {0, 0, -1, -1} is refused at the second entry.
		if (l >= links || conn >= d.connections || (used & (1u << conn)))
			return EINVAL;
		used |= 1u << conn;
	}
	// Detaching finds a camera through one of its host links, so one without links could not be
	// removed again.
	if (!used)
		return EINVAL;
	for (uint32_t l = 0; l < kLinks; l++)
		if (wiring[l] >= 0 && a.links[l].camera)
			return EBUSY;
	for (uint32_t i = 0; i < kCameras; i++) {
		if (a.cameras[i].inUse)
			continue;
		if (!installCamera(a.cameras[i], d, c.boardNumber(), i))
			return ENOMEM;
		stepPoint();
		tCameraChange &change = a.change;
		change.camera = i;
		for (uint32_t l = 0; l < kLinks; l++)
			change.wiring[l] = wiring[l];
		// The operands are written before op, and the release store pairs with the acquire load in
		// finishCameraChange: whoever sees op set also sees a complete record.
		__atomic_store_n(&change.op, uint32_t(kAttach), __ATOMIC_RELEASE);
		stepPoint();
		finishCameraChange(a);
		return 0;
	}
	return ENOSPC;
}

// `camera` is the slot index from 0, whereas tHostLink::camera holds that index plus 1. The
// recorded wiring plays no part in a detach, so it is left as it was.
void detachCamera(tArea &a, uint32_t camera)
{
	a.change.camera = camera;
	__atomic_store_n(&a.change.op, uint32_t(kDetach), __ATOMIC_RELEASE);
	stepPoint();
	finishCameraChange(a);
}

// Takes all it needs from a.change and sets links to final values instead of toggling them, so
// running it again on the same record gives the same wiring.
void finishCameraChange(tArea &a)
{
	tCameraChange &change = a.change;
	const uint32_t op = __atomic_load_n(&change.op, __ATOMIC_ACQUIRE);
	if (change.camera < kCameras) {
		// Zero in tHostLink::camera means no camera, hence slot 0 is stored as 1.
		const uint32_t number = change.camera + 1; // as a host link names it
		for (uint32_t l = 0; l < kLinks; l++) {
			tHostLink &link = a.links[l];
			const bool wire = op == kAttach && change.wiring[l] >= 0;
			if (wire) {
				link.camera = number;
				link.connection = uint32_t(change.wiring[l]);
			} else if (link.camera == number) {
				// On a detach this frees each link of the camera. On an attach it frees links that
				// still name this slot but are not in the new wiring.
				link.camera = link.connection = 0;
				forgetEvents(a, l);
			} else {
				continue;
			}
			// Replies queued under the previous wiring must not reach the host through the new
			// one.
			link.pendingEnds.clear();
			stepPoint();
		}
		// Shown last on an attach: a camera in use is wired whole.
		a.cameras[change.camera].inUse = op == kAttach ? 1 : 0;
		stepPoint();
	}
	// Cleared last: until then the record still tells which change is under way.
	__atomic_store_n(&change.op, uint32_t(kNoCameraChange), __ATOMIC_RELEASE);
}

} // namespace ZTsim::cxp

extern "C" {

int ZTSimCXPAttachCamera(unsigned node, const char *path, const int wiring[4])
{
	if (!wiring)
		return EINVAL;
	// A description is read into memory: an exception must not end the caller's process.
	return ZTentryBoundary(ENOMEM, EINVAL, [&] {
		// The files are read before onBoard is entered, so the board's lock is not held during
		// file access.
		tDescription d;
		std::string error;
		if (!readDescription(path, d, error)) {
			std::fprintf(stderr, "ztsim: %s\n", error.c_str());
			return EINVAL;
		}
		if (!path) {
			// The built-in camera has as many connections as it is given.
			d.connections = 1;
			// For wiring {-1, 2, 0, -1}, link 1 raises the count to 3 and link 2 leaves it there,
			// which is what attachCamera needs to accept connection 2.
			for (int l = 0; l < 4; l++)
				if (wiring[l] >= 0 && uint32_t(wiring[l]) + 1 > d.connections)
					d.connections = uint32_t(wiring[l]) + 1;
		}
		return onBoard(node, [&](cRegisterContext &c, tArea &a) {
			return attachCamera(c, a, d, wiring);
		});
	});
}

int ZTSimCXPDetachCamera(unsigned node, unsigned hostLink)
{
	return onCamera(node, hostLink, [&](tArea &a, tHostLink &wired) {
		// Takes the whole camera away, including its other host links, not just the cable at
		// hostLink.
		detachCamera(a, wired.camera - 1);
		return 0;
	});
}

int ZTSimCXPPeek(unsigned node, unsigned hostLink, uint32_t address, void *bytes, uint32_t size)
{
	if (!bytes && size)
		return EINVAL;
	return onCamera(node, hostLink, [&](tArea &a, tHostLink &) {
		return peekCamera(a, hostLink, address, static_cast<uint8_t *>(bytes), size)
		           ? 0
		           : EFAULT;
	});
}

int ZTSimCXPPoke(unsigned node, unsigned hostLink, uint32_t address, const void *bytes,
                 uint32_t size)
{
	if (!bytes && size)
		return EINVAL;
	return onCamera(node, hostLink, [&](tArea &a, tHostLink &) {
		return pokeCamera(a, hostLink, address, static_cast<const uint8_t *>(bytes), size)
		           ? 0
		           : EFAULT;
	});
}

int ZTSimCXPPeekRegister(unsigned node, unsigned hostLink, uint32_t address, uint32_t *value)
{
	if (!value)
		return EINVAL;
	// Registers are big-endian in camera memory: bytes 12 34 56 78 (hex) give 0x12345678. On an
	// error *value keeps what it had.
	uint8_t b[4];
	int e = ZTSimCXPPeek(node, hostLink, address, b, 4);
	if (!e)
		*value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
	return e;
}

int ZTSimCXPPokeRegister(unsigned node, unsigned hostLink, uint32_t address, uint32_t value)
{
	const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
	                      uint8_t(value)};
	return ZTSimCXPPoke(node, hostLink, address, b, 4);
}

int ZTSimCXPSetLatency(unsigned node, unsigned hostLink, uint64_t ns)
{
	return onCamera(node, hostLink, [&](tArea &a, tHostLink &l) {
		// Latency belongs to the camera, so a value set through one link holds for its other links
		// too.
		a.cameras[l.camera - 1].latencyNs = ns;
		return 0;
	});
}

int ZTSimCXPSetFifoSizes(unsigned node, unsigned hostLink, uint32_t sendWords, uint32_t rcvWords)
{
	if (sendWords > kFifoMax || rcvWords > kFifoMax)
		return EINVAL;
	// Goes through onBoard because the FIFOs are the board's own: no camera has to be wired.
	return onBoard(node, [&](cRegisterContext &c, tArea &a) {
		if (hostLink >= boardLinks(c.boardType()))
			return EINVAL;
		// Each link's registers lie 32 apart, so link 1 uses word 139. The send size is the upper
		// half: 512 and 256 words give 0x02000100. A size of 0 is stored as 0 and counts as
		// kFifoDefault below.
		c.boardWord(107 + 32 * hostLink) = sendWords << 16 | rcvWords;
		// What a smaller FIFO cannot hold is gone.
		tHostLink &l = a.links[hostLink];
		l.sendCount = std::min(l.sendCount, sendWords ? sendWords : kFifoDefault);
		l.rcvEnds.keep(rcvWords ? rcvWords : kFifoDefault);
		return 0;
	});
}

int ZTSimCXPSetLinkPhysics(unsigned node, unsigned hostLink, const tZTsimCXPLinkPhysics *physics)
{
	// linkConfigWritten knows three reactions to an unsupported speed: 0 refuses it, 1
	// acknowledges and ignores it, 2 loses the link.
	if (!physics || physics->unsupported > 2)
		return EINVAL;
	return onBoard(node, [&](cRegisterContext &c, tArea &a) {
		if (hostLink >= boardLinks(c.boardType()))
			return EINVAL;
		tHostLink &l = a.links[hostLink];
		if (!l.camera)
			return ENOENT;
		// As if plugged in now: it boots under these physics once it has power.
		a.cameras[l.camera - 1].physics = *physics;
		// With powered at 0, linkUpdate sees power arrive and boots the camera afresh. If the new
		// physics leave it without power, it stays off until a later update finds some.
		a.cameras[l.camera - 1].powered = 0;
		linkUpdate(c, a);
		return 0;
	});
}

int ZTSimCXPLostAligns(unsigned node, unsigned hostLink)
{
	int n = -1;
	int e = onBoard(node, [&](cRegisterContext &c, tArea &a) {
		if (hostLink >= boardLinks(c.boardType()))
			return EINVAL;
		// Brings the links up to date first, so an alignment lost since the last update is
		// counted. The counter has 10 bits and goes from 1023 back to 0.
		linkUpdate(c, a);
		n = int(lostAligns(a, hostLink));
		return 0;
	});
	return e ? -1 : n;
}

int ZTSimCXPResetPulses(unsigned node)
{
	int n = -1;
	int e = onBoard(node, [&](cRegisterContext &c, tArea &) {
		n = int(c.modelWords()[kModelResetPulses]);
		return 0;
	});
	return e ? -1 : n;
}

const char *ZTSimCXPFaultName(unsigned index)
{
	return faultName(index);
}

int ZTSimCXPInjectFault(unsigned node, unsigned hostLink, const char *name, uint32_t value,
                        uint32_t value2, int count)
{
	uint32_t kind = 0;
	// A count of -1 keeps the fault until it is cleared, 0 only removes it, and n > 0 lets it
	// strike n times.
	if (!name || !faultKind(name, kind) || count < -1 ||
	    (hostLink >= kLinks && hostLink != 255))
		return EINVAL;
	// kLinks is no real link number; fault() matches such a slot on whichever link it is asked
	// about.
	uint32_t link = hostLink == 255 ? kLinks : hostLink;
	return onBoard(node, [&](cRegisterContext &, tArea &a) {
		// One slot per kind and link: a new entry replaces the old one. That also frees a slot, so
		// replacing a fault cannot end in ENOSPC.
		for (tFaultSlot &f : a.faults)
			if (f.inUse && f.kind == kind && f.hostLink == link)
				f = tFaultSlot{};
		if (count == 0)
			return 0;
		for (tFaultSlot &f : a.faults)
			if (!f.inUse) {
				f = tFaultSlot{1, kind, link, value, value2, count};
				return 0;
			}
		return ENOSPC;
	});
}

int ZTSimCXPClearFaults(unsigned node)
{
	return onBoard(node, [&](cRegisterContext &, tArea &a) {
		std::memset(a.faults, 0, sizeof a.faults);
		// A camera waiting without end stops with its fault.
		for (tHostLink &l : a.links)
			for (tPending &p : l.pending)
				if (p.waitLeft == kForever)
					p.waitLeft = 0;
		return 0;
	});
}

int ZTSimCXPPacketCount(unsigned node)
{
	return keptCount(node, &tArea::logTotal, &tArea::log);
}

int ZTSimCXPPacketEntry(unsigned node, unsigned index, tZTsimCXPPacket *entry)
{
	// Once the ring is full, a packet logged between two calls moves the remaining entries down by
	// one index.
	return keptEntry(node, index, entry, &tArea::logTotal, &tArea::log);
}

int ZTSimCXPPacketLogClear(unsigned node)
{
	return onBoard(node, [&](cRegisterContext &, tArea &a) {
		// The ring's contents stay, but with a total of 0 no index reaches them.
		a.logTotal = 0;
		return 0;
	});
}

const char *ZTSimCXPEventFaultName(unsigned index)
{
	return eventFaultName(index);
}

int ZTSimCXPInjectEvent(unsigned node, unsigned hostLink, uint32_t tag, const uint32_t *data,
                        uint32_t words, const char *fault, uint32_t value, uint32_t value2)
{
	uint32_t kind = kEventNoFault;
	// A null or empty fault name means a proper packet. The tag must fit a byte because sendEvent
	// repeats it in all four bytes of a word, and the word limit bounds the copy into the packet.
	if ((!data && words) || words > kEventDataMax || tag > 0xFF ||
	    (fault && *fault && !eventFaultKind(fault, kind)))
		return EINVAL;
	return onWiredLink(node, hostLink, [&](cRegisterContext &c, tArea &a) {
		return sendEvent(c, a, hostLink, tag, data, words, kind, value, value2);
	});
}

int ZTSimCXPEventAckCount(unsigned node)
{
	return keptCount(node, &tArea::ackTotal, &tArea::acks);
}

int ZTSimCXPEventAckEntry(unsigned node, unsigned index, tZTsimCXPEventAck *ack)
{
	return keptEntry(node, index, ack, &tArea::ackTotal, &tArea::acks);
}

int ZTSimCXPInjectHeartbeat(unsigned node, unsigned hostLink, uint64_t cameraTime, uint32_t word)
{
	return onWiredLink(node, hostLink, [&](cRegisterContext &c, tArea &a) {
		// Unlike an event, a heartbeat neither waits for an acknowledgement nor queues: it
		// replaces the one before.
		sendHeartbeat(c, a, hostLink, cameraTime, word);
		return 0;
	});
}

} // extern "C"
