/* Control interface of the simulated kernel driver: board sets, state, fault injection, logs. */
#ifndef ZT_SIM_H
#define ZT_SIM_H

#include <stdint.h>

#include "ZTexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every call answers 0 on success or a positive errno value (ENODEV without an active set,
 * ENXIO for a node that is not a zentrel frame grabber, EINVAL for bad arguments). */

/* Activates a board set: `spec` is a board-set file path or "default" (NULL: env ZENTREL_SIM);
 * `shmName` names its shared state (NULL: env ZENTREL_SIM_NAME, else a per-user name derived
 * from the spec). Installs the simulated device seam. */
ZT_EXPORT int ZTSimActivate(const char *spec, const char *shmName);
/* Restores the system calls and detaches (the shared state stays for other processes). */
ZT_EXPORT int ZTSimDeactivate(void);
/* Removes the active set's shared state (after Deactivate of every user). */
ZT_EXPORT int ZTSimDestroy(const char *shmName);
/* Back to the state the board-set file gives: registers, stores, counters, opens, logs. */
ZT_EXPORT int ZTSimReset(void);
/* 1 while a set is active in this process. */
ZT_EXPORT int ZTSimIsActive(void);

/* Nodes: count of /dev/video<n> slots the set describes (n from 0 to count-1), and the kind
 * of one: 0 absent, 1 zentrel frame grabber, 2 node of another V4L2 driver. */
ZT_EXPORT int ZTSimNodeCount(void);
ZT_EXPORT int ZTSimNodeKind(unsigned node);

/* Status records. `record` 0 is the static, 1 the dynamic one; offsets are byte offsets of an
 * aligned u32 field. Per-open dynamic fields (device flags, open and wait count) are computed
 * and the buffer set-up (offsets 112 to 144) belongs to the DMA requests: neither can be set. */
ZT_EXPORT int ZTSimSetStatusField(unsigned node, unsigned record, unsigned offset, uint32_t value);
ZT_EXPORT int ZTSimGetStatusField(unsigned node, unsigned record, unsigned offset, uint32_t *value);
ZT_EXPORT int ZTSimSetCounter(unsigned node, unsigned counter, uint32_t value);
ZT_EXPORT int ZTSimSetSetupLevel(unsigned node, uint32_t level);
/* State word: clears `clearBits`, then sets `setBits`; counts as a driver move. */
ZT_EXPORT int ZTSimSetStateBits(unsigned node, uint32_t setBits, uint32_t clearBits);
ZT_EXPORT int ZTSimSetDescCounter(unsigned node, int32_t counter); /* -1: store lost */

/* Fault injection. A fault point is named: "open", "mmap" or a request name such as
 * "ZT_REGISTER_READ" (ZTSimFaultPointName lists them, index from 0 until it answers NULL).
 * `count` 1 fails the next use, N the next N, -1 every use, 0 removes the fault. */
ZT_EXPORT const char *ZTSimFaultPointName(unsigned index);
ZT_EXPORT int ZTSimInjectFault(unsigned node, const char *point, int error, int count);
ZT_EXPORT int ZTSimFailRequest(unsigned node, uint32_t code, int error, int count);
ZT_EXPORT int ZTSimClearFaults(void);
/* Kill tests: this process ends itself with SIGKILL at the `step`-th point (from 1) between two
 * steps of a change of the driver's shared state (a buffer set-up, its release, a start) that it
 * passes from now on; 0 ends no process. Answers the points passed since the last call. */
ZT_EXPORT int ZTSimDieAtStep(unsigned step);
/* The same, but the process stops itself with SIGSTOP there (SIGCONT lets it go on): a process
 * stopped in the middle of a change, its frames' pixels included. */
ZT_EXPORT int ZTSimStopAtStep(unsigned step);

/* Back door, bypassing the request checks: a peek answers what a read would, without its side
 * effects (a FIFO port keeps its word), a poke sets the register's storage. */
ZT_EXPORT int ZTSimRegisterPeek(unsigned node, uint32_t reg, uint32_t *value);
ZT_EXPORT int ZTSimRegisterPoke(unsigned node, uint32_t reg, uint32_t value);
/* `on` 1: the node answers as plain register storage without its family's model (no holes, no
 * read-only bits, no conditions on capture), for tests of the driver's own machinery; 0 gives
 * the model back. A reset gives it back as well. */
