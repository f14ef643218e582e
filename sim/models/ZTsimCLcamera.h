// A Camera Link camera's serial side, as the simulated boards' UARTs talk to it: scripted
// command -> reply, echo, silent, or streaming; and its pixel clock. Its state lives in the
// board's shared model area, so every process sees one camera.
#pragma once

#include <cstdint>

#include "sim/ZTsimRegisterModel.h"
#include "sim/ZTsimRing.h"

namespace ZTsim::clcam
{

enum tMode : uint32_t { kScripted = 0, kEcho = 1, kSilent = 2, kStreaming = 3 };

constexpr uint32_t kScriptEntries = 8;
constexpr uint32_t kScriptBytes = 64;
constexpr uint32_t kHeardBytes = 4096;
constexpr uint32_t kOutBytes = 8192;
constexpr uint32_t kDefaultBaud = 9600;

struct tScriptEntry {
	uint32_t commandBytes, replyBytes;
	uint8_t command[kScriptBytes], reply[kScriptBytes];
};

// Zero is a scripted camera at 9600 baud with an empty script and its clock stopped.
struct tCamera {
	uint32_t mode;
	uint32_t baud;        // its line speed, 0 for 9600
	uint32_t clockOn;     // pixel clock running
	uint32_t streamBytes; // streaming: bytes sent at every look of the board
	uint32_t streamNext;  // the next streamed byte
	uint32_t scriptCount;
	tScriptEntry script[kScriptEntries];
	uint32_t fallbackBytes; // the answer to a line ended by CR that no entry matches
	uint8_t fallback[kScriptBytes];
	uint32_t lineBytes; // bytes of the command being received
	uint8_t line[kScriptBytes];
	uint32_t heardCount; // bytes received in all (the first kHeardBytes kept)
	uint8_t heard[kHeardBytes];
	tRingEnds<kOutBytes> outEnds; // bytes on their way to the board
	uint8_t out[kOutBytes];
	uint64_t outNextNs; // when the first of them has arrived
};

inline uint32_t baudOf(const tCamera &cam)
{
	return cam.baud ? cam.baud : kDefaultBaud;
}

// A byte the board sent at `baud`, received at `nowNs`; a byte at another speed is noise the
// camera ignores. Replies leave one character time (`charNs`) apart.
void hear(tCamera &cam, uint8_t byte, uint32_t baud, uint64_t nowNs, uint64_t charNs);
// The bytes that have arrived by `now`, at most `room`, oldest first; the count. A streaming
// camera adds its bytes at every call.
uint32_t speak(tCamera &cam, uint8_t *out, uint32_t room, cNow &now, uint64_t charNs);

// The camera of a board set that gives cameras (`camera=1`), as a reset leaves it: its pixel
// clock runs and it answers the sample camera file's "RESET" (ended by CR) with "OK". Leaves a
// camera that already has a script alone.
void giveResetCamera(tCamera &cam);

// Where the camera of a node is: board models register a finder for their board-type codes.
using tFinder = tCamera *(*)(cRegisterContext &c);
void registerFinder(uint32_t boardType, tFinder finder);
struct cFinderRegistration {
	cFinderRegistration(uint32_t boardType, tFinder finder)
	{
		registerFinder(boardType, finder);
	}
};

} // namespace ZTsim::clcam
