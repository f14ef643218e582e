/* Pictora: live display of frames in a window, for programs that hand it frames by address. */
#ifndef PICTORA_H
#define PICTORA_H

#include <stdint.h>

#define PT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles; a destroyed handle is never handed out again. */
typedef struct PTAppHandle *PTApp;
typedef struct PTWindowHandle *PTWindow;
typedef uint8_t PTbool;
/* 0 success, negative failure. */
typedef int32_t PTRC;
typedef int32_t PTFeature;
typedef int32_t PTSignal;
typedef int32_t PTProperty;
typedef int32_t PTFormat;

/* One frame, described by address: the window reads `buffer` when it draws, so the memory must
 * stay valid and in place until the next frame is set or the window is destroyed. */
typedef struct PTRawImage {
	const void *buffer;
	uint64_t width;
	uint64_t height;
	PTFormat format;
	void *userData;
} PTRawImage;

/* A boolean feature, asked on the video thread with the window's user data. */
typedef PTbool (*PTFeatureBV)(void *userData);

#define PT_OK 0
#define PT_ERR_INVALID_ARG (-1) /* null output or record, negative argument count */
#define PT_ERR_BAD_HANDLE (-2)  /* null, unknown or destroyed handle */
#define PT_ERR_BAD_FRAME (-3)   /* null buffer, empty or oversized frame, unknown format */
#define PT_ERR_CLOSED (-4)      /* the window was closed by its user */
#define PT_ERR_BUSY (-5)        /* the application runs its event loop */
#define PT_ERR_VIDEO (-6)       /* the video system refused (start-up, window) */
#define PT_ERR_TIMEOUT (-7)     /* the video thread did not answer in time */
#define PT_ERR_INJECTED (-8)    /* failure armed by PictoraTestFailNext */

/* Features. */
#define PT_WINDOW_BV_IS_SETUP 20004200
#define PT_WINDOW_BV_IS_RUNNING 20004203
/* Signals: after a change of the feature set the window asks its features again. */
#define PT_WINDOW_FEATURE_SET_CHANGE 10001200
/* Boolean window properties. VISIBLE 1 shows the window sized to its frame, centred, as soon
 * as it has a frame; 0 hides it. */
#define PT_WINDOW_PREVIEW_FRAME_RATE 10002004
#define PT_WINDOW_VISIBLE 10002200
#define PT_WINDOW_ACQUISITION_FRAMES_LOCKED 10002400

/* Pixel formats: the code is the bit depth. Samples are in native byte order, in the low bits of
 * their 16-bit word; colour pixels are red, green, blue in memory order, except the two 10-10-10
 * words: COLOR30 holds red in bits 0-9 and blue in bits 20-29, HI_COLOR30 red in bits 20-29 and
 * blue in bits 0-9. COLOR32 is red, green, blue and one unused byte. */
#define PT_FMT_GRAY8 8
#define PT_FMT_GRAY10 10
#define PT_FMT_GRAY12 12
#define PT_FMT_GRAY14 14
#define PT_FMT_GRAY16 16
#define PT_FMT_COLOR24 24
#define PT_FMT_COLOR30 30
#define PT_FMT_COLOR32 32
#define PT_FMT_COLOR36 36
#define PT_FMT_COLOR42 42
#define PT_FMT_COLOR48 48
#define PT_FMT_HI_COLOR30 94

/* Bytes of one pixel of `format`; 0 for a code that is no format. */
static inline uint32_t PTFormatBytesPerPixel(PTFormat format)
{
	switch (format) {
	case PT_FMT_GRAY8:
		return 1;
	case PT_FMT_GRAY10:
	case PT_FMT_GRAY12:
	case PT_FMT_GRAY14:
	case PT_FMT_GRAY16:
		return 2;
	case PT_FMT_COLOR24:
		return 3;
	case PT_FMT_COLOR30:
	case PT_FMT_COLOR32:
	case PT_FMT_HI_COLOR30:
		return 4;
	case PT_FMT_COLOR36:
	case PT_FMT_COLOR42:
	case PT_FMT_COLOR48:
		return 6;
	default:
		return 0;
	}
}

/* Application: one per display. Creating the first starts the video thread, which owns the
 * video system; destroying the last stops it. Arguments are accepted and not used. */
PT_EXPORT PTRC PTAppCreate(int argc, char **argv, PTApp *app);
/* Runs until PTAppExit (from any thread, before or during the call) or until the user closes
 * one of the application's windows; `exitCode` (may be NULL) receives PTAppExit's code, 0 for
 * a close. The caller's thread only waits: the video thread does the work. */
PT_EXPORT PTRC PTAppExec(PTApp app, int32_t *exitCode);
PT_EXPORT PTRC PTAppExit(PTApp app, int32_t exitCode);
/* Destroys the application's remaining windows too; PT_ERR_BUSY while PTAppExec runs. */
PT_EXPORT PTRC PTAppDestroy(PTApp app);

/* A hidden window; `userData` is what its features are asked with. */
PT_EXPORT PTRC PTWindowCreate(PTApp app, PTWindow *window, void *userData);
PT_EXPORT PTRC PTWindowDestroy(PTWindow window);
/* 1 while the window exists and its user has not closed it. */
PT_EXPORT PTbool PTWindowIsGood(PTWindow window);
/* Any thread: keeps a copy of the record and asks for a redraw; the pixels are read when the
 * window draws. */
PT_EXPORT PTRC PTWindowSetNextFrame(PTWindow window, const PTRawImage *image);

/* Installs (or, with NULL, removes) a feature; the window asks its features when it draws and
 * on PT_WINDOW_FEATURE_SET_CHANGE, and shows "set up" or "running" in its title. */
PT_EXPORT PTRC PTSetFeatureBV(PTWindow window, PTFeature feature, PTFeatureBV callback);
PT_EXPORT PTRC PTSendSignal(PTWindow window, PTSignal signal);
PT_EXPORT PTRC PTSetPropBool(PTWindow window, PTProperty property, PTbool value);

#ifdef __cplusplus
}
#endif

#endif /* PICTORA_H */