ZT_EXPORT int ZTSimUsePlainRegisters(unsigned node, int on);
/* Copies slot `slot` (22552 bytes) into `buffer`; ENODATA for an empty slot. */
ZT_EXPORT int ZTSimDescPeek(unsigned node, uint32_t slot, void *buffer, uint32_t size);
ZT_EXPORT int ZTSimCtabPeek(unsigned node, uint32_t offset, uint32_t *entries, uint32_t count);

/* Driver log: texts written with ZT_DRIVER_LOG, oldest first; index beyond the kept ones
 * answers ENOENT. */
ZT_EXPORT int ZTSimDriverLogCount(void);
ZT_EXPORT int ZTSimDriverLogText(unsigned index, uint32_t *level, char *text, unsigned size);

/* Request log: every request to a simulated descriptor, with its record before and after. */
#define ZT_SIM_LOG_RECORD_MAX 272
typedef struct tZTsimRequestEntry {
	uint64_t sequence;
	int32_t pid;
	int32_t fd;
	uint32_t node;
	uint32_t code;
	int32_t error; /* 0 success, else the errno answered */
	uint32_t size;
	uint8_t in[ZT_SIM_LOG_RECORD_MAX];
	uint8_t out[ZT_SIM_LOG_RECORD_MAX];
} tZTsimRequestEntry;
ZT_EXPORT int ZTSimRequestLogCount(void);
ZT_EXPORT int ZTSimRequestLogEntry(unsigned index, tZTsimRequestEntry *entry);
ZT_EXPORT int ZTSimRequestLogClear(void);

/* Clock: virtual time makes every sleep and wait of the library advance a shared virtual
 * clock instead of waiting. */
ZT_EXPORT int ZTSimUseVirtualTime(int on);
ZT_EXPORT int ZTSimAdvanceTime(uint64_t ns);

/* Open descriptors this process holds on simulated nodes. */
ZT_EXPORT int ZTSimOpenDescriptorCount(void);

/* Acquisition and frames. */
ZT_EXPORT int ZTSimSetFramePeriod(unsigned node, uint64_t ns);
/* Captures exactly `count` frames now; EAGAIN when no acquisition runs. */
ZT_EXPORT int ZTSimEmitFrames(unsigned node, uint32_t count);
/* Injections: add to the overstep or hardware-error count, or set DMA error bit 0x4 (state 5). */
ZT_EXPORT int ZTSimInjectOverstep(unsigned node, uint32_t count);
ZT_EXPORT int ZTSimInjectHardwareError(unsigned node, uint32_t count);
ZT_EXPORT int ZTSimInjectDMAError(unsigned node);
/* Driver-error (poll 0x0010) and no-firmware (poll 0x0008) conditions. */
ZT_EXPORT int ZTSimRaiseCondition(unsigned node, uint32_t pollBits);
/* Makes the user DMA buffer vanish (setup level 3). */
ZT_EXPORT int ZTSimUserBufferGone(unsigned node);
/* Block count of each frame's DMA list (ZT_MISC_DRVR_INFO 3 and 4). */
ZT_EXPORT int ZTSimSetBlockCount(unsigned node, uint32_t blocks);

/* Back door of the DMA set-up the driver holds: the record's nine words, the memory kind (0
 * none, 1 driver buffers, 2 user buffer, 3 scatter-gather list, 4 list of bus addresses, 5 GPU
 * buffers, 6 DGMA addresses), the record's memory pointer and size (user kinds; 0 otherwise) and
 * the entries of a list (up to `capacity` into `addresses` and `lengths`, either may be NULL;
 * `entries` counts them all). */
typedef struct tZTsimDMASetup {
	uint32_t record[9];
	uint32_t kind;
	uint64_t memory;
	uint64_t size;
	uint32_t entries;
	uint32_t pad;
} tZTsimDMASetup;
ZT_EXPORT int ZTSimDMASetupPeek(unsigned node, tZTsimDMASetup *setup, uint64_t *addresses,
                                uint64_t *lengths, uint32_t capacity);

/* The list a node's scatter-gather set-up gave the driver: each entry's address minus `base`
 * (UINT64_MAX for an address below it) and its length, up to `capacity`; `entries` counts them
 * all. ENODATA when the node holds no list. */
ZT_EXPORT int ZTSimDMAListPeek(unsigned node, uint64_t base, uint64_t *offsets,
                               uint64_t *lengths, uint32_t capacity, uint32_t *entries);
/* Pattern seed of the frames a node makes (0 after a reset: the plain picture); the header
 * carries it, so ZTSimCheckFrame checks a seeded frame as well. */
ZT_EXPORT int ZTSimSetPatternSeed(unsigned node, uint32_t seed);

