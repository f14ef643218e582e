// The driver records of a DMA set-up and the scatter-gather frame walk, shared by both engines.
#include "board/core/ZTdmaRecords.h"

namespace
{

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
	return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

} // namespace

tCIRC ZTsendDMASetup(cZTVFG &board, const tZTbufferSetup &setup, const void *memory, uint64_t size)
{
	const uint32_t before = board.SetupGeneration();
	tCIRC rc;
	if (!memory) {
		tZTbufferSetup record = setup;
		rc = board.ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &record);
	} else {
		tZTreqUserDMA record{};
		record.setup = setup;
		record.pointer = uint64_t(reinterpret_cast<uintptr_t>(memory));
		record.size = size;
		rc = board.ZTioctl(int(ZT_USER_DMA_SETUP), &record);
	}
	// The buffers the driver counted frames into are gone, whatever comes next.
	if (rc == kCIEnoErr)
		board.BuffersReplaced(before);
	return rc;
}

tZTsgWalk ZTwalkSGlist(const tCISGentry *list, uint64_t count, uint64_t frameBytes)
{
	tZTsgWalk walk{0, 0, 0, -1, 0, 0};
	for (uint64_t i = 0; i < count; ++i)
		walk.total = saturatingAdd(walk.total, list[i].byteCount);
	walk.frames = walk.total / frameBytes;
	walk.remainder = walk.total % frameBytes;

	// Frame k takes entries until their sum reaches the frame size; more is a straddle.
	uint64_t sum = 0, frame = 0;
	for (uint64_t i = 0; i < count; ++i) {
		sum = saturatingAdd(sum, list[i].byteCount);
		if (sum > frameBytes) {
			walk.straddleEntry = int64_t(i);
			walk.straddleFrame = frame;
			walk.straddleSum = sum;
			break;
		}
		if (sum == frameBytes) {
			sum = 0;
			++frame;
		}
	}
	return walk;
}
