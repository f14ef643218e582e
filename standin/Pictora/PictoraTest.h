/* Test controls of the Pictora display library: armed failures and a look at a window. */
#ifndef PICTORA_TEST_H
#define PICTORA_TEST_H

#include "Pictora.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Dump folder: with this variable set when a window is created, each frame that window draws
 * gives window<W>-frame<N>.raw (the bytes read), window<W>-frame<N>.ppm (the converted
 * picture) and one line in pictora.log, written after both files:
 *   window=W frame=N buffer=0x... width=X height=Y format=F setup=S running=R
 * S and R are the features' answers, -1 where none is installed. */
#define PICTORA_DUMP_ENV "PICTORA_DUMP_DIR"

/* Makes the next call of one entry fail with PT_ERR_INJECTED, doing nothing else. `entry` is
 * one of "PTAppCreate", "PTWindowCreate", "PTWindowDestroy", "PTAppDestroy", "PTAppExit",
 * "PTWindowSetNextFrame"; NULL disarms every entry. PT_ERR_INVALID_ARG for another name. */
PT_EXPORT PTRC PictoraTestFailNext(const char *entry);

typedef struct PictoraTestWindowState {
	uint64_t number; /* W of the dump's names */
	PTbool shown;
	PTbool good;
	int32_t width; /* window size */
	int32_t height;
	uint64_t framesDrawn;
	char title[96];
} PictoraTestWindowState;

/* The window as the video thread sees it, once everything posted before has been handled. */
PT_EXPORT PTRC PictoraTestDescribeWindow(PTWindow window, PictoraTestWindowState *state);
/* Stored values: a property (PT_ERR_INVALID_ARG when never set) and how often a signal came. */
PT_EXPORT PTRC PictoraTestProperty(PTWindow window, PTProperty property, PTbool *value);
PT_EXPORT PTRC PictoraTestSignalCount(PTWindow window, PTSignal signal, uint32_t *count);
/* 1 while PTAppExec runs for the application, 0 otherwise (and for an unknown handle). */
PT_EXPORT PTbool PictoraTestInLoop(PTApp app);
/* Delivers a close of the window by its user through the video system's event queue. */
PT_EXPORT PTRC PictoraTestCloseWindow(PTWindow window);
/* How many calls so far were handed a handle that is not null but was destroyed (or never given
 * out): a program that clears its handles in time never raises it. */
PT_EXPORT uint64_t PictoraTestStaleHandleCalls(void);
/* The video driver in use ("dummy" headless); "" while the video thread is not running. */
PT_EXPORT PTRC PictoraTestVideoDriver(char *name, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* PICTORA_TEST_H */
