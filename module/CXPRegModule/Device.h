// Device: a CoaXPress camera's registers through a board of its own or one taken over from an
// acquisition object (Python clsDevice).
#pragma once

#include "module/BufAqModule/BufferedAcquisition.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <vector>

class Device
{
public:
	// No board: Open asks for one on the console.
	Device();
	// A copy of acq that shares its board; Open then only checks that the board is CoaXPress.
	explicit Device(const BufferedAcquisition &acq);

	// Opens a board through the console dialog unless one is held, then requires it to be
	// CoaXPress.
	void Open();
	// Closes the board only when this object's Open opened it.
	void Close();
	bool isCXP() const { return _BrdCXP; }

	tCIU32 CXPReadReg(tCIU32 address) { return _BufAq->CXPReadReg(address); }
	tCIU32 CXPReadReg(tCIU32 link, tCIU32 address) { return _BufAq->CXPReadReg(link, address); }
	pybind11::list CXPReadData(tCIU32 address, tCIU32 bytes)
	{
		return _BufAq->CXPReadData(address, bytes);
	}
	pybind11::list CXPReadData(tCIU32 link, tCIU32 address, tCIU32 bytes)
	{
		return _BufAq->CXPReadData(link, address, bytes);
	}
	void CXPWriteReg(tCIU32 address, tCIU32 value) { _BufAq->CXPWriteReg(address, value); }
	void CXPWriteReg(tCIU32 link, tCIU32 address, tCIU32 value)
	{
		_BufAq->CXPWriteReg(link, address, value);
	}
	void CXPWriteData(tCIU32 address, std::vector<tCIU8> data)
	{
		_BufAq->CXPWriteData(address, std::move(data));
	}
	void CXPWriteData(tCIU32 link, tCIU32 address, std::vector<tCIU8> data)
	{
		_BufAq->CXPWriteData(link, address, std::move(data));
	}

private:
	std::unique_ptr<BufferedAcquisition> _BufAq;
	bool _BrdCXP = false;
	bool openMethodCalledFlag = false;
	// The board came with the acquisition object it was copied from: once closed there, it is
	// gone for this object too, and Open does not go looking for another.
	bool _boardTakenOver = false;
};
