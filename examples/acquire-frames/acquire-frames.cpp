// Acquires frames from a (simulated) board through the C interface and saves each as a PGM file:
// open the board, apply a camera file, set up driver buffers, take a snapshot of the frames asked
// for (one buffer each, so none is overwritten however slowly they are saved) in order.
//
//   acquire-frames [output directory [frames [device index [camera file]]]]
//
// The camera file is searched in the folders of ZENTREL_INSTALL_DIRS unless its name holds a "/";
// a "mode@file" name picks a mode of the file. Frame k of device n is saved as
// dev<n>-frame<k>.pgm.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZTci.h"
#include "ZTexampleHints.h"
#include "ZTsim.h"

namespace {

// The least number of driver buffers, used when fewer frames are asked for.
constexpr tCIU32 kBuffers = 4;
constexpr int kWaitMs = 2000;
constexpr unsigned kMaxFrames = ZTexampleMaxFrames;

// Returns 1 so that a caller can use the result directly as the exit status, as in
// finish(fail(...)).
int fail(const char *what, tCIRC rc)
{
	std::fprintf(stderr, "acquire-frames: %s failed: %s (%d)\n", what, CiErrStr(rc), rc);
	return 1;
}

bool savePGM(const std::string &path, const tCIU8 *pixels, tCIU32 width, tCIU32 height, tCIU32 stride)
{
	FILE *file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	std::fprintf(file, "P5\n%u %u\n255\n", width, height);
	bool ok = true;
	// Rows start stride bytes apart but only width bytes of each are written, which drops any
	// padding: with width 640 and stride 704, row 2 starts at byte 1408. The size_t cast keeps a
	// large offset from wrapping at 32 bits.
	for (tCIU32 y = 0; y < height && ok; y++)
		ok = std::fwrite(pixels + size_t(y) * stride, 1, width, file) == width;
	// fclose comes first so that the file is closed even after a failed write; its own result
	// counts because buffered bytes may reach the disk only then.
	return std::fclose(file) == 0 && ok;
}

void usage(FILE *out)
{
	std::fprintf(
	    out,
	    "usage: acquire-frames [output directory [frames [device index [camera file]]]]\n"
	    "Applies the camera file, found in the folders of ZENTREL_INSTALL_DIRS\n"
	    "(separated by ';'), and saves each 8-bit frame as a PGM file; frames 1 to %u\n"
	    "(default 5), device 8 and OrvikArea640x480x8.ztml unless named.\n",
	    kMaxFrames);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
		usage(stdout);
		return 0;
	}
	unsigned count = 5, node = 8;
	const char *wrong = nullptr;
	// Only the first bad argument is reported. Each branch records it in wrong while printing it,
	// and the number checks fill count and node as they pass.
	if (argc > 5)
		std::fprintf(stderr, "acquire-frames: unexpected argument '%s'\n", wrong = argv[5]);
	else if (argc > 2 && !ZTexampleNumber(argv[2], 1, kMaxFrames, &count))
		std::fprintf(stderr,
		             "acquire-frames: the frames are a count from 1 to %u, not '%s'\n",
		             kMaxFrames, wrong = argv[2]);
	else if (argc > 3 && !ZTexampleNumber(argv[3], 0, INT32_MAX, &node))
		std::fprintf(stderr,
		             "acquire-frames: the device index is a whole number, not '%s'\n",
		             wrong = argv[3]);
	if (wrong) {
		usage(stderr);
		return 2;
	}
	const std::string outDir = argc > 1 ? argv[1] : ".";
	std::string camera = argc > 4 ? argv[4] : "OrvikArea640x480x8.ztml";
	// Checked before the board is opened, so an unusable folder costs no acquisition and leaves
	// nothing to close.
	if (!ZTexampleFramesFolder("acquire-frames", outDir.c_str()))
		return 2;

