// The simulated CoaXPress board and its cameras: the state one board keeps in its model area.
#pragma once

#include "ZTsim.h"
#include "sim/ZTsimRegisterModel.h"
#include "sim/ZTsimRing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZTsim::cxp
{

constexpr uint32_t kLinks = 4;          // link blocks of every board, present or not
constexpr uint32_t kFifoMax = 4096;     // deepest FIFO a host link may be given, in words
constexpr uint32_t kFifoDefault = 1024; // depth of a size field of 0
constexpr uint32_t kCameras = 4;
constexpr uint32_t kDataMax = 4096;                          // bytes one control packet may carry
constexpr uint32_t kExtraMax = 16;                           // words a "more data" fault may add
constexpr uint32_t kReplyMax = kDataMax / 4 + 8 + kExtraMax; // words of one answer
constexpr uint32_t kPendingMax = 4;                          // answers on their way per host link
constexpr uint32_t kFaultMax = 16;
constexpr uint32_t kLogSize = 256;

// Device address space.
constexpr uint32_t kVendorBase = 0x6000, kVendorBytes = 0x10000;
constexpr uint32_t kUrlAddress = 0x100000, kUrlBytes = 0x200;
constexpr uint32_t kXmlAddress = kUrlAddress + kUrlBytes, kXmlMax = 16u << 20;
constexpr uint32_t kStandardMagic = 0xC0A79AE5u;
constexpr uint32_t kVersion2 = 0x20000;

// Bootstrap register addresses the camera acts on.
constexpr uint32_t kRegStandard = 0x0000, kRegRevision = 0x0004, kRegManifestSize = 0x0008,
                   kRegManifestSelector = 0x000C, kRegXmlVersion = 0x0010, kRegXmlSchema = 0x0014,
                   kRegXmlUrl = 0x0018, kRegLinkReset = 0x4000, kRegDeviceLinkID = 0x4004,
                   kRegControlPacketSize = 0x400C, kRegStreamPacketSize = 0x4010,
                   kRegLinkConfig = 0x4014, kRegLinkConfigDefault = 0x4018, kRegCapability = 0x403C,
                   kRegFeatureControl = 0x4040, kRegVersionsSupported = 0x4044,
                   kRegVersionUsed = 0x4048;
constexpr uint32_t kPointerBase = 0x3000; // Width, Height, ... Image1Stream addresses
constexpr uint32_t kPointerTargets = kVendorBase + kVendorBytes - 0x100; // where they point

// Acknowledgement codes.
constexpr uint32_t kAckRead = 0x00, kAckWrite = 0x01, kAckTentative = 0x02, kAckWait = 0x04,
                   kAckBadAddress = 0x40, kAckBadData = 0x41, kAckBadOpcode = 0x42,
                   kAckReadOnly = 0x43, kAckWriteOnly = 0x44, kAckTooBig = 0x45, kAckBadSize = 0x46,
                   kAckBadCrc = 0x80;

// Bits of the link's interrupt status register (link-0 register 116).
constexpr uint32_t kStatusAckReceived = 1u << 4, kStatusRspOverflow = 1u << 7,
                   kStatusReqOverflow = 1u << 8;

// What a camera is, as its description file gives it.
struct tDescription {
	std::string vendor, model, manufacturer, version, id, userId;
	uint32_t revision = 0x00020000, versionsSupported = 0x7, versionUsed = 0;
	uint32_t connections = 1, speedCode = 0x48;
	uint32_t controlPacketSize = 512, streamPacketSize = 2048;
	uint32_t capability = 0, featureControl = 0;
	uint32_t pointed[8] = {640, 480, 0, 0, 0, 0x0101, 0, 0}; // values at the pointer targets
	uint64_t latencyNs = 20000;
	std::string xmlName; // file name the URL gives
	std::vector<uint8_t> xml;
	uint32_t xmlVersion = 0x00010000, xmlSchema = 0x00010100;
};

// Reads a description file (nullptr: the built-in camera); error text on failure.
bool readDescription(const char *path, tDescription &out, std::string &error);

// One answer on its way to a host link's receive FIFO: interim okTENT / okWAIT packets first.
struct tPending {
	uint64_t due;      // when its next packet arrives
	uint64_t gapNs;    // between interim packets and before the answer
	uint32_t tentLeft; // okTENT packets still to come
	uint32_t waitLeft; // okWAIT packets still to come (kForever: without end)
	uint32_t waitMs;   // the time okWAIT announces
	uint64_t waitGapNs;
	uint32_t tagged, tag;
	uint32_t count; // words of the final answer, 0 for none
	uint32_t words[kReplyMax];
};
constexpr uint32_t kForever = 0xFFFFFFFFu;

struct tHostLink {
	uint32_t camera;     // camera index + 1, 0 when nothing is wired
	uint32_t connection; // the camera's connection on this host link
	uint32_t sendCount;
	uint32_t sentPackets, rcvdPackets; // COM_SENT_CNT, COM_RCV_CNT
	tRingEnds<kFifoMax> rcvEnds;
	tRingEnds<kPendingMax> pendingEnds;
	uint32_t wasAligned, lostAligns; // SERDES_ALIGNED as last seen, LOST_ALIGN_CNT
	uint32_t send[kFifoMax];
	uint32_t rcv[kFifoMax];
	tPending pending[kPendingMax];
};

struct tCamera {
	uint32_t inUse;
	uint32_t versionDefault; // VersionUsed after a link reset
	uint32_t xmlBytes;
	uint64_t latencyNs;
	tZTsimCXPLinkPhysics physics;
	// The physical state: powered since, its links (re)train until readyAt at `speed` on
	// `trained` connections; `lost` after a speed it cannot run, until a link reset.
	uint32_t powered, lost, speed, trained;
	uint64_t readyAt;
	uint8_t header[0x20];  // 0x0000
	uint8_t strings[0xD0]; // 0x2000
	uint8_t pointers[0x20];
	uint8_t link[0x64]; // 0x4000
	uint8_t url[kUrlBytes];
	uint8_t vendor[kVendorBytes];
	// The description, `xmlBytes` long, in a segment of its own (xmlBytesOf); `xmlToken`
	// tells one stored description from the next.
	uint32_t board, slot;
	uint64_t xmlToken;
};

struct tFaultSlot {
	uint32_t inUse;
	uint32_t kind;
	uint32_t hostLink; // kLinks: any
	uint32_t value, value2;
	int32_t count; // -1 every time
};

// Event packets and heartbeats of one host link (ZTsimCXPEvents.cpp).
constexpr uint32_t kEventFifo = 1024;   // words of a host link's event FIFO
constexpr uint32_t kEventDataMax = 512; // data words of one packet a camera sends
constexpr uint32_t kEventQueue = 4;     // packets waiting for an acknowledgement
constexpr uint32_t kEventAckLog = 64;
constexpr uint32_t kEventPacketMax = kEventDataMax + 8;

struct tEventPacket {
	uint32_t count, tag;
	uint32_t words[kEventPacketMax];
};

struct tEventLink {
	tRingEnds<kEventFifo> ends; // the FIFO
	uint32_t received;    // EVENT_RCV_CNT
	uint32_t sent;        // EVENT_SENT_CNT
	uint32_t lastTag;     // EVENT_TAG_RX_LAST
	uint32_t awaiting;    // the camera waits for the acknowledgement of awaitTag
	uint32_t awaitTag;
	uint32_t queued; // packets held back, oldest first
	uint32_t heartbeatWord;
	uint64_t heartbeatTime, heartbeatHostTime; // camera time, host time at reception
	uint32_t latched[8];                       // HB_DATA by HB_REG_SEL, as last captured
	uint32_t fifo[kEventFifo];
	tEventPacket queue[kEventQueue];
};

// A camera's attach or detach under way (its board's lock held). An attach makes the camera whole
// in a free slot first, out of sight (its description stored with it); this record then names
// the slot and the host links, and the camera is wired and shown. The next user of the area does
// a change a death cut short again from the start (finishCameraChange), so no process finds a
// camera half wired, or a slot taken by a camera no host link reaches.
enum tCameraOp : uint32_t { kNoCameraChange = 0, kAttach = 1, kDetach = 2 };
struct tCameraChange {
	uint32_t op; // tCameraOp, stored last and cleared last
	uint32_t camera;
	int32_t wiring[kLinks]; // attach: the camera's connection on each host link, -1 none
};

// The model area of one CoaXPress board.
struct tArea {
	tCameraChange change;
	tHostLink links[kLinks];
	tCamera cameras[kCameras];
	tFaultSlot faults[kFaultMax];
	uint64_t logTotal;
	tZTsimCXPPacket log[kLogSize];
	tEventLink events[kLinks];
	uint64_t ackTotal;
	tZTsimCXPEventAck acks[kEventAckLog];
};

// Node register of PFG_RESET (bit 0), and the node's model word that counts its pulses.
constexpr uint32_t kRegPfgReset = 358, kModelResetPulses = 0;
// The node's model words from here on hold its timing sequencers' tables.
constexpr uint32_t kModelSequencers = 16;

// Board-type codes of the CoaXPress boards and their host links (0 for other codes).
uint32_t boardLinks(uint32_t boardType);

// The area of the node's board; nullptr for a board that is not CoaXPress.
tArea *area(cRegisterContext &c);

// CoaXPress CRC-32 over words, as the link sends them: start 0xFFFFFFFF, no final inversion.
uint32_t crcOver(const uint32_t *words, uint32_t count);

// Camera side (ZTsimCXPCamera.cpp). `now` is the simulator's clock.
// `aligned`: the host link is up, so that the camera hears the packet.
void takePacket(tArea &a, uint32_t hostLink, uint32_t *words, uint32_t count, uint64_t now,
                bool aligned);
// The next packet due on `hostLink` by `now` (at most kReplyMax words); false when none is.
bool nextAnswer(tArea &a, uint32_t hostLink, uint64_t now, uint32_t *out, uint32_t &count);
// Link physics (ZTsimCXPLink.cpp): power, boot, alignment, speed changes and link resets.
// POCXP_24V_OK of a host link.
bool linkPowered(cRegisterContext &c, tArea &a, uint32_t hostLink);
bool linkAligned(cRegisterContext &c, tArea &a, uint32_t hostLink);
uint32_t linkSpeedCode(const tArea &a, uint32_t hostLink);
// Brings power, boot and alignment of every camera of the board up to now; a link that
// loses alignment raises SERDES_LOST_ALIGN and counts.
void linkUpdate(cRegisterContext &c, tArea &a);
uint32_t lostAligns(const tArea &a, uint32_t hostLink);
// The camera took a LinkConfig write of `word` (it was `old`): the acknowledgement code; a
// refused word is put back.
uint32_t linkConfigWritten(tArea &a, tCamera &cam, uint32_t old, uint32_t word, uint64_t now);
// LinkReset: every connection drops, and the camera comes back at its discovery word.
void linkReset(tArea &a, tCamera &cam, uint64_t now);
// The LinkConfig word a read answers (the read-back fault).
uint32_t linkConfigRead(tArea &a, uint32_t hostLink, uint32_t word);
void installPhysics(tCamera &cam, uint32_t speedCode, uint32_t connections);
// Register access of the camera's memory (ZTsimCXPCamera.cpp).
uint32_t cameraReg(const tCamera &c, uint32_t address);
void setCameraReg(tCamera &c, uint32_t address, uint32_t value);
// Camera memory without access rules (the control entries): false for an unmapped byte.
bool peekCamera(const tArea &a, uint32_t hostLink, uint32_t address, uint8_t *bytes, uint32_t size);
bool pokeCamera(tArea &a, uint32_t hostLink, uint32_t address, const uint8_t *bytes, uint32_t size);
// Makes the camera of description `d` in slot `slot` of physical board `board`, not yet in use;
// false when its description cannot be stored.
bool installCamera(tCamera &cam, const tDescription &d, uint32_t board, uint32_t slot);
// A camera's description, as large as a camera's may be: kept in a shared-memory segment of its
// own, which the other processes of the set map (ZTsimCXPXml.cpp). Stores `xml`; false when
// the segment cannot be had.
bool storeXml(tCamera &cam, const std::vector<uint8_t> &xml);
// This process's map of it (xmlBytes bytes), nullptr without one.
uint8_t *xmlBytesOf(const tCamera &cam);
// Attaches a camera of description `d` to the board, `wiring[l]` its connection on host link l
// (-1 none): 0, EINVAL, EBUSY, ENOSPC or ENOMEM as ZTSimCXPAttachCamera answers.
int attachCamera(cRegisterContext &c, tArea &a, const tDescription &d, const int wiring[4]);
// Removes camera `camera` (index) from the board and from all its host links.
void detachCamera(tArea &a, uint32_t camera);
// Ends the attach or detach a holder of the board's lock left under way (area() asks).
void finishCameraChange(tArea &a);

// The board's side of events, heartbeats and interrupts (ZTsimCXPEvents.cpp).
// Raises status bits of a host link; each one armed in its mask register interrupts every node
// of the board whose CoaXPress and board interrupts are enabled.
void raiseStatus(cRegisterContext &c, uint32_t link, uint32_t bits);
// The event and heartbeat registers: true for one of theirs, with what a read gives (`take`
// for a read request, which pops the FIFO port).
bool eventRead(cRegisterContext &c, tArea &a, uint32_t link, uint32_t reg0, uint32_t stored,
               bool take, uint32_t &value);
void eventWrite(cRegisterContext &c, tArea &a, uint32_t link, uint32_t reg0, uint32_t value,
                uint32_t mask);
// Poll bits of the CoaXPress driver signals of a node, after a reset.
void eventReset(cRegisterContext &c);
// The camera on `link` sends an event packet of `words` data words (at most kEventDataMax),
// shaped by an event fault; 0 or an errno.
int sendEvent(cRegisterContext &c, tArea &a, uint32_t link, uint32_t tag, const uint32_t *data,
              uint32_t words, uint32_t fault, uint32_t value, uint32_t value2);
void sendHeartbeat(cRegisterContext &c, tArea &a, uint32_t link, uint64_t cameraTime,
                   uint32_t word);
// A camera leaves: the packets it held back and its wait for an acknowledgement go with it.
void forgetEvents(tArea &a, uint32_t link);
enum tEventFault : uint32_t { kBadHeader, kBadCrc, kTruncate, kCount, kBackToBack, kEventFaults };
constexpr uint32_t kEventNoFault = 0xFFFFFFFFu;
// Their names (ZTsimCXPFaults.cpp).
const char *eventFaultName(uint32_t kind);
bool eventFaultKind(const char *name, uint32_t &kind);

// The first-revision Hollis parallel flash (ZTsimNorFlash.cpp) behind CON500 and CON501:
// true when it answers the register, with what a read gives (`take` for a read request).
bool norFlashRead(cRegisterContext &c, uint32_t reg, bool take, uint32_t &value);
bool norFlashWrite(cRegisterContext &c, uint32_t reg, uint32_t value, uint32_t mask);
// After a reset: FPGA_ID 1 on the master nodes of Hollis and Ulo boards.
void norFlashReset(cRegisterContext &c);

// The camera's image stream and the board's capture of it (ZTsimCXPStream.cpp): whether a
// frame that is due reaches the buffers of the DMA record `s`, and whether its end interrupts.
cRegisterModel::tFrameGate streamGate(cRegisterContext &c, const tZTbufferSetup &s);
bool streamInterrupt(cRegisterContext &c);

// Named faults (ZTsimCXPFaults.cpp).
enum tFaultKind : uint32_t {
	kNoAnswer,
	kLateAnswer,
	kTentative,
	kWaitOnce,
	kWaitForever,
	kAckCode,
	kReplyCrc,
	kReplySize,
	kFewerData,
	kMoreData,
	kCutReply,
	kCorruptCommand,
	kSendCountOff,
	kRcvCountStuck,
	kNeverAlign,      // a training started while in force never aligns
	kDropLink,        // the host link is down while in force
	kPowerFault,      // the host link's PoCXP supply fails
	kSpeedIgnored,    // LinkConfig is acknowledged, the links keep their speed
	kLinkConfigOff,   // LinkConfig reads back XOR value (1 for 0)
	kFaultKinds
};
const char *faultName(uint32_t kind);
bool faultKind(const char *name, uint32_t &kind);
// The fault of `kind` in force on `hostLink`: true and a copy of it when there is one, which
// `take` uses up once.
bool fault(tArea &a, uint32_t kind, uint32_t hostLink, tFaultSlot &out, bool take = true);

} // namespace ZTsim::cxp