/* Signals: fires driver signal `signal` (0 to 127) with its configured poll bits. */
ZT_EXPORT int ZTSimSetSignalPollBits(unsigned node, uint32_t signal, uint32_t pollBits);
ZT_EXPORT int ZTSimFireSignal(unsigned node, uint32_t signal);
/* Driver signal fired on every captured frame (-1 none). */
ZT_EXPORT int ZTSimSetFrameSignal(unsigned node, int signal);

/* Serial receive ring (what the camera sends). */
ZT_EXPORT int ZTSimSerialPush(unsigned node, const uint8_t *bytes, uint32_t count);

/* Flash: bytes received by ZT_FLASH_WRITE (the last write, up to `size`). */
ZT_EXPORT int ZTSimFlashPeek(unsigned node, uint8_t *bytes, uint32_t size, uint32_t *total);

/* Orvik boards (board-type codes 6 to 10); EINVAL on any other board. A register outside the
 * firmware's active list is a hole (EFAULT). */
/* Mark 1: board revision 1 (FPGA_ID, CON357 bits 16-23) without extended tap tables
 * (TAP_HAS_EXT_TBL, CON460 bit 21, 0); mark 2: revision 2 with them. Reset gives mark 1. */
ZT_EXPORT int ZTSimOrvikSetMark(unsigned node, uint32_t mark);
/* Bits the board drives and writes leave alone: the inputs of CON60 (bits 0-23), CON61 (0-11,
 * 23) and CON62 (0-13, 24, 29-31), FPGA_ID, TAP_HAS_EXT_TBL and the build stamp (CON356, CON357
 * bits 0-15); EINVAL for any other bit. */
ZT_EXPORT int ZTSimOrvikSetInputs(unsigned node, uint32_t reg, uint32_t value, uint32_t mask);
/* The engines "AE_STATE" (acquisition engine: run level CON580, state CON581 bits 0-2) and
 * "BM_STATE" (buffer manager: CON486, CON528). At run level 1 the state reads 1; a running
 * engine set to another level reads 0 from the `reads`-th read on (1 after a reset). */
ZT_EXPORT int ZTSimOrvikSetStopReads(unsigned node, const char *engine, uint32_t reads);
/* Fault: the engine's state reads `value` whatever its run level; -1 ends the fault. */
ZT_EXPORT int ZTSimOrvikHoldState(unsigned node, const char *engine, int32_t value);
/* Reads of the engine's state register through the driver since the reset. */
ZT_EXPORT int ZTSimOrvikStateReads(unsigned node, const char *engine, uint32_t *reads);
/* The tap-table element a CON462 write stored under the CON461 selection (type, index, group,
 * offset); types 2 and 3 (tap starts and steps) have one element per index. */
ZT_EXPORT int ZTSimOrvikTapElement(unsigned node, uint32_t type, uint32_t index, uint32_t group,
                                   uint32_t offset, int32_t *value);
/* The camera on the node sends each line through `taps` taps (at most 10): tap t at clock k
 * carries component start[t] + k * step[t] of the line (a component is a colour channel of a
 * pixel, counted along the line). The board stores what tap t carries at clock k at the
 * component its loaded tap start and step (types 2 and 3) give; components it does not place
 * read 0. `taps` 0 (after a reset): the lines reach memory as the camera made them. */
/* Word `index` (0 to 255) of the table of timing sequencer 0 (main: CON606 selects, CON607
 * reads and writes the word) or 1 (auxiliary: CON610, CON611). */
ZT_EXPORT int ZTSimOrvikSequencerWord(unsigned node, uint32_t sequencer, uint32_t index,
                                      uint32_t *word);
/* The camera-control outputs CC1 to CC4 (bits 0 to 3) as their sources give them: Low, High,
 * CT0 to CT3 of the main timing sequencer (stepping through its table in the set's time while
 * at run level 1, else its default states), the selected trigger; other sources read 0. */
ZT_EXPORT int ZTSimOrvikCameraControls(unsigned node, uint32_t *levels);
ZT_EXPORT int ZTSimOrvikSetCameraTaps(unsigned node, uint32_t taps, const int32_t *start,
                                      const int32_t *step);

/* Orvik camera serial port (CON112) and its camera (the ZTSimCLCamera controls reach it). The
 * camera sits on the frame grabber's first connector and answers only while that connector's
 * PoCL switch (bit 15 of CON104/136/168/200) is on, unless self-powered; the connector's
 * CL_CLOCK_DETECTED bit (10) follows its power. TX_READY reads 0 for one character (11 bit
 * times) after TX_GO; held for `reads` reads of CON112 (-1 always, 0 released). */
