/* Baselines of the Python benchmarks, in C on the same simulated board:
 *   baseline loop  DEVICE CAMERA_FILE FRAMES PERIOD_NS  -> frames per second of a wait loop
 *   baseline serve DEVICE CAMERA_FILE                   -> the free-running loop in chunks
 *   baseline tiff  DEVICE CAMERA_FILE FRAMES DIR        -> seconds to write the frames with libtiff
 * The loop takes frames as the module's WaitForFrame does: oldest undelivered, wait, extra info,
 * then reads the frame's first byte. A period of 0 runs free: the loop has the camera make
 * FREE_BATCH frames whenever it took as many, into a ring of FREE_RING buffers. `serve` runs
 * free, takes one frame and writes "ready", then reads frame counts from its input, one a line,
 * and for each takes that many frames and writes the seconds they took. */
#include "ZTci.h"
#include "ZTsim.h"

#include <tiffio.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Free-running, as bench/python/frame_rate.py runs it. */
enum { FREE_RING = 16, FREE_BATCH = 8 };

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

/* A wait loop on an acquisition started. */
typedef struct {
	tCIp h;
	unsigned device;
	int freeRunning;
	unsigned taken; /* frames taken so far */
	unsigned made;  /* the last batch the camera was asked for, free-running */
	volatile tCIU8 seen;
} tLoop;

/* Takes the next frame as WaitForFrame does. */
static tCIRC takeFrame(tLoop *l)
{
	for (;;) {
		tCIU32 id = 0;
		tCIU8 *frame = NULL;
		if (l->freeRunning && l->taken % FREE_BATCH == 0 && l->taken / FREE_BATCH != l->made) {
			ZTSimEmitFrames(l->device, FREE_BATCH);
			l->made = l->taken / FREE_BATCH;
		}
		tCIRC rc = CiGetOldestNotDeliveredFrame(l->h, &id, &frame);
		if (rc == kCIEnoNewData) {
			if ((rc = CiWaitNextUndeliveredFrame(l->h, 5000)) != 0)
				return rc;
			continue;
		}
		if (rc != 0)
			return rc;
		tCIextraFrameInfo info;
		memset(&info, 0, sizeof info);
		info.frameID = id;
		CiGetExtraFrameInfo(l->h, sizeof info, &info);
		l->seen = frame[0];
		l->taken++;
		return 0;
	}
}

int main(int argc, char **argv)
{
	const int serve = argc == 4 && strcmp(argv[1], "serve") == 0;
	if (argc != 6 && !serve) {
		fprintf(stderr,
		        "usage: %s loop|tiff DEVICE CAMERA_FILE FRAMES PERIOD_NS|DIR, %s serve DEVICE "
		        "CAMERA_FILE\n",
		        argv[0], argv[0]);
		return 2;
	}
	const int loop = serve || strcmp(argv[1], "loop") == 0;
	const unsigned device = (unsigned)atoi(argv[2]), frames = serve ? 0 : (unsigned)atoi(argv[4]);
	tCIp h = NULL;
	tCIRC rc;
	if ((rc = CiVFGopen(device, 1, &h)) != 0)
		return fail("open", rc);
	if ((rc = CiVFGapplyCameraFile(h, argv[3])) != 0)
		return fail("camera file", rc);
	const unsigned long long period = loop && !serve ? strtoull(argv[5], NULL, 10) : 0;
	const int freeRunning = loop && period == 0;
	/* the rings of frame_rate.py */
	const unsigned buffers = loop ? (freeRunning ? FREE_RING : 32) : frames;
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
	ZTSimSetFramePeriod(device, period);
	CiAqSWreset(h);
	if ((rc = CiAqStart(h, 0)) != 0)
		return fail("start", rc);

	if (loop) {
		tLoop l = {h, device, freeRunning, 0, ~0u, 0};
		/* from the first frame on, as the Python loop counts */
		if ((rc = takeFrame(&l)) != 0)
			return fail("frame", rc);
		if (serve) {
			printf("ready\n");
			fflush(stdout);
			unsigned count;
			while (scanf("%u", &count) == 1) {
				const double begin = now();
				for (unsigned i = 0; i < count; i++)
					if ((rc = takeFrame(&l)) != 0)
						return fail("frame", rc);
				printf("%.9f\n", now() - begin);
				fflush(stdout);
			}
		} else {
			const double begin = now();
			for (unsigned i = 0; i < frames; i++)
				if ((rc = takeFrame(&l)) != 0)
					return fail("frame", rc);
			printf("%.3f\n", frames / (now() - begin));
		}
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
