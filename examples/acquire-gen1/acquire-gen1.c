/* acquire-gen1: initialises a first-generation board from the board configuration and camera
 * file its install directories hold, sets up driver buffers, acquires a snapshot of the frames
 * asked for (one buffer each, so none is overwritten however slowly they are saved) and saves
 * each frame as a PGM file; everything through the C interface.
 *
 *   acquire-gen1 [output directory [frames [device index]]]
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZTci.h"
#include "ZTexampleHints.h"

enum { kBuffers = 4, kOpenExclusive = 3, kWaitMs = 2000 };

static int fail(const char *what, tCIerrorCode rc)
{
	fprintf(stderr, "acquire-gen1: %s failed: %s (%d)\n", what, CiErrStr(rc), (int)rc);
	return 1;
}

/* 8-bit pixels as they are; wider ones as 16-bit big-endian samples of their bit depth, each
 * masked to that depth so that no sample exceeds the maxval (the frame's first words are the
 * simulator's header, not pixels). One write per line, so that saving keeps up with the camera. */
static int savePGM(const char *path, const tCIU8 *pixels, tCIU32 width, tCIU32 height, tCIU32 bits,
                   tCIU32 stride)
{
	const unsigned bytes = bits > 8 ? 2 : 1;
	tCIU8 *out = malloc((size_t)width * bytes);
	FILE *file = out ? fopen(path, "wb") : NULL;
	if (!file) {
		free(out);
		return 0;
	}
	const unsigned maxval = (1u << bits) - 1;
	fprintf(file, "P5\n%u %u\n%u\n", (unsigned)width, (unsigned)height, maxval);
	int ok = 1;
	for (tCIU32 y = 0; y < height && ok; ++y) {
		const tCIU8 *line = pixels + (size_t)y * stride;
		if (bytes == 1) {
			ok = fwrite(line, 1, width, file) == width;
			continue;
		}
		for (tCIU32 x = 0; x < width; ++x) {
			const unsigned sample = ((unsigned)line[2 * x + 1] << 8 | line[2 * x]) & maxval;
			out[2 * x] = (tCIU8)(sample >> 8);
			out[2 * x + 1] = (tCIU8)sample;
		}
		ok = fwrite(out, 2, width, file) == width;
	}
	free(out);
	return fclose(file) == 0 && ok;
}

static void usage(FILE *out)
{
	fprintf(out,
	        "usage: acquire-gen1 [output directory [frames [device index]]]\n"
	        "Initialises the board from its configuration file, found in the folders of\n"
	        "ZENTREL_INSTALL_DIRS (separated by ';'), and saves each frame as a PGM file;\n"
	        "frames 1 to %u (default 5), device 0 unless named.\n",
	        (unsigned)ZTexampleMaxFrames);
}

int main(int argc, char **argv)
{
	if (argc > 1 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		usage(stdout);
		return 0;
	}
	unsigned count = 5, device = 0;
	const char *wrong = NULL;
	if (argc > 4)
		fprintf(stderr, "acquire-gen1: unexpected argument '%s'\n", wrong = argv[4]);
	else if (argc > 2 && !ZTexampleNumber(argv[2], 1, ZTexampleMaxFrames, &count))
		fprintf(stderr, "acquire-gen1: the frames are a count from 1 to %u, not '%s'\n",
		        (unsigned)ZTexampleMaxFrames, wrong = argv[2]);
	else if (argc > 3 && !ZTexampleNumber(argv[3], 0, INT32_MAX, &device))
		fprintf(stderr, "acquire-gen1: the device index is a whole number, not '%s'\n",
		        wrong = argv[3]);
	if (wrong) {
		usage(stderr);
		return 2;
	}
	const char *outDir = argc > 1 ? argv[1] : ".";
	if (!ZTexampleFramesFolder("acquire-gen1", outDir))
		return 2;

	tCIp board = NULL;
	tCIerrorCode rc = CiVFGopen(device, kOpenExclusive, &board);
	if (rc != kCIEnoErr) {
		fail("opening the board", rc);
		ZTexampleBoardHint("acquire-gen1", rc, device);
		return 1;
	}
	int status = 0;
	tCIU32 frames = 0, bits = 0, x = 0, width = 0, y = 0, height = 0, stride = 0, mapped = 0;
	tCIU8 **buffers = NULL;
	/* The board configuration names the camera file, which names the firmware. */
	if ((rc = CiVFGinitialize(board, NULL)) != kCIEnoErr) {
		status = fail("initialising the board", rc);
		ZTexampleFileHint("acquire-gen1", rc, NULL, device);
		ZTexampleBoardHint("acquire-gen1", rc, device);
	}
	else if ((rc = CiDrvrBuffConfigure(board, count > kBuffers ? count : kBuffers, 0, 0, 0, 0)) !=
	         kCIEnoErr)
		status = fail("setting up driver buffers", rc);
	else if ((rc = CiBufferInterrogate(board, &frames, &bits, &x, &width, &y, &height,
	                                   &stride)) != kCIEnoErr)
		status = fail("reading the buffer geometry", rc);
	else if (bits == 0 || bits > 16) {
		fprintf(stderr,
		        "acquire-gen1: PGM files hold 1 to 16 bits a sample; the camera file gives "
		        "%u bits\n",
		        (unsigned)bits);
		status = 1;
	} else if ((rc = CiMapFrameBuffers(board, 0, &mapped, &buffers)) != kCIEnoErr)
		status = fail("mapping the buffers", rc);
	else if ((rc = CiAqStart(board, count)) != kCIEnoErr)
		status = fail("starting the acquisition", rc);
	if (!status)
		printf("device %u: %u buffers of %ux%u, %u bits per pixel\n", (unsigned)device,
		       (unsigned)mapped, (unsigned)width, (unsigned)height, (unsigned)bits);
	for (unsigned n = 0; n < count && !status; ++n) {
		tCIU32 frameID = 0;
		tCIU8 *frame = NULL;
		if ((rc = CiWaitNextUndeliveredFrame(board, kWaitMs)) != kCIEnoErr) {
			status = fail("waiting for a frame", rc);
			break;
		}
		if ((rc = CiGetOldestNotDeliveredFrame(board, &frameID, &frame)) != kCIEnoErr) {
			status = fail("taking the frame", rc);
			break;
		}
		char path[4096];
		snprintf(path, sizeof path, "%s/gen1-dev%u-frame%03u.pgm", outDir, (unsigned)device,
		         (unsigned)frameID);
		if (!savePGM(path, frame, width, height, bits, stride)) {
			fprintf(stderr, "acquire-gen1: cannot write %s\n", path);
			status = 1;
			break;
		}
		printf("frame %u saved in %s\n", (unsigned)frameID, path);
	}
	CiAqAbort(board);
	if (buffers)
		CiUnmapFrameBuffers(board);
	CiVFGclose(board);
	return status;
}