ZT_EXPORT int ZTSimOrvikUartHoldReady(unsigned node, int32_t reads);
ZT_EXPORT int ZTSimOrvikCameraSelfPowered(unsigned node, int on);
/* The Camera Link receiver controls of an Orvik board (shared by its frame grabbers): PLL
 * phases and lane delays per channel, alignment bits, PLL resets, front-end resets (1 to 0
 * transitions of CL_CLFE_RESET), and the PoCL switches of the board's connectors. */
typedef struct {
	int32_t phase[6];
	uint32_t delay[6][5];
	uint32_t alignEnabled[6];
	uint32_t alignLocked[6];
	uint32_t pllResets[6];
	uint32_t pllSteps;
	uint32_t delayLoads;
	uint32_t frontEndResets;
	uint32_t badWrites; /* a step, reset or load for a channel or lane that does not exist */
	uint32_t pocl;      /* bit n: connector n powered */
} tZTsimOrvikLink;
ZT_EXPORT int ZTSimOrvikLinkState(unsigned node, tZTsimOrvikLink *state);
/* PLL_CONFIG_BUSY and IOBUF_BUSY read 1 for `reads` reads after a step or load (2 after a
 * reset); a channel given (-1 none) keeps its bit at 1 while the control addresses it. */
ZT_EXPORT int ZTSimOrvikLinkSetBusy(unsigned node, uint32_t reads, int32_t pllChannel,
                                    int32_t iobufChannel);

/* Orvik serial flash (sim/README.md): 2 to 64 MB by its size code (0x18, 16 MB, after a
 * reset), shared by the nodes of one board. After a reset it holds the preload: image byte i
 * (ZT_SIM_ORVIK_IMAGE_BYTE) at byte i for the first 4096 bytes and the serial block at 0xE00000
 * (marker word 0x5A32, low byte first, then the 24 characters of ZT_SIM_ORVIK_SERIAL), every
 * byte bit-reversed as the library stores it; the rest reads 0xFF. The build stamp (CON356, CON357
 * bits 0-15) reads 0x03152024 and 0x0930; ZTSimOrvikSetInputs sets it. */
#define ZT_SIM_ORVIK_SERIAL "SIM-ORVIK-2603-000000042"
#define ZT_SIM_ORVIK_IMAGE_BYTE(i) ((uint8_t)((i) * 13u + 7u))
/* Any code 0 to 255; one no flash answers gives a flash of no bytes. */
ZT_EXPORT int ZTSimOrvikFlashSetSizeCode(unsigned node, uint32_t code);
/* Reads of FLASH_BUSY that read 1 after a command (2 after a reset) and after a sector erase (8). */
ZT_EXPORT int ZTSimOrvikFlashSetBusyReads(unsigned node, uint32_t command, uint32_t erase);
/* Faults "busy held" (FLASH_BUSY reads 1, commands are refused), "program fails" (page
 * programs report success and change nothing), "erase illegal" and "write illegal" (every
 * sector erase or page program is refused with FLASH_ILLEGAL_ERASE or FLASH_ILLEGAL_WRITE, as
 * out of range or on a Mark II board without FLASHII_WR_EN, CON68 bit 31); `on` 0 removes one. */
ZT_EXPORT const char *ZTSimOrvikFlashFaultName(unsigned index);
ZT_EXPORT int ZTSimOrvikFlashInjectFault(unsigned node, const char *name, int on);
/* Flash bytes as stored (bit-reversed), bypassing the command interface. */
ZT_EXPORT int ZTSimOrvikFlashPeek(unsigned node, uint32_t address, uint8_t *bytes, uint32_t size);
ZT_EXPORT int ZTSimOrvikFlashPoke(unsigned node, uint32_t address, const uint8_t *bytes,
                                  uint32_t size);
/* Commands since the reset: sector erases and page programs carried out, byte reads, and
 * command words refused (no guard code, several commands, flash busy, not modelled). */
typedef struct tZTsimFlashCounts {
	uint32_t erases, pages, reads, rejected;
} tZTsimFlashCounts;
ZT_EXPORT int ZTSimOrvikFlashCounts(unsigned node, tZTsimFlashCounts *counts);

/* The driver's firmware-load lock: special driver I/O sub-operation 4 answers 0 in its fifth
 * word ("locked") while it is set, 1 otherwise. Reset clears it. */
ZT_EXPORT int ZTSimSetFirmwareLoadLock(unsigned node, int locked);

