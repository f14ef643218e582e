// Ownership of a board's camera serial port across processes, shared by the serial features of
// both generations: the owner record in descriptor slot 6, the claim loop, the ownership check,
// the owner's settings, the release, and the serial trace.
#pragma once

#include <cstdint>

#include "board/core/ZTciLibBase.h"

// What a claim records of the port: the settings as the owner opened it.
struct tZTserialSettings {
	tCIU32 dataBits;
	tCIU32 parity;
	tCIU32 stopBits;
	tCIU32 baud; // bits per second
};

// The texts of a feature; the formats take the arguments named after them.
struct tZTserialTexts {
	const char *messageTitle; // log title of messages
	const char *errorTitle;   // log title of errors
	const char *claimRetry;   // store count
	const char *claimFail;    // error text
	const char *claimHave;    // store count
	const char *claimGaveUp;  // rounds (an error)
	const char *deadOwner;    // process id
	const char *checkNoKey;   // key (an error)
	const char *checkOther;   // our lock, the driver's (an error)
	const char *infoEntry;
	const char *infoNoKey;   // key (an error)
	const char *release;     // device index, lock
	const char *traceFormat; // how a trace line reaches the trace callback, with the text
	const char *displaySet;  // the new trace callback (a pointer)
};

// A serial feature derives from this beside its other parts and keeps its own owner count.
class cZTserialClaim : public virtual cZTVFG
{
public:
	cZTserialClaim(unsigned deviceIndex, unsigned openFlags, const tZTserialTexts &texts)
	    : cZTVFG(deviceIndex, openFlags), mTexts(texts)
	{
	}

	static constexpr tCIU32 kOwnerSlot = 6;
	// Rounds a claim makes while its store is refused as stale.
	static constexpr int kClaimRounds = 10;
	// A trace text holds at most this many characters; bytes are traced in pieces.
	static constexpr unsigned kTraceText = 4111;
	static constexpr unsigned kTracePiece = 1024;

	// The trace callback of the port.
	tCIRC SetDebugCL(tCIdebugFn fn) override;

protected:
	// Claims the port for `settings`: 0 with `ownerLock` set, kCIEresourceBusy while another
	// object owns it. An owner whose process is gone loses the port to the claimant.
	tCIRC SerialClaim(const tZTserialSettings &settings, tCIU32 &ownerLock);
	// 0 while slot 6 still holds this object's claim.
	tCIRC SerialIsOurs(tCIU32 ownerLock);
	// The current owner's settings; any process may ask.
	tCIRC SerialInfo(tZTserialSettings &settings);
	// Empties slot 6 and forgets the claim (after the ownership check).
	tCIRC SerialRelease(tCIU32 &ownerLock);

	// Hooks of a hardware claim taken inside a claim round: `fresh` tells that the round
	// made a new one, which a round that loses the port afterwards drops again.
	virtual tCIRC SerialClaimHardware(bool &fresh)
	{
		fresh = false;
		return kCIEnoErr;
	}
	virtual void SerialDropHardware() {}
	tCIdebugFn SerialTraceFn() const { return mSerialDisplay; }

	// The trace: one line to the trace callback, lines of several threads never interleaved.
	void SerialTrace(const char *format, ...) __attribute__((format(printf, 2, 3)));
	// Bytes read or written, in hexadecimal, under `label`.
	void SerialBytes(const char *label, tCIU32 count, const tCIU8 *data);
	// Bytes waiting in the driver's receive ring; `peak` keeps the most seen since the last read.
	tCIRC SerialBytesAvail(tCIU32 *count, tCIU32 &peak);
	// Up to `size` bytes of the receive ring (after the feature's ownership check); the trace
	// names the peak seen before.
	tCIRC SerialReadBytes(tCIU32 size, tCIU32 *count, tCIU8 *buffer, tCIU32 &peak);
	// Drops what waits in the receive ring of a port just opened, at most one ring's worth: a
	// camera that keeps sending cannot hold the opening up. Texts name `who`; `traceRounds`
	// adds a line for each round.
	tCIRC SerialDrainRing(const char *who, bool traceRounds);

	// The feature's own log file when ZENTREL_FORCE_CL_LOG names one: opened by the
	// feature's constructor with lines prefixed "<tag>(<index>): ", the trace sent to it.
	void SerialLogOpen(const char *tag, unsigned deviceIndex);
	// For the feature's destructor: the port given back, then the log file closed.
	void SerialLogClose();

	// A message or an error to the log, the debug callback and the trace.
	template <typename... tArgs> void Say(bool error, const char *format, tArgs... args)
	{
		ReportFrom(kZTsourceSerial, error ? kZTlogError : kZTlogDebug,
		           error ? mTexts.errorTitle : mTexts.messageTitle, format, args...);
		if constexpr (sizeof...(tArgs) == 0)
			SerialTrace("%s", format);
		else
			SerialTrace(format, args...);
	}

	static constexpr unsigned kZTsourceSerial = 3;
	const tZTserialTexts &mTexts;
	tCIdebugFn mSerialDisplay = nullptr;

private:
	tCIRC OwnerList(tCItypedData **list);
	bool OwnerIsGone(tCItypedData *owner) const;
};
