// The acquisition object's access to a CoaXPress camera's register and data space.
#include "module/BufAqModule/BufferedAcquisition.h"

#include "module/utils/boardCall.h"

#include "ZTci.h"

#include <limits>
#include <memory>
#include <stdexcept>

namespace py = pybind11;
using namespace ZTpy;

namespace
{

// A board that is not CoaXPress refuses every camera operation with kCIEnotSupported.
void checkCXP(tCIRC rc)
{
	switch (rc) {
	case kCIEnoErr:
		return;
	case kCIEnotSupported:
		throw std::invalid_argument("Board is not a CXP device.");
	case kCIEtimeoutErr:
		throw std::runtime_error("Timeout waiting for acknowledgement.");
	default:
		throw std::runtime_error(CiErrStr(rc));
	}
}

} // namespace

tCIU32 BufferedAcquisition::CXPReadReg(tCIU32 address)
{
	return CXPReadReg(kCiCXPuseMasterLink, address);
}

tCIU32 BufferedAcquisition::CXPReadReg(tCIU32 link, tCIU32 address)
{
	tCIU32 value = 0;
	checkCXP(
	    onOpenBoard(_board, [&](tCIp h) { return CiCXPreadReg(h, link, address, &value); }));
	return value;
}

void BufferedAcquisition::CXPWriteReg(tCIU32 address, tCIU32 value)
{
	CXPWriteReg(kCiCXPuseMasterLink, address, value);
}

void BufferedAcquisition::CXPWriteReg(tCIU32 link, tCIU32 address, tCIU32 value)
{
	checkCXP(
	    onOpenBoard(_board, [&](tCIp h) { return CiCXPwriteReg(h, link, address, value); }));
}

py::list BufferedAcquisition::CXPReadData(tCIU32 address, tCIU32 bytes)
{
	return CXPReadData(kCiCXPuseMasterLink, address, bytes);
}

py::list BufferedAcquisition::CXPReadData(tCIU32 link, tCIU32 address, tCIU32 bytes)
{
	std::unique_ptr<tCIU8[]> buffer;
	tCIU32 got = 0;
	checkCXP(onOpenBoard(_board, [&](tCIp h) {
		if (bytes % 4)
			throw std::invalid_argument("The bytes parameter not a multiple of 4.");
		// Taken whole before the camera is asked: a count the process cannot hold is a
		// MemoryError, not a failure half-way through the transfer.
		buffer.reset(new tCIU8[bytes]);
		return CiCXPreadData(h, link, address, buffer.get(), bytes, &got);
	}));
	// Never more than was asked for, whatever the count says.
	const tCIU32 n = got < bytes ? got : bytes;
	py::list out(n);
	for (tCIU32 i = 0; i < n; i++)
		out[i] = py::int_(buffer[i]);
	return out;
}

void BufferedAcquisition::CXPWriteData(tCIU32 address, std::vector<tCIU8> data)
{
	CXPWriteData(kCiCXPuseMasterLink, address, std::move(data));
}

void BufferedAcquisition::CXPWriteData(tCIU32 link, tCIU32 address, std::vector<tCIU8> data)
{
	if (data.size() > std::numeric_limits<tCIU32>::max())
		throw std::length_error("Data list too long.");
	// An empty list still passes a valid pointer: its length of 0 goes to the board as it is.
	tCIU8 none = 0;
	tCIU8 *bytes = data.empty() ? &none : data.data();
	checkCXP(onOpenBoard(_board, [&](tCIp h) {
		return CiCXPwriteData(h, link, address, bytes, tCIU32(data.size()));
	}));
}