/* Connects (1) or removes (0) the camera of an Orvik node; a reset connects it. Without a camera
 * frames come only while USE_SYNTHETIC_FRAME (CON583 bit 31) is set. */
ZT_EXPORT int ZTSimOrvikSetCamera(unsigned node, int connected);

/* Frame picture (sim/ZTsimFramePattern.h): checks a frame of `bytes` bytes and answers 0 with
 * its frame ID (and node) when every byte is the frame its header names, EILSEQ when torn,
 * foreign or of another size, EINVAL for fewer bytes than the 48-byte header. */
ZT_EXPORT int ZTSimCheckFrame(const void *frame, uint64_t bytes, uint32_t *frameID);
ZT_EXPORT int ZTSimCheckFrameNode(const void *frame, uint64_t bytes, uint32_t *frameID,
                                  uint32_t *node);

/* CoaXPress boards (board-type codes 4, 5 and 11 to 18) and their cameras. A camera is attached
 * to the board of `node` and named afterwards by any host link (0 to 3) wired to it; the calls
 * answer ENXIO for a node of another board, ENOENT when nothing is wired to the host link. */

/* Attaches the camera that the description file `path` gives (NULL: the built-in camera; the
 * format is in sim/README.md): `wiring[l]` is the camera connection on host link l, -1 none.
 * EBUSY when one of the host links is wired already, ENOSPC with four cameras on the board,
 * EINVAL for a bad description or wiring (a host link the board lacks, a connection the camera
 * lacks or wired twice), ENOMEM when its device description cannot be stored. */
ZT_EXPORT int ZTSimCXPAttachCamera(unsigned node, const char *path, const int wiring[4]);
/* Removes the camera wired to `hostLink` from all its host links. */
ZT_EXPORT int ZTSimCXPDetachCamera(unsigned node, unsigned hostLink);
/* Camera memory by device address, without access rules and without answering anything;
 * bytes in address order (a register's most significant byte first). EFAULT when a byte is
 * not mapped. DeviceLinkID is that of the connection on `hostLink`. */
ZT_EXPORT int ZTSimCXPPeek(unsigned node, unsigned hostLink, uint32_t address, void *bytes,
                           uint32_t size);
ZT_EXPORT int ZTSimCXPPoke(unsigned node, unsigned hostLink, uint32_t address, const void *bytes,
                           uint32_t size);
/* The same for one 32-bit register. */
ZT_EXPORT int ZTSimCXPPeekRegister(unsigned node, unsigned hostLink, uint32_t address,
                                   uint32_t *value);
ZT_EXPORT int ZTSimCXPPokeRegister(unsigned node, unsigned hostLink, uint32_t address,
                                   uint32_t value);
/* Time from COM_SEND_GO until an answer stands whole in the receive FIFO. */
ZT_EXPORT int ZTSimCXPSetLatency(unsigned node, unsigned hostLink, uint64_t ns);
/* FIFO size fields of a host link (words; 0 means 1024; at most 4096). */
ZT_EXPORT int ZTSimCXPSetFifoSizes(unsigned node, unsigned hostLink, uint32_t sendWords,
                                   uint32_t rcvWords);

/* Camera faults, named (ZTSimCXPFaultName lists them, index from 0 until it answers NULL) and
 * described in sim/README.md. `hostLink` 255 is any host link of the board; `count` 1 acts on
 * the next use, N the next N, -1 every use, 0 removes the fault. */
ZT_EXPORT const char *ZTSimCXPFaultName(unsigned index);
ZT_EXPORT int ZTSimCXPInjectFault(unsigned node, unsigned hostLink, const char *name,
                                  uint32_t value, uint32_t value2, int count);
ZT_EXPORT int ZTSimCXPClearFaults(unsigned node);

/* Link physics of the camera on a host link (all its connections). A camera is powered while
 * any of its wired links has PoCXP (enable bit 15 of CON104+32n, or `autoPower`) or it has its
 * own supply; it boots `bootNs` after power comes, and its links align `alignNs` after boot, a
 * speed change or the end of a link reset (`resetNs`), at its speed when the board runs it. */
typedef struct tZTsimCXPLinkPhysics {
	uint32_t autoPower;     /* 1 (attach default): a wired link has power without its bit */
	uint32_t externalPower; /* the camera has its own supply */
	uint64_t bootNs, alignNs, resetNs;
	uint32_t speedMask;   /* bit n: speed code 0x20 + 8n runs (n 1 to 7); 0: all of them */
	uint32_t unsupported; /* a speed it cannot run: 0 refused (0x41), 1 ignored, 2 lost */
	uint32_t resetWord;   /* LinkConfig after a link reset; 0: LinkConfigDefault */
} tZTsimCXPLinkPhysics;
ZT_EXPORT int ZTSimCXPSetLinkPhysics(unsigned node, unsigned hostLink,
                                     const tZTsimCXPLinkPhysics *physics);