	tCIp h = nullptr;
	if (tCIRC rc = CiVFGopen(node, 2, &h)) {
		fail("opening the board", rc);
		ZTexampleBoardHint("acquire-frames", rc, node);
		return 1;
	}
	int status = 0;
	// Once the board is open, every return goes through here so that the handle is closed.
	auto finish = [&](int result) {
		CiVFGclose(h);
		return result;
	};
	if (tCIRC rc = CiVFGapplyCameraFile(h, camera.data())) {
		fail("applying the camera file", rc);
		ZTexampleFileHint("acquire-frames", rc, camera.c_str(), node);
		ZTexampleBoardHint("acquire-frames", rc, node);
		return finish(1);
	}
	// Asking for 2 frames sets up 4 buffers, asking for 10 sets up 10.
	if (tCIRC rc = CiDrvrBuffConfigure(h, count > kBuffers ? count : kBuffers, 0, 0, 0, 0))
		return finish(fail("the buffer set-up", rc));
	tCIU32 frames = 0, bits = 0, xOffset = 0, width = 0, yOffset = 0, height = 0, stride = 0;
	if (tCIRC rc = CiBufferInterrogate(h, &frames, &bits, &xOffset, &width, &yOffset, &height, &stride))
		return finish(fail("asking for the buffer geometry", rc));
	// savePGM writes one byte per pixel under a maxval of 255, so other depths cannot be saved
	// correctly.
	if (bits != 8) {
		std::fprintf(
		    stderr,
		    "acquire-frames: this example saves 8-bit frames only; the camera file "
		    "gives %u bits\n",
		    bits);
		return finish(1);
	}
	tCIU32 mapped = 0;
	tCIU8 **buffers = nullptr;
	if (tCIRC rc = CiMapFrameBuffers(h, 0, &mapped, &buffers))
		return finish(fail("mapping the frame buffers", rc));
	if (tCIRC rc = CiAqStart(h, count))
		return finish(fail("starting the acquisition", rc));

	std::printf("node /dev/video%u, camera file '%s': %u buffers of %ux%u, %u bits per pixel\n", node,
		    camera.c_str(), mapped, width, height, bits);
	for (unsigned n = 0; n < count && !status; n++) {
		// The time limit applies to each frame anew: five frames may wait up to ten seconds in
		// all.
		if (tCIRC rc = CiWaitNextUndeliveredFrame(h, kWaitMs)) {
			status = fail("waiting for a frame", rc);
			break;
		}
		tCIU32 frameID = 0;
		tCIU8 *frame = nullptr;
		if (tCIRC rc = CiGetOldestNotDeliveredFrame(h, &frameID, &frame)) {
			status = fail("taking the frame", rc);
			break;
		}
		uint32_t patternID = 0;
		// The frame must pass the pattern check and also carry the ID it was delivered under;
		// otherwise a sound image under the wrong number would count as intact.
		const bool intact = ZTSimCheckFrame(frame, uint64_t(stride) * height, &patternID) == 0 &&
				    patternID == frameID;
		char name[64];
		// The leading slash joins the name to outDir: device 8, frame 7 gives
		// "/dev8-frame007.pgm". IDs above 999 simply take more digits.
		std::snprintf(name, sizeof name, "/dev%u-frame%03u.pgm", node, unsigned(frameID));
		const std::string path = outDir + name;
		if (!savePGM(path, frame, width, height, stride)) {
			std::fprintf(stderr, "acquire-frames: cannot write %s\n", path.c_str());
			status = 1;
			break;
		}
		std::printf("frame %u: buffer %u, %s, saved as %s\n", frameID, frameID % mapped,
			    intact ? "intact" : "NOT intact", path.c_str());
		// Set after saving, so the damaged frame stays on disk for inspection; the loop condition
		// then ends the run.
		if (!intact)
			status = 1;
	}
	// Reached after a break as well as after the last frame, so the acquisition is stopped before
	// finish closes the board.
	CiAqAbort(h);
	return finish(status);
}
