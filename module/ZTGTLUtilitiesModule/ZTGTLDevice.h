// ZTGTLDevice: a board opened through an acquisition object of its own, and the GenTL utility
// library's device on it.
#pragma once

#include "module/BufAqModule/BufferedAcquisition.h"
#include "module/utils/boardCall.h"

#include "standin/ZTGTLUtil/ZTGTLUtil.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class BaseNode;

// The acquisition object, with the board handle the library takes.
class GTLAcquisition : public BufferedAcquisition
{
public:
	ZTGTLUtilBd boardHandle() const;
};

class ZTGTLDevice
{
public:
	ZTGTLDevice();

	static ZTGTLUtilU32 boardCount() { return 0; }
	// Console board choice, then the device on that board; closes an open device first.
	void Open();
	void Open(ZTGTLUtilU32 boardNumber);
	void Close();
	ZTGTLUtilBool isOpen() const { return _Open; }
	ZTGTLUtilU32 getBoardNumber() const { return _BrdNum; }
	std::vector<std::string> GetNodeNames() const;
	ZTGTLUtilBool nodeExists(const std::string &name) const;
	BaseNode getNode(const std::string &name) const;

	explicit operator unsigned char() const { return _Open; }
	bool operator!() const { return !_Open; }

	// Runs `call()` with the interpreter lock released and the board's lock held: the library
	// reaches the board through the C interface, one caller at a time.
	template <class Call> auto onBoard(Call &&call) const
	{
		return ZTpy::onBoard(_aqObj.boardRecord(), [&](tCIp) { return call(); });
	}
	// As onBoard, for the nodes of this device: refused with RuntimeError once the library's
	// device they came from is closed, so that no node reaches a closed device.
	template <class Call> auto onOpenDevice(Call &&call) const
	{
		const std::shared_ptr<std::atomic<bool>> open = _deviceOpen;
		return onBoard([&] {
			if (open && !*open)
				throw std::runtime_error("ZTGTL device not open.");
			return call();
		});
	}

private:
	// Steps after the board is open: the handles and the library's device.
	void openLibraryDevice(const char *refusal);

	ZTGTLDev _hZTGTLDevice = nullptr;
	ZTGTLUtilU32 _BrdNum = 0;
	ZTGTLUtilBool _Open = 0;
	ZTGTLUtilBd _hBoard = nullptr;
	GTLAcquisition _aqObj;
	// One flag per open of the library's device, shared with the nodes (and copies) made while
	// it was open; cleared by its Close with the board's lock held.
	std::shared_ptr<std::atomic<bool>> _deviceOpen;
};
