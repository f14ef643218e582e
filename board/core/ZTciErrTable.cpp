// The texts of the library's status codes and ErrStr.
#include "board/core/ZTciLibBase.h"

#include <cstring>

namespace {

// Indexed by code - kCIEfirstEC.
const char *const sErrTable[] = {
	"no access to Zentrel /dev/video<n>",
	"parameter out of range",
	"could not allocate memory",
	"invalid tCIp",
	"unexpected NULL argument",
	"arg not valid for frame grabber",
	"camera not initialized",
	"DMA, poll, mmap, etc. not configured",
	"board not or already open w/exclusive write",
	"board already open w/write access",
	"no write access to DMA buffers",
	"do not have write permission",
	"error opening/reading file",
	"could not flash, mmap(), etc.",
	"bad file format",
	"file has bad CRC",
	"error parsing file",
	"could not find file",
	"no ZENTREL_INSTALL_DIRS in environment",
	"driver/library version mismatch",
	"invalid install directory tree",
	"operation not supported on hardware",
	"operation invalid in this state",
	"no such data",
	"possible DMA into undelivered frame",
	"HW and OVSTEP detected",
	"DMA aborted and did not terminate",
	"user-allocated DMA buffer gone",
	"no undelivered data",
	"not enough released buffers",
	"bufferID not on history list",
	"consume buffers not configured",
	"invalid bufferID or frameID",
	"timeout expired error",
	"acquisition was aborted",
	"resource in use",
	"resource not initialized",
	"only master VFG can do this",
	"incompatible master VFG setting",
	"device revision unsupported by this board",
	"HW error detected",
	"OVSTEP error detected",
	"platform error (no DirectGMA/GPUDirect support)",
	"no config data in driver store",
	"no init or config not applied",
	"operation canceled",
	"function not available",
};
static_assert(sizeof sErrTable / sizeof sErrTable[0] == kCIEerrCodeLast - kCIEfirstEC);

// Codes outside the table are written here; per thread, so that waits running in
// several threads cannot overwrite each other's text.
thread_local char tErrBuffer[100];

} // namespace

const char *cZTVFG::ErrStr(int code)
{
	if (code == kCIEnoErr)
		return "no error";
	if (code >= kCIEfirstEC && code < kCIEerrCodeLast)
		return sErrTable[code - kCIEfirstEC];
	if (code > 0 && strerrorname_np(code)) {
		// The GNU form may return a static text instead of filling the buffer.
		const char *text = strerror_r(code, tErrBuffer, sizeof tErrBuffer);
		if (text != tErrBuffer)
			std::snprintf(tErrBuffer, sizeof tErrBuffer, "%s", text);
	} else {
		std::snprintf(tErrBuffer, sizeof tErrBuffer, "%d is unknown err code", code);
	}
	return tErrBuffer;
}
