// CLAllSerial: a camera's Camera Link serial port through a board of its own (Python
// clsCLAllSerial).
#pragma once

#include "module/BufAqModule/BufferedAcquisition.h"

#include "ZTciTypes.h"

#include <memory>
#include <string>

enum class Parity : tCIU32 { None = 0, Odd = 1, Even = 2 };
enum class StopBits : tCIU32 { SB_1 = 1, SB_2 = 2, SB_1_5 = 3 };
enum class BaudRates : tCIU32 {
	CLBaudRate9600 = 1,
	CLBaudRate19200 = 2,
	CLBaudRate38400 = 4,
	CLBaudRate57600 = 6,
	CLBaudRate115200 = 12,
	CLBaudRate230400 = 24,
	CLBaudRate460800 = 48,
	CLBaudRate921600 = 96,
	CLBaudRateAutoMax = 100,
};

class CLAllSerial
{
public:
	CLAllSerial();
	// Shares acq's board; not offered to Python.
	explicit CLAllSerial(const BufferedAcquisition &acq);

	// Console form: asks for a board unless one is held, which must be Camera Link.
	void SerialInit(Parity parity, StopBits stopBits, BaudRates baudRate, tCIU32 dataBits);
	// Opens board sNdx, refused while this object holds an open board.
	void SerialInit(int sNdx, Parity parity, StopBits stopBits, BaudRates baudRate,
	                tCIU32 dataBits);
	void SerialSettings(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudRate);
	// Keeps data bits, parity and stop bits as the port reports them.
	void SetBaudRate(BaudRates baudRate);
	// Terminates the port; closes the board only when a SerialInit of this object opened it.
	void SerialClose();
	tCIU32 GetNumBytesAvailable();
	// Sends the bytes exactly as given, NULs too; answers 0.
	tCIU32 SerialWrite(const std::string &message);
	// Reads until NumBytesToRead bytes or more have come; raises "SerialRead() Timeout." when
	// SerialTimeout ms have passed after a read. Ctrl-C raises KeyboardInterrupt.
	std::string SerialRead(tCIU32 NumBytesToRead, tCIU32 SerialTimeout);

	bool isCL() const { return _BrdCL; }

private:
	// The port's stop-bit code for a StopBits value on this board.
	tCIU32 stopBitCode(tCIU32 stopBits) const;
	// Runs `call(handle)` with the interpreter lock released and the board's lock held, so that
	// one caller at a time uses the port; the handle is null unless the port's board is still
	// open.
	template <class Call> auto onPort(Call &&call) const;
	// CiCLinit with the board's lock held; raises with the C interface's text.
	static void init(tCIp h, tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudRate);
	void init(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudRate);

	tCIp _sCIp = nullptr;
	std::unique_ptr<BufferedAcquisition> _BufAq;
	bool _BrdCL = false;
	bool openMethodCalledFlag = false;
};
