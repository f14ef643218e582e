// The camera serial responder and its controls.
#include "sim/models/ZTsimCLcamera.h"

#include "ZTsim.h"
#include "sim/ZTsimDriver.h"

#include <cstring>
#include <map>

namespace ZTsim::clcam
{

namespace
{

std::map<uint32_t, tFinder> &finders()
{
	// Built on the first call, so a cFinderRegistration constructed during static initialisation
	// of another file already finds the map usable.
	static auto *f = new std::map<uint32_t, tFinder>; // never destroyed, as a model
	return *f;
}

// Queues bytes behind those still on their way; what does not fit in the ring is dropped. Only an
// empty ring restarts the arrival time, so a reply added to a waiting one keeps the running
// spacing.
void send(tCamera &cam, const uint8_t *bytes, uint32_t count, uint64_t nowNs, uint64_t charNs)
{
	if (!cam.outEnds.size())
		cam.outNextNs = nowNs + charNs;
	for (uint32_t k = 0; k < count && cam.outEnds.size() < kOutBytes; ++k) {
		cam.out[cam.outEnds.next()] = bytes[k];
		cam.outEnds.put();
	}
}

// Runs fn(camera) on the camera of `node` under its board's lock.
template <typename F> int onCamera(unsigned node, F fn)
{
	return onZentrelNode(node, [&](tHeader &h, tNode &n) {
		auto it = finders().find(n.cfg.statics.boardType);
		if (it == finders().end())
			return EINVAL;
		cRegisterContext c(h, node);
		// A finder may answer null for a node without a camera, which the caller sees as EINVAL,
		// just like an unregistered board type.
		tCamera *cam = it->second(c);
		return cam ? fn(*cam) : EINVAL;
	});
}

} // namespace

// A second registration for the same board type replaces the first.
void registerFinder(uint32_t boardType, tFinder finder)
{
	finders()[boardType] = finder;
}

void hear(tCamera &cam, uint8_t byte, uint32_t baud, uint64_t nowNs, uint64_t charNs)
{
	if (baud != baudOf(cam))
		return;
	if (cam.heardCount < kHeardBytes)
		cam.heard[cam.heardCount] = byte;
	// Counts on past kHeardBytes, so it is a total and not an index into heard.
	cam.heardCount++;
	switch (cam.mode) {
	case kEcho:
		send(cam, &byte, 1, nowNs, charNs);
		return;
	case kScripted:
		break;
	default:
		return;
	}
	// A full line drops its oldest byte, so the last kScriptBytes bytes remain to be matched.
	if (cam.lineBytes == kScriptBytes) {
		std::memmove(cam.line, cam.line + 1, kScriptBytes - 1);
		cam.lineBytes--;
	}
	cam.line[cam.lineBytes++] = byte;
	// Tested after every byte against the whole line, so the shorter of two entries wins when it
	// is a prefix of the other: "GO" answers and clears the line before "GO1" can complete.
	for (uint32_t k = 0; k < cam.scriptCount; ++k) {
		const tScriptEntry &e = cam.script[k];
		if (e.commandBytes == cam.lineBytes &&
		    std::memcmp(e.command, cam.line, e.commandBytes) == 0) {
			send(cam, e.reply, e.replyBytes, nowNs, charNs);
			cam.lineBytes = 0;
			return;
		}
	}
	// Checked after the script, so an entry that itself ends in CR takes precedence. With no
	// fallback set, CR stays in the line like any other byte.
	if (byte == '\r' && cam.fallbackBytes) {
		send(cam, cam.fallback, cam.fallbackBytes, nowNs, charNs);
		cam.lineBytes = 0;
	}
}

void giveResetCamera(tCamera &cam)
{
	// Set before the script check, so the clock also runs for a camera that keeps its own script.
	cam.clockOn = 1;
	if (cam.scriptCount)
		return;
	static const char kCommand[] = "RESET\r", kReply[] = "OK";
	tScriptEntry &e = cam.script[cam.scriptCount++];
	// The terminating zero is not part of the exchange: 6 bytes are matched and 2 sent.
	e.commandBytes = sizeof kCommand - 1;
	e.replyBytes = sizeof kReply - 1;
	std::memcpy(e.command, kCommand, e.commandBytes);
	std::memcpy(e.reply, kReply, e.replyBytes);
}

uint32_t speak(tCamera &cam, uint8_t *out, uint32_t room, cNow &now, uint64_t charNs)
{
	uint32_t k = 0;
	// Arrival times advance from the previous byte, not from the time of the call, so a late call
	// collects everything due. With outNextNs 6000, charNs 1000 and now at 8500, three bytes come
	// out and the next is due at 9000.
	while (k < room && cam.outEnds.size() && cam.outNextNs <= now()) {
		out[k++] = cam.out[cam.outEnds.first()];
		cam.outEnds.take();
		cam.outNextNs += charNs;
	}
	// Streamed bytes follow queued replies and ignore character timing; the counter wraps from 255
	// to 0 in the output.
	if (cam.mode == kStreaming)
		for (uint32_t s = 0; s < cam.streamBytes && k < room; ++s)
			out[k++] = uint8_t(cam.streamNext++);
	return k;
}

} // namespace ZTsim::clcam

