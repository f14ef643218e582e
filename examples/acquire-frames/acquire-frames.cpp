// Acquires frames from a (simulated) board into the driver's buffers and saves each as a PGM file.
//
// No board family is built into the library yet, so this drives the board core directly: a DMA
// set-up, the frame-buffer map, a continuous acquisition and frame delivery. Once a family lands,
// the same job is a camera file and the C interface's acquisition entries.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZTsim.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTciLibBaseTools.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kBuffers = 4;

// The board core on one node, as a second-generation DMA engine would set it up.
class cAcquireBoard : public cZTVFGtool
{
public:
	explicit cAcquireBoard(unsigned node) : cZTVFGtool(node, O_RDWR)
	{
		mIntOpt[kZTioGen2] = 1;
		mIntOpt[kZTioDMAgen] = 2;
	}
};

int fail(const char *what, tCIRC rc)
{
	std::fprintf(stderr, "acquire-frames: %s failed: %s (%d)\n", what, cZTVFG::ErrStr(rc), rc);
	return 1;
}

bool savePGM(const std::string &path, const tCIU8 *pixels)
{
	FILE *file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	std::fprintf(file, "P5\n%u %u\n255\n", kWidth, kHeight);
	bool ok = std::fwrite(pixels, 1, size_t(kWidth) * kHeight, file) == size_t(kWidth) * kHeight;
	return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
	const std::string outDir = argc > 1 ? argv[1] : ".";
	const unsigned count = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 0)) : 5;
	const unsigned node = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 0)) : 8;

	cAcquireBoard board(node);
	if (board.VFGcirc())
		return fail("opening the board", board.VFGcirc());

	tZTbufferSetup setup{kBuffers, 8, 1, kWidth, kHeight, 0, 0, 0, 0};
	if (tCIRC rc = board.ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &setup))
		return fail("the DMA set-up", rc);
	tCIU32 mapped = 0;
	tCIU8 **frames = nullptr;
	if (tCIRC rc = board.MapFrameBuffers(0, &mapped, &frames))
		return fail("mapping the frame buffers", rc);
	if (tCIRC rc = board.SetDriverState(4, 0))
		return fail("starting the acquisition", rc);

	std::printf("node /dev/video%u: %u buffers of %ux%u, 8 bits per pixel\n", node, mapped, kWidth, kHeight);
	int status = 0;
	for (unsigned n = 0; n < count && !status; n++) {
		tCIU32 frameID = 0;
		tCIU8 *frame = nullptr;
		if (tCIRC rc = board.WaitNextUndeliveredFrame(2000)) {
			status = fail("waiting for a frame", rc);
			break;
		}
		if (tCIRC rc = board.GetOldestNotDeliveredFrame(&frameID, &frame)) {
			status = fail("taking the frame", rc);
			break;
		}
		uint32_t patternID = 0;
		bool intact = ZTSimCheckFrame(frame, uint64_t(kWidth) * kHeight, &patternID) == 0 &&
			      patternID == frameID;
		std::string path = outDir + "/frame-" + std::to_string(frameID) + ".pgm";
		if (!savePGM(path, frame)) {
			std::fprintf(stderr, "acquire-frames: cannot write %s\n", path.c_str());
			status = 1;
			break;
		}
		std::printf("frame %u: buffer %u, %s, saved as %s\n", frameID, frameID % mapped,
			    intact ? "intact" : "NOT intact", path.c_str());
		if (!intact)
			status = 1;
	}

	board.SetDriverState(1, 0);
	board.UnmapFrameBuffers();
	return status;
}
