// Link physics of the simulated CoaXPress cameras: power over the coax, boot, alignment at a
// speed the board runs, speed changes through LinkConfig and link resets.
#include "sim/models/ZTsimCXP.h"

#include "sim/ZTsimState.h"

namespace ZTsim::cxp
{

namespace
{

constexpr uint32_t kPowerReg = 104, kEnablePoCXP = 1u << 15;
constexpr uint32_t kLostAlign = 1u << 21;
constexpr uint32_t kRegMasterHostLinkID = 0x4008;
// A camera that no host link locks to goes back to discovery after this long.
constexpr uint64_t kUnheardNs = 1000000000;

tCamera *cameraOn(tArea &a, uint32_t hostLink)
{
	uint32_t c = hostLink < kLinks ? a.links[hostLink].camera : 0;
	return c && c <= kCameras && a.cameras[c - 1].inUse ? &a.cameras[c - 1] : nullptr;
}

// The fastest code a board's receivers lock to: the Rowan boards run 12.5 Gb/s.
uint32_t boardMaxSpeed(uint32_t boardType)
{
	return boardType >= 12 && boardType <= 18 ? 0x58 : 0x48;
}

bool speedKnown(uint32_t code)
{
	return code >= 0x28 && code <= 0x58 && code % 8 == 0;
}

bool speedRuns(const tCamera &cam, uint32_t code)
{
	if (!speedKnown(code))
		return false;
	uint32_t mask = cam.physics.speedMask;
	return !mask || (mask & (1u << ((code - 0x20) / 8)));
}

bool anyFault(tArea &a, uint32_t kind, const tCamera &cam)
{
	tFaultSlot f{};
	for (uint32_t l = 0; l < kLinks; l++)
		if (a.links[l].camera && &a.cameras[a.links[l].camera - 1] == &cam &&
		    fault(a, kind, l, f, false))
			return true;
	return false;
}

// A training starts: the links come up alignNs later, unless a never-align fault is in force.
void train(tArea &a, tCamera &cam, uint64_t from)
{
	cam.readyAt = from + cam.physics.alignNs;
	cam.lost = anyFault(a, kNeverAlign, cam) ? 1 : 0;
}

// The camera goes back to what it is after a reset: discovery word, base version, no master.
void resetState(tCamera &cam)
{
	uint32_t word = cam.physics.resetWord ? cam.physics.resetWord
	                                      : cameraReg(cam, kRegLinkConfigDefault);
	setCameraReg(cam, kRegLinkConfig, word);
	setCameraReg(cam, kRegVersionUsed, cam.versionDefault);
	setCameraReg(cam, kRegMasterHostLinkID, 0);
	cam.speed = word & 0xFFFF;
	cam.trained = word >> 16;
}

bool linkHasPower(cRegisterContext &c, tArea &a, uint32_t l)
{
	tFaultSlot f{};
	if (l >= boardLinks(c.boardType()) || fault(a, kPowerFault, l, f, false))
		return false;
	// The supply is good once it has a camera to feed.
	tCamera *cam = cameraOn(a, l);
	return cam && ((c.boardWord(kPowerReg + 32 * l) & kEnablePoCXP) || cam->physics.autoPower);
}

} // namespace

void installPhysics(tCamera &cam, uint32_t speedCode, uint32_t connections)
{
	cam.physics = tZTsimCXPLinkPhysics{};
	cam.physics.autoPower = 1;
	cam.powered = 1; // plugged in with power, booted
	cam.lost = 0;
	cam.speed = speedCode;
	cam.trained = connections;
	cam.readyAt = 0;
}

bool linkPowered(cRegisterContext &c, tArea &a, uint32_t hostLink)
{
	return linkHasPower(c, a, hostLink);
}

bool linkAligned(cRegisterContext &c, tArea &a, uint32_t hostLink)
{
	tCamera *cam = cameraOn(a, hostLink);
	tFaultSlot f{};
	if (!cam || !cam->powered || cam->lost || nowNs() < cam->readyAt ||
	    fault(a, kDropLink, hostLink, f, false))
		return false;
	uint32_t connections = cam->trained ? cam->trained : 1;
	return a.links[hostLink].connection < connections &&
	       cam->speed <= boardMaxSpeed(c.boardType()) && speedKnown(cam->speed);
}

uint32_t linkSpeedCode(const tArea &a, uint32_t hostLink)
{
	tCamera *cam = cameraOn(const_cast<tArea &>(a), hostLink);
	return cam ? cam->speed & 0xFF : 0;
}

uint32_t lostAligns(const tArea &a, uint32_t hostLink)
{
	return hostLink < kLinks ? a.links[hostLink].lostAligns : 0;
}

void linkUpdate(cRegisterContext &c, tArea &a)
{
	const uint64_t now = nowNs();
	for (tCamera &cam : a.cameras) {
		if (!cam.inUse)
			continue;
		bool power = cam.physics.externalPower != 0;
		for (uint32_t l = 0; l < kLinks && !power; l++)
			power = a.links[l].camera && &a.cameras[a.links[l].camera - 1] == &cam &&
			        linkHasPower(c, a, l);
		if (power && !cam.powered) {
			cam.powered = 1;
			resetState(cam);
			train(a, cam, now + cam.physics.bootNs);
		} else if (!power && cam.powered) {
			cam.powered = 0; // everything it had been told is gone
			resetState(cam);
		} else if (power && (cam.lost || cam.speed > boardMaxSpeed(c.boardType())) &&
		           now >= cam.readyAt + kUnheardNs) {
			const uint64_t gaveUp = cam.readyAt + kUnheardNs;
			resetState(cam);
			train(a, cam, gaveUp);
		}
	}
	for (uint32_t l = 0; l < kLinks; l++) {
		tHostLink &link = a.links[l];
		bool up = linkAligned(c, a, l);
		if (link.wasAligned && !up) {
			link.lostAligns = (link.lostAligns + 1) & 0x3FF;
			raiseStatus(c, l, kLostAlign);
		}
		link.wasAligned = up;
	}
}

uint32_t linkConfigWritten(tArea &a, tCamera &cam, uint32_t old, uint32_t word, uint64_t now)
{
	const uint32_t code = word & 0xFFFF, links = word >> 16;
	uint32_t connections = 0;
	for (const tHostLink &l : a.links)
		if (l.camera && &a.cameras[l.camera - 1] == &cam && l.connection + 1 > connections)
			connections = l.connection + 1;
	const uint32_t most = cameraReg(cam, kRegLinkConfigDefault) >> 16;
	if (links == 0 || links > (most > connections ? most : connections)) {
		setCameraReg(cam, kRegLinkConfig, old);
		return kAckBadData;
	}
	if (anyFault(a, kSpeedIgnored, cam))
		return kAckWrite;
	if (!speedRuns(cam, code)) {
		switch (cam.physics.unsupported) {
		case 0:
			setCameraReg(cam, kRegLinkConfig, old);
			return kAckBadData;
		case 1:
			return kAckWrite;
		default:
			cam.lost = 1;
			return kAckWrite;
		}
	}
	// The acknowledgement goes out at the old speed; then the links re-train.
	cam.speed = code;
	cam.trained = links;
	train(a, cam, now);
	return kAckWrite;
}

void linkReset(tArea &a, tCamera &cam, uint64_t now)
{
	resetState(cam);
	train(a, cam, now + cam.physics.resetNs);
	// What the camera was about to answer on any of its connections is lost.
	for (tHostLink &l : a.links)
		if (l.camera && &a.cameras[l.camera - 1] == &cam)
			l.pendingEnds.clear();
}

uint32_t linkConfigRead(tArea &a, uint32_t hostLink, uint32_t word)
{
	tFaultSlot f{};
	if (fault(a, kLinkConfigOff, hostLink, f))
		return word ^ (f.value ? f.value : 1u);
	return word;
}

} // namespace ZTsim::cxp
