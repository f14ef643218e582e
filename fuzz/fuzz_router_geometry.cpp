// The pixel router's geometry: start-step building and routing from any numbers.
#include "PRD.h"
#include "ZTfuzzInput.h"

// Feeds one set of numbers to the step builder and both router constructors, deleting a handle
// only after a 0 return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzWords in(data, size);
	const ZTU32 width = in.next(), zones = in.next(), taps = in.next(), ext = in.next(),
	            options = in.next();
	ZTS32 start[PRD_MAX_TAPS], step[PRD_MAX_TAPS];
	for (int t = 0; t < PRD_MAX_TAPS; t++) {
		start[t] = ZTS32(in.next());
		step[t] = ZTS32(in.next());
	}
	ZTS32 builtStart[PRD_MAX_TAPS] = {}, builtStep[PRD_MAX_TAPS] = {};
	StartStepArrayBuild(width, zones, taps, ext, builtStart, builtStep);
	void *handle = nullptr;
	if (PixelRouterCreate(width, zones, taps, ext, start, step, options, &handle) == 0)
		PixelRouterDelete(handle);
	handle = nullptr;
	// PixelRouterCreate may have rewritten start and step in place, so this can schedule built or
	// swapped values instead of the raw input.
	if (PixelRouterCreateEx(taps, start, step, &handle) == 0)
		PixelRouterDelete(handle);
	return 0;
}
