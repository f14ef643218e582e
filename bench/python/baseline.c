/* Baselines of the Python benchmarks, in C on the same simulated board:
 *   baseline loop  DEVICE CAMERA_FILE FRAMES PERIOD_NS  -> frames per second of a wait loop
 *   baseline tiff  DEVICE CAMERA_FILE FRAMES DIR        -> seconds to write the frames with libtiff
 * The loop takes frames as the module's WaitForFrame does: oldest undelivered, wait, extra info. */
#include "ZTci.h"
#include "ZTsim.h"

#include <tiffio.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec / 1e9;
}

static int fail(const char *what, tCIRC rc)
{
	fprintf(stderr, "baseline: %s: %s\n", what, CiErrStr(rc));
	return 1;
}

int main(int argc, char **argv)
{
	if (argc != 6) {
		fprintf(stderr, "usage: %s loop|tiff DEVICE CAMERA_FILE FRAMES PERIOD_NS|DIR\n", argv[0]);
		return 2;
	}
	const int loop = strcmp(argv[1], "loop") == 0;
	const unsigned device = (unsigned)atoi(argv[2]), frames = (unsigned)atoi(argv[4]);
	tCIp h = NULL;
	tCIRC rc;
	if ((rc = CiVFGopen(device, 1, &h)) != 0)
		return fail("open", rc);
	if ((rc = CiVFGapplyCameraFile(h, argv[3])) != 0)
		return fail("camera file", rc);
	const unsigned buffers = loop ? 32 : frames; /* the ring of frame_rate.py */
	if ((rc = CiDrvrBuffConfigure(h, buffers, 0, 0, 0, 0)) != 0)
		return fail("buffers", rc);
	tCIU32 count = 0;
	tCIU8 **table = NULL;
	if ((rc = CiMapFrameBuffers(h, 1, &count, &table)) != 0)
		return fail("map", rc);
	if (loop) {
		/* The ring is touched before the start, as the module's loop clears it: a page's first
		 * fault is no part of the loop. */
		tCIU32 bpp = 0, x = 0, ppr = 0, y = 0, rpf = 0, stride = 0, n = 0;
		CiBufferInterrogate(h, &n, &bpp, &x, &ppr, &y, &rpf, &stride);
		for (tCIU32 i = 0; i < count; i++)
			memset(table[i], 0, (size_t)stride * rpf);
	}
	ZTSimSetFramePeriod(device, loop ? strtoull(argv[5], NULL, 10) : 0);
	CiAqSWreset(h);
	if ((rc = CiAqStart(h, 0)) != 0)
		return fail("start", rc);

	if (loop) {
		double begin = 0;
		for (unsigned n = 0; n <= frames;) {
			tCIU32 id = 0;
			tCIU8 *frame = NULL;
			rc = CiGetOldestNotDeliveredFrame(h, &id, &frame);
			if (rc == kCIEnoNewData) {
				if ((rc = CiWaitNextUndeliveredFrame(h, 5000)) != 0)
					return fail("wait", rc);
				continue;
			}
			if (rc != 0)
				return fail("frame", rc);
			tCIextraFrameInfo info;
			memset(&info, 0, sizeof info);
			info.frameID = id;
			CiGetExtraFrameInfo(h, sizeof info, &info);
			if (n++ == 0)
				begin = now(); /* from the first frame on, as the Python loop counts */
		}
		printf("%.3f\n", frames / (now() - begin));
	} else {
		ZTSimEmitFrames(device, frames);
		tCIU32 bpp = 0, x = 0, ppr = 0, y = 0, rpf = 0, stride = 0, n = 0;
		CiBufferInterrogate(h, &n, &bpp, &x, &ppr, &y, &rpf, &stride);
		const double begin = now();
		for (unsigned i = 0; i < frames; i++) {
			char name[4096];
			snprintf(name, sizeof name, "%s/c%08u.tif", argv[5], i);
			TIFF *t = TIFFOpen(name, "w");
			if (!t)
				return fail("tiff open", kCIEfailureErr);
			TIFFSetField(t, TIFFTAG_IMAGEWIDTH, ppr);
			TIFFSetField(t, TIFFTAG_IMAGELENGTH, rpf);
			TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8 * ((bpp + 7) / 8));
			TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
			TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
			TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
			TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
			TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
			for (tCIU32 r = 0; r < rpf; r++)
				if (TIFFWriteScanline(t, table[i] + (size_t)r * stride, r, 0) != 1)
					return fail("tiff row", kCIEfailureErr);
			TIFFClose(t);
		}
		printf("%.6f\n", now() - begin);
	}
	CiAqAbort(h);
	CiVFGclose(h);
	return 0;
}
