// Frame files: one frame buffer written to or read from one TIFF file, in the board's geometry.
#pragma once

#include "ZTciTypes.h"

#include <string>

// Result codes of the file functions, right after the board library's error codes.
enum ZTIORC : int {
	IO_OK = 0,
	IO_FILE_ERR = -29952,        // the file cannot be created or opened
	IO_SAVE_ERR = -29951,        // a row could not be written or read
	IO_FILE_FORMAT_ERR = -29950, // the name's extension is not a TIFF one
	IO_IMG_DIM_ERR = -29949,     // no geometry from the board, or the file's differs from it
};

// Writes the frame at `buffer` as one Deflate-compressed TIFF (an existing file is replaced).
// Unpacked deep pixels are stored as whole containers (16 bits for 10 to 16, 48 for 36 to 48),
// so that every byte of a row goes into the file. `writeOptions` is accepted and not used.
ZTIORC SaveOneTIFF(tCIp h, tCIU8 *buffer, const std::string &fileName, tCIU32 writeOptions);

// Reads one TIFF into the frame at `buffer`. Only the extensions .TIF, .TIFF, .tif and .tiff
// are taken (the test is case-sensitive); width, height and bits per pixel (the depth or its
// container) must be those of the board, and the buffer is untouched when they are not.
ZTIORC ReadOneTIFF(tCIp h, tCIU8 *buffer, const std::string &fileName);
