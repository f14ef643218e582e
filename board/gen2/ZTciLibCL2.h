// The second-generation Camera Link serial feature cZTVFGCL2: the camera's serial port in CON112,
// its ownership across processes (board/core/ZTciLibSerialClaim.h) and the serial trace.
#pragma once

#include <cstdint>

#include "board/core/ZTciLibSerialClaim.h"

class cZTVFGCL2 : public cZTserialClaim
{
public:
	cZTVFGCL2(unsigned index, unsigned openFlags);
	~cZTVFGCL2() override;

	tCIRC VerifyInstance() override;
	int CLclockDetected() override;
	tCIRC CLinit(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple) override;
	tCIRC CLgetBytesAvail(tCIU32 *count) override;
	tCIRC CLreadBytes(tCIU32 size, tCIU32 *count, tCIU8 *buffer) override;
	tCIRC CLwriteBytesToFIFO(tCIU32 count, tCIU8 *data) override;
	tCIRC CLwriteBytes(tCIU32 count, tCIU8 *data) override;
	tCIRC CLgetOutputFIFOstatus(tCIU32 *status) override;
	tCIRC CLinfo(tCIU32 *dataBits, tCIU32 *parity, tCIU32 *stopBits, tCIU32 *baud) override;
	tCIRC CLloopback(tCIU32 on) override;
	tCIRC CLterm() override;
	tCIRC AfterLoadFirmware() override;
	// Hooks of a hardware claim of the UART; this board has nothing to claim.
	virtual tCIRC DoClaimUART() { return kCIEnoErr; }
	virtual tCIRC DoUnclaimUART() { return kCIEnoErr; }
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;

	// Serial receive interrupt with the global enable on; serial receive alone off.
	tCIRC InterruptEnableCL(int on);

	// Fixed indices of the family's field table.
	enum tCL2field : tCIU32 {
		kFtxData = 215,
		kFtxGo = 216,
		kFrxIntEnable = 217,
		kFrxFifoClear = 218,
		kFloopback = 221,
		kFbaudRate = 222,
		kFtxReady = 226,
		kFenintAll = 349,
	};

	// The largest receive count seen since the last read, for the read trace.
	static tCIU32 sMaxBytesAvail;

protected:
	tCIRC CLsetOurs(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudMultiple);
	tCIRC IsItOurs() { return SerialIsOurs(mOwnerLock); }
	// 0 when the transmitter has room within ten rounds of polls and character-time sleeps,
	// counted from when the byte last started is due off the line.
	int WaitRoomAvail(unsigned microseconds);
	// Sleeps, to the microsecond, until the byte last started has left the line by its
	// character time (mTxDueNs); at once when it is gone already or none was started.
	void SleepUntilTxDue();
	uint64_t CharTimeNs() const;
	void CLstr(const char *format, auto... args) { SerialTrace(format, args...); }
	void CLbytes(const char *tag, tCIU32 n, const tCIU8 *data) { SerialBytes(tag, n, data); }
	unsigned CharTimeUs(bool fifo);

	// The claim round's hardware step is DoClaimUART; nothing here to drop again.
	tCIRC SerialClaimHardware(bool &fresh) override
	{
		fresh = false;
		return DoClaimUART();
	}

	static constexpr uint32_t kGuardA = 0x5A434C41u; // "ZCLA"
	static constexpr uint32_t kGuardB = 0x5A434C42u; // "ZCLB"

	uint32_t mGuardA = 0;
	uint32_t mOwnerLock = 0; // descriptor counter under which this object claimed the port
	uint32_t mBaudRate = 0;  // bits per second while open
	uint32_t mBaudCode = 0;  // one-hot code in RS232_BAUD_RATE while open
	uint64_t mTxDueNs = 0;   // library clock at which the byte last started leaves the line
	uint32_t mGuardB = 0;
};

// Inline: the family's check of every entry folds it in.
inline tCIRC cZTVFGCL2::VerifyInstance()
{
	return (mGuardA == kGuardA && mGuardB == kGuardB) ? kCIEnoErr : kCIEbadToken;
}
