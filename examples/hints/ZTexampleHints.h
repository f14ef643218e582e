/* What the examples add after a failure that the library's error text alone does not explain:
 * which file failed and what its failure may mean, the folders searched, where the library's
 * reason is, that no board was found at all or none at the index given, what else may refuse a
 * bring-up. */
#ifndef ZT_EXAMPLE_HINTS_H
#define ZT_EXAMPLE_HINTS_H

#include "ZTciTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* After an open of a device failed: when no board was found at all, says so and how the
 * simulated boards are selected. */
void ZTexampleOpenHint(const char *program, tCIRC rc);

/* After an open of the board at `device`, or the application of its camera file, failed: the
 * open hint; that there is no Zentrel frame grabber at `device` when the driver lists none
 * there; after kCIEfailureErr or kCIEnoWrPermission its likely causes (no camera answering on a
 * CoaXPress link, another open holding the board with exclusive write) and that the library's
 * log names the reason. */
void ZTexampleBoardHint(const char *program, tCIRC rc, tCIU32 device);

/* After a file failure (not found, not readable or malformed, not for this board, no install
 * folders): the file and the causes its code stands for, or the folders of
 * ZENTREL_INSTALL_DIRS (else the library's default list) that were searched, and that the
 * library's log (ztlogview) names the reason. A NULL file stands for the board's configuration
 * file at device `device` and the camera file it names. */
void ZTexampleFileHint(const char *program, tCIRC rc, const char *file, tCIU32 device);

/* The most frames an acquiring example takes: one buffer a frame, and more than the driver's
 * memory may hold is refused as an argument. */
enum { ZTexampleMaxFrames = 1000 };

/* A decimal number from `low` to `high`, the whole text, into `out`: 1, else 0. */
int ZTexampleNumber(const char *text, unsigned long low, unsigned long high, unsigned *out);

/* Whether `folder` is a folder the program may write its frames into: 1, else 0 after a line
 * naming the folder and the reason. Asked before the board is opened, so that a wrong folder
 * costs no bring-up. */
int ZTexampleFramesFolder(const char *program, const char *folder);

#ifdef __cplusplus
}
#endif

#endif /* ZT_EXAMPLE_HINTS_H */