/* A host link's count of lost alignments (LOST_ALIGN_CNT). */
ZT_EXPORT int ZTSimCXPLostAligns(unsigned node, unsigned hostLink);
/* The node's front-end resets since the set's reset: PFG_RESET (CON358 bit 0) written 1, then
 * 0. -1 for a node that is not a CoaXPress board's. */
ZT_EXPORT int ZTSimCXPResetPulses(unsigned node);

/* Packet log of a board: every command packet a host link sent, as its camera decoded it. */
#define ZT_SIM_CXP_LOG_WORDS 16
#define ZT_SIM_CXP_LOG_DATA 256
typedef struct tZTsimCXPPacket {
	uint64_t time; /* simulator clock (ns) when COM_SEND_GO handed the packet over */
	uint32_t hostLink;
	int32_t camera;   /* camera index on the board, -1 when no aligned camera took it */
	uint32_t words;   /* words of the packet, its CRC word included */
	int32_t tag;      /* tag byte of a CoaXPress 2.0 packet, -1 without tag word */
	uint32_t command; /* bits 24-31 of the command word */
	uint32_t size;    /* bits 0-23 of the command word */
	uint32_t address;
	uint32_t crcReceived, crcComputed;
	uint32_t crcOk;
	int32_t answer;     /* acknowledgement code of the final answer, -1 when none is sent */
	uint32_t replyCrc;  /* CRC word of a read answer, 0 without */
	uint32_t dataBytes; /* payload: the data written, or the data a read answer carries */
	uint32_t raw[ZT_SIM_CXP_LOG_WORDS]; /* the packet's first words as sent */
	uint8_t data[ZT_SIM_CXP_LOG_DATA];  /* the payload's first bytes, in address order */
} tZTsimCXPPacket;
/* Packets kept (the last 256), oldest first; ENOENT beyond them. */
ZT_EXPORT int ZTSimCXPPacketCount(unsigned node);
ZT_EXPORT int ZTSimCXPPacketEntry(unsigned node, unsigned index, tZTsimCXPPacket *entry);
ZT_EXPORT int ZTSimCXPPacketLogClear(unsigned node);

/* Events and heartbeats (sim/README.md). The camera on `hostLink` sends an event packet of
 * `words` data words (at most 512) with `tag`; its connection ID is the camera's
 * MasterHostLinkID. A packet goes out once the one before it is acknowledged with that one's
 * tag, up to four wait. `fault` (NULL or "" none; ZTSimCXPEventFaultName lists them) shapes
 * the packet with `value` and `value2`. ENOSPC with four packets waiting already. */
ZT_EXPORT const char *ZTSimCXPEventFaultName(unsigned index);
ZT_EXPORT int ZTSimCXPInjectEvent(unsigned node, unsigned hostLink, uint32_t tag,
                                  const uint32_t *data, uint32_t words, const char *fault,
                                  uint32_t value, uint32_t value2);
/* Event acknowledgements the board sent (EVENT_SEND_ONE_ACK), the last 64, oldest first. */
typedef struct tZTsimCXPEventAck {
	uint64_t time; /* simulator clock (ns) */
	uint32_t hostLink;
	uint32_t tag;     /* EVENT_TAG_TO_SEND at that moment */
	uint32_t matched; /* 1 when it named the packet the camera waited on */
	uint32_t pad;
} tZTsimCXPEventAck;
ZT_EXPORT int ZTSimCXPEventAckCount(unsigned node);
ZT_EXPORT int ZTSimCXPEventAckEntry(unsigned node, unsigned index, tZTsimCXPEventAck *ack);
/* A heartbeat from the camera on `hostLink`: its time and a heartbeat word; the board keeps
 * them with its host time of reception and raises HB_RCVD. */
ZT_EXPORT int ZTSimCXPInjectHeartbeat(unsigned node, unsigned hostLink, uint64_t cameraTime,
                                      uint32_t word);
/* Frames. A node's camera is the one whose master connection sits on the host link of the
 * frame grabber's number; it streams at its own Width, Height, PixelFormat and
 * DeviceTapGeometry. Why the node's last due frame was not captured: "none" (it was),
 * "stopped", "no camera", "link down" (no frame), or the DMA errors "window", "width",
 * "height", "pixel format", "packing", "tap geometry" (NULL on another board). */
