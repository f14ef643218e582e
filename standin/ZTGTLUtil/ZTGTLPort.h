// The camera behind a CoaXPress board, reached over its master link: registers one aligned
// 32-bit word at a time, everything else through the data entries in control-packet pieces.
#pragma once

#include <cstdint>
#include <string>

#include "ZTGTLUtil.h"

namespace ztgtl
{

struct tPort {
	ZTGTLUtilBd board = nullptr;
	uint32_t chunk = 4; // bytes one control packet carries, a multiple of 4

	bool open() const { return board != nullptr; }
	// `size` bytes at a device address, in address order; ZTGTL_ERR_CAMERA when an access is
	// refused, answered short or the span leaves the 32-bit space (`why`, when given, says
	// which).
	ZTGTLUtilStatus read(uint64_t address, uint8_t *bytes, uint64_t size,
	                     std::string *why = nullptr) const;
	ZTGTLUtilStatus write(uint64_t address, const uint8_t *bytes, uint64_t size) const;
};

// Connects to the camera of `board` and reads its XML description through the bootstrap
// manifest: the port (with the camera's control packet size) and the text, or false and why.
bool readCameraXml(ZTGTLUtilBd board, tPort &port, std::string &text, std::string &why);

} // namespace ztgtl
