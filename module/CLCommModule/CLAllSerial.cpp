// The Camera Link serial port of a board: opening, settings, writes and bounded reads.
#include "module/CLCommModule/CLAllSerial.h"

#include "module/utils/boardCall.h"

#include "ZTci.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using ZTpy::check;
using ZTpy::unlocked;

template <class Call> auto CLAllSerial::onPort(Call &&call) const
{
	const tCIp port = _sCIp;
	return ZTpy::onBoard(_BufAq->boardRecord(), [&](tCIp current) {
		// A board closed through another holder leaves a handle that must not be used.
		return call(port && port == current ? port : nullptr);
	});
}

CLAllSerial::CLAllSerial() : _BufAq(std::make_unique<BufferedAcquisition>())
{
}

CLAllSerial::CLAllSerial(const BufferedAcquisition &acq)
    : _BufAq(std::make_unique<BufferedAcquisition>(acq))
{
}

tCIU32 CLAllSerial::stopBitCode(tCIU32 stopBits) const
{
	// First-generation UARTs count stop bits from 0 (one, two, one and a half); a value
	// without a code there is passed on as one the port refuses.
	if (_BufAq->getProperties()._FamilyName != "M52")
		return stopBits;
	return stopBits >= 1 && stopBits <= 3 ? stopBits - 1 : 0xFFFFFFFFu;
}

void CLAllSerial::init(tCIp h, tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits,
                       tCIU32 baudRate)
{
	check(CiCLinit(h, dataBits, parity, stopBits, baudRate));
}

void CLAllSerial::init(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits, tCIU32 baudRate)
{
	onPort([&](tCIp h) { init(h, dataBits, parity, stopBits, baudRate); });
}

void CLAllSerial::SerialInit(int sNdx, Parity parity, StopBits stopBits, BaudRates baudRate,
                             tCIU32 dataBits)
{
	if (_BufAq->isBoardOpen())
		throw std::runtime_error("The board with the given index is already open.");
	try {
		_BufAq->Open(sNdx, OpenOptions::Initialize);
	} catch (const pybind11::error_already_set &) {
		throw;
	} catch (const std::exception &e) {
		if (_BufAq->isBoardOpen())
			openMethodCalledFlag = true;
		throw std::runtime_error(e.what());
	}
	openMethodCalledFlag = true;
	_sCIp = _BufAq->boardHandle();
	init(dataBits, tCIU32(parity), stopBitCode(tCIU32(stopBits)), tCIU32(baudRate));
}

void CLAllSerial::SerialInit(Parity parity, StopBits stopBits, BaudRates baudRate,
                             tCIU32 dataBits)
{
	if (!_BufAq->isBoardOpen()) {
		try {
			_BufAq->Open(true, OpenOptions::Initialize);
		} catch (const pybind11::error_already_set &) {
			throw; // Ctrl-C in the dialog stays a KeyboardInterrupt
		} catch (const std::exception &e) {
			if (_BufAq->isBoardOpen())
				openMethodCalledFlag = true;
			throw std::runtime_error(e.what());
		}
		openMethodCalledFlag = true;
	} else {
		openMethodCalledFlag = false;
	}
	if (_BufAq->getProperties()._InterfaceType != InterfaceType::CL) {
		_BrdCL = false;
		throw std::runtime_error("Selected board is not CameraLink.");
	}
	_BrdCL = true;
	_sCIp = _BufAq->boardHandle();
	init(dataBits, tCIU32(parity), stopBitCode(tCIU32(stopBits)), tCIU32(baudRate));
}

void CLAllSerial::SerialSettings(tCIU32 dataBits, tCIU32 parity, tCIU32 stopBits,
                                 tCIU32 baudRate)
{
	const tCIU32 stopCode = stopBitCode(stopBits);
	onPort([&](tCIp h) {
		CiCLterm(h);
		init(h, dataBits, parity, stopCode, baudRate);
	});
}

void CLAllSerial::SetBaudRate(BaudRates baudRate)
{
	onPort([&](tCIp h) {
		tCIU32 dataBits = 0, parity = 0, stopBits = 0, oldRate = 0;
		check(CiCLinfo(h, &dataBits, &parity, &stopBits, &oldRate));
		// The port reports its own stop-bit code: it goes back as it came.
		CiCLterm(h);
		init(h, dataBits, parity, stopBits, tCIU32(baudRate));
	});
}

void CLAllSerial::SerialClose()
{
	onPort([](tCIp h) { return CiCLterm(h); });
	if (openMethodCalledFlag) {
		_BufAq->Close();
		_sCIp = nullptr; // the handle of a closed board is never used again
	}
}

tCIU32 CLAllSerial::GetNumBytesAvailable()
{
	tCIU32 count = 0;
	check(onPort([&](tCIp h) { return CiCLgetBytesAvail(h, &count); }));
	return count;
}

tCIU32 CLAllSerial::SerialWrite(const std::string &message)
{
	std::string bytes = message;
	check(onPort([&](tCIp h) {
		return CiCLwriteBytes(h, tCIU32(bytes.size()), reinterpret_cast<tCIU8 *>(bytes.data()));
	}));
	return 0;
}

std::string CLAllSerial::SerialRead(tCIU32 NumBytesToRead, tCIU32 SerialTimeout)
{
	using clock = std::chrono::steady_clock;
	const clock::time_point start = clock::now();
	const auto limit = std::chrono::milliseconds(SerialTimeout);
	std::string result;
	size_t total = 0;
	tCIU8 buffer[1024];
	while (total < NumBytesToRead) {
		tCIU32 count = 0;
		check(onPort(
		    [&](tCIp h) { return CiCLreadBytes(h, sizeof buffer, &count, buffer); }));
		// Nothing yet: give the camera a moment instead of spinning on the port, the board
		// free for other callers meanwhile.
		if (count == 0)
			unlocked([] {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				return 0;
			});
		count = std::min<tCIU32>(count, sizeof buffer);
		result.append(reinterpret_cast<const char *>(buffer), count);
		total += count;
		if (clock::now() - start > limit)
			throw std::runtime_error("SerialRead() Timeout.");
		if (PyErr_CheckSignals() != 0)
			throw pybind11::error_already_set();
	}
	return result;
}