ZT_EXPORT const char *ZTSimCXPLastRefusal(unsigned node);

/* The parallel NOR flash of a first-revision Hollis board (board types 4 and 5 whose master
 * node reads FPGA_ID 1, CON357 bits 16-23; a reset gives the masters of Hollis and Ulo boards
 * id 1), one per physical board, behind CON500 (data) and CON501 (address and strobes) of each
 * of its nodes: a JEDEC word-mode chip of `words` 16-bit words (0x40000, four sectors of
 * 0x10000, after a reset; a power of two from 0x10000 to 0x40000), the upper address lines
 * not connected. The calls answer EINVAL on any other board. */
typedef struct tZTsimNorFlashCounts {
	uint32_t cycles;      /* write cycles latched (WE rising with CE set) */
	uint32_t programs;    /* word programs started */
	uint32_t erases;      /* sector erases started */
	uint32_t badCycles;   /* cycles out of sequence, while busy, or with OE, WP, RST or BE set */
	uint32_t statusReads; /* reads answered with the status of a program or erase */
} tZTsimNorFlashCounts;
ZT_EXPORT int ZTSimNorFlashSetSize(unsigned node, uint32_t words);
/* Status reads a program and a sector erase stay busy for (2 and 8 after a reset). */
ZT_EXPORT int ZTSimNorFlashSetBusyReads(unsigned node, uint32_t program, uint32_t erase);
/* Fault: every word program (`which` bit 0) or sector erase (bit 1) started while it holds
 * stays busy, DQ7 never showing the data; 0 also ends one held so. A program that would have to
 * raise a 0 bit never ends either, until the chip's reset command (0xF0). */
ZT_EXPORT int ZTSimNorFlashHoldBusy(unsigned node, uint32_t which);
/* Words of the flash without bus cycles (EINVAL past its size). */
ZT_EXPORT int ZTSimNorFlashPeek(unsigned node, uint32_t word, uint16_t *words, uint32_t count);
ZT_EXPORT int ZTSimNorFlashPoke(unsigned node, uint32_t word, const uint16_t *words,
                                uint32_t count);
ZT_EXPORT int ZTSimNorFlashCounts(unsigned node, tZTsimNorFlashCounts *counts);

/* First-generation boards (board-type codes 1 to 3); the calls answer EINVAL on any other
 * board. The model is described in sim/README.md. */

/* Inputs the board reads from its connectors, named "GPIN0" to "GPIN4" (CON3 bits 25-29),
 * "TRIG_DIFF", "TRIG_TTL", "TRIG_OPTO", "ENC_DIFF", "ENC_TTL", "ENC_OPTO" (CON5 bits 8-13) and
 * "FEN" (CON5 bit 26); register writes leave them alone. */
ZT_EXPORT int ZTSimGen1SetInput(unsigned node, const char *name, int level);
/* Interrupt sources "HW", "TRIG", "SERIAL", "QUAD", "CTAB", "EOF" and "OVSTEP" (driver signals
 * 0 to 6): one event, counted and signalled only while its enable bit and ENINT_ALL (CON4 bit 8)
 * are set; EAGAIN when they were not. Frames signal QUAD and EOF by themselves. */
ZT_EXPORT int ZTSimGen1RaiseEvent(unsigned node, const char *name);
/* Faults, named (ZTSimGen1FaultName lists them, index from 0 until it answers NULL):
 * "AQSTAT stuck" (AQSTAT reads 2), "DMA busy stuck" (DMA_PLDA_BUSY reads 1), "not RLE" (CTAB_RLE
 * reads 0), "FORMAT read-only" (writes of CON10 leave FORMAT, bits 17-21, alone). `count` 1 acts
 * on the next read of the register (write of CON10), N the next N, -1 every one, 0 removes the
 * fault. */
ZT_EXPORT const char *ZTSimGen1FaultName(unsigned index);
ZT_EXPORT int ZTSimGen1InjectFault(unsigned node, const char *name, int count);
/* `on` 1 (after a reset): ZT_CTAB_WRITE is refused with EBUSY while CTABHOLD (CON2 bit 14) is 0;
 * 0 lets tables in whatever CTABHOLD says. */
ZT_EXPORT int ZTSimGen1SetStrictCtab(unsigned node, int on);
/* The CTAB store's writes since the reset (the last 64 kept, oldest first): each table the
 * driver stored and each register write that reached RLE_LOAD (CON8 bits 24-31), with CTABHOLD
 * and CL_DISABLE (CON4 bit 20) as they were at that moment; the count is 0 on another board.
 * ENOENT beyond them. */