using namespace ZTsim;
using namespace ZTsim::clcam;

extern "C" {

int ZTSimCLCameraSetMode(unsigned node, const char *mode, uint32_t value)
{
	// The order must match tMode, as the index found here is stored as the mode.
	static const char *const kNames[] = {"scripted", "echo", "silent", "streaming"};
	if (!mode)
		return EINVAL;
	for (uint32_t m = 0; m < 4; ++m)
		if (std::strcmp(kNames[m], mode) == 0)
			return onCamera(node, [&](tCamera &cam) {
				cam.mode = m;
				cam.streamBytes = m == kStreaming ? value : 0;
				// Forgets a half-received command; replies already queued still go out.
				cam.lineBytes = 0;
				return 0;
			});
	return EINVAL;
}

int ZTSimCLCameraAddReply(unsigned node, const uint8_t *command, uint32_t commandBytes,
                          const uint8_t *reply, uint32_t replyBytes)
{
	// An empty command is refused because hear compares only after adding a byte. An empty reply
	// is allowed: the command is then consumed without an answer.
	if (!command || !commandBytes || commandBytes > kScriptBytes || replyBytes > kScriptBytes ||
	    (replyBytes && !reply))
		return EINVAL;
	return onCamera(node, [&](tCamera &cam) {
		if (cam.scriptCount == kScriptEntries)
			return ENOSPC;
		tScriptEntry &e = cam.script[cam.scriptCount++];
		e.commandBytes = commandBytes;
		e.replyBytes = replyBytes;
		std::memcpy(e.command, command, commandBytes);
		if (replyBytes)
			std::memcpy(e.reply, reply, replyBytes);
		return 0;
	});
}

int ZTSimCLCameraSetFallback(unsigned node, const uint8_t *reply, uint32_t replyBytes)
{
	if (replyBytes > kScriptBytes || (replyBytes && !reply))
		return EINVAL;
	return onCamera(node, [&](tCamera &cam) {
		// A length of 0 turns the fallback off.
		cam.fallbackBytes = replyBytes;
		if (replyBytes)
			std::memcpy(cam.fallback, reply, replyBytes);
		return 0;
	});
}

int ZTSimCLCameraSetBaud(unsigned node, uint32_t baud)
{
	return onCamera(node, [&](tCamera &cam) {
		// A baud of 0 selects kDefaultBaud through baudOf.
		cam.baud = baud;
		return 0;
	});
}

int ZTSimCLCameraSetClock(unsigned node, int on)
{
	return onCamera(node, [&](tCamera &cam) {
		cam.clockOn = on ? 1 : 0;
		return 0;
	});
}

int ZTSimCLCameraHeard(unsigned node, uint8_t *bytes, uint32_t size, uint32_t *count)
{
	if (!count || (size && !bytes))
		return EINVAL;
	return onCamera(node, [&](tCamera &cam) {
		*count = cam.heardCount;
		// The count reports the total, while the copy is limited by both the log and the caller's
		// size: after 5000 bytes and with size 100, count is 5000 and the first 100 bytes are
		// copied. Size 0 asks for the count alone.
		const uint32_t kept = cam.heardCount < kHeardBytes ? cam.heardCount : kHeardBytes;
		if (size)
			std::memcpy(bytes, cam.heard, kept < size ? kept : size);
		return 0;
	});
}

} // extern "C"
