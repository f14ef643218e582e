// The test dump of drawn frames: raw bytes, converted picture and one log line per frame.
#pragma once

#include "Pictora.h"

#include <cstdint>
#include <string>

namespace PT
{

struct DumpedFrame {
	uint64_t window;
	uint64_t frame;
	const void *buffer; // the address the bytes were read from
	uint64_t width;
	uint64_t height;
	PTFormat format;
	int setup; // feature answers, -1 where none is installed
	int running;
	const uint8_t *raw;
	uint64_t rawBytes;
	const uint8_t *rgb;
};

// Writes both files, then the log line, so a reader that sees the line finds the files whole.
// False when the folder cannot be written; the display goes on regardless.
bool dumpFrame(const std::string &folder, const DumpedFrame &frame);

} // namespace PT