typedef struct tZTsimGen1CtabWrite {
	uint32_t rleLoad; /* 0 a table, 1 the RLE_LOAD byte */
	uint32_t offset;  /* of a table: 0 horizontal, 256 vertical */
	uint32_t value;   /* RLE_LOAD after the write */
	uint32_t hold;    /* CTABHOLD, 0 or 1 */
	uint32_t disable; /* CL_DISABLE, 0 or 1 */
} tZTsimGen1CtabWrite;
ZT_EXPORT int ZTSimGen1CtabLogCount(unsigned node);
ZT_EXPORT int ZTSimGen1CtabLogEntry(unsigned node, unsigned index, tZTsimGen1CtabWrite *entry);
/* The camera on a first-generation node: image width, height and bit depth (at most 16), and
 * its frame period (as ZTSimSetFramePeriod). A reset gives the board's camera: 640 x 480 x 8 on
 * a Pilar, 1024 x 768 x 10 on a PilarDIF, 1280 x 1024 x 12 on a Tessel. */
ZT_EXPORT int ZTSimGen1SetCamera(unsigned node, uint32_t width, uint32_t height, uint32_t bits,
                                 uint64_t periodNs);
ZT_EXPORT int ZTSimGen1GetCamera(unsigned node, uint32_t *width, uint32_t *height,
                                 uint32_t *bits);
/* A frame due is captured only when the DMA record's width is ACPL (CON10 bits 0-16, 0 counting
 * 0x20000) times the pixels per clock of the board's FORMAT, its height ALPF (CON18 bits 0-16;
 * twice that for FORMAT 2 with VID_SOURCE 0 or 1), its window inside the camera's image, and
 * both CTAB tables were stored under CTABHOLD since the reset or firmware load; otherwise the
 * DMA fails (error bit 0x4, state 5). Why the last due frame was refused: "none", "width",
 * "lines", "camera" or "CTAB" (NULL on another board). */
ZT_EXPORT const char *ZTSimGen1LastRefusal(unsigned node);

/* The UART at CON52 to CON63 (one per node, one per board on Tessel). `on` 1: bytes leave and
 * arrive at once instead of one character time apart. */
ZT_EXPORT int ZTSimGen1UartFast(unsigned node, int on);
/* UART faults, named (ZTSimGen1UartFaultName lists them): "THRE never set", "TEMT never set",
 * "LSR bit 7 set"; `count` as for ZTSimGen1InjectFault, counted in reads of CON61. */
ZT_EXPORT const char *ZTSimGen1UartFaultName(unsigned index);
ZT_EXPORT int ZTSimGen1UartInjectFault(unsigned node, const char *name, int count);

/* The Camera Link camera on a board's serial port (first-generation and Orvik boards; EINVAL
 * on boards without one). Modes: "scripted" (answers the replies added for a command), "echo" (sends
 * back each byte), "silent", "streaming" (`value` bytes reach the driver's ring at every
 * look of the board, without end). Reset: scripted, empty script, 9600 baud, clock stopped. */
ZT_EXPORT int ZTSimCLCameraSetMode(unsigned node, const char *mode, uint32_t value);
/* A reply for a command (at most 64 bytes each, 8 entries; ENOSPC beyond). */
ZT_EXPORT int ZTSimCLCameraAddReply(unsigned node, const uint8_t *command, uint32_t commandBytes,
                                    const uint8_t *reply, uint32_t replyBytes);
/* The answer to a line ended by a carriage return that no reply matches (0 bytes: none, as
 * after a reset). */
ZT_EXPORT int ZTSimCLCameraSetFallback(unsigned node, const uint8_t *reply, uint32_t replyBytes);
/* The camera's line speed; bytes at another speed do not reach it (0: 9600). */
ZT_EXPORT int ZTSimCLCameraSetBaud(unsigned node, uint32_t baud);
/* Pixel clock: while it runs, PCOUNT (CON4 bits 23-24) moves at every read of CON4. */
ZT_EXPORT int ZTSimCLCameraSetClock(unsigned node, int on);
/* The bytes the camera received since the reset (the first 4096 kept) and their count. */
ZT_EXPORT int ZTSimCLCameraHeard(unsigned node, uint8_t *bytes, uint32_t size, uint32_t *count);

#ifdef __cplusplus
}
#endif

#endif /* ZT_SIM_H */
