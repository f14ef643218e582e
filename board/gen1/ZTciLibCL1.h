// The first-generation Camera Link serial feature cZTVFGCL1: the 16550-style UART at CON52 to
// CON63, port ownership across processes and the UART claim.
#pragma once

#include "board/core/ZTciLibSerialClaim.h"

class cZTVFGCL1 : public cZTserialClaim
{
public:
	cZTVFGCL1(unsigned deviceIndex, unsigned openFlags);

	~cZTVFGCL1() override;           // 1, 2
	tCIRC VerifyInstance() override; // 3
	int CLclockDetected() override;  // 45
	tCIRC CLinit(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits,
	             tCIU32 baudMultiple) override;                            // 46
	tCIRC CLgetBytesAvail(tCIU32 *count) override;                         // 47
	tCIRC CLreadBytes(tCIU32 size, tCIU32 *count, tCIU8 *buffer) override; // 48
	tCIRC CLwriteBytesToFIFO(tCIU32 count, tCIU8 *data) override;          // 49
	tCIRC CLwriteBytes(tCIU32 count, tCIU8 *data) override;                // 50
	tCIRC CLgetOutputFIFOstatus(tCIU32 *state) override;                   // 51
	tCIRC CLinfo(tCIU32 *dataBits, tCIU32 *parity, tCIU32 *stopBits,
	             tCIU32 *baud) override;      // 52
	tCIRC CLloopback(tCIU32 on) override;     // 53
	tCIRC CLterm() override;                  // 55
	tCIRC AfterLoadFirmware() override;       // 100
	// The hardware claim of the board's one UART; boards without one claim nothing.
	virtual tCIRC DoClaimUART();
	virtual tCIRC DoUnclaimUART();

	// Serial interrupt at the board: ENINT_SER with ENINT_ALL on, ENINT_SER alone off.
	tCIRC InterruptEnableCL(tCIU32 on);

	// The largest receive count seen since the last read, for the read trace.
	static tCIU32 sMaxBytesAvail;

protected:
	tCIRC CLsetOurs(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple);
	tCIRC IsItOurs() { return SerialIsOurs(ownerLock); }
	// Room for one more byte within ten rounds of polls and character-time sleeps.
	bool WaitRoomAvail(unsigned charTimeUs);
	unsigned CharTimeUs(const char *who);

	tCIRC SerialClaimHardware(bool &fresh) override;
	void SerialDropHardware() override { uartClaimed = 0; }

	static constexpr uint32_t kHeadGuardCL1 = 0x434C3148u; // "CL1H"
	static constexpr uint32_t kTailGuardCL1 = 0x434C3154u; // "CL1T"

	uint32_t mHeadGuardCL1 = 0;
	uint32_t ownerLock = 0;   // descriptor counter under which this object stored slot 6
	uint32_t baudRate = 0;    // bits per second while the port is open
	uint32_t uartClaimed = 0; // 1 while the hardware claim is held
	uint32_t mTailGuardCL1 = 0;

private:
	tCIRC Open(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple);
};

// Inline: the family's check of every entry folds it in.
inline tCIRC cZTVFGCL1::VerifyInstance()
{
	return mHeadGuardCL1 == kHeadGuardCL1 && mTailGuardCL1 == kTailGuardCL1 ? kCIEnoErr : kCIEbadToken;
}
