// The driver records of a DMA set-up and the scatter-gather frame walk, shared by both engines.
#pragma once

#include <cstdint>

#include "board/core/ZTciLibBase.h"

// Sends the record of one set-up: without memory ZT_SET_DMA_FRAME_COUNT (a zero record says
// "no driver buffers"), with memory ZT_USER_DMA_SETUP carrying the set-up, the memory (a user
// buffer, a scatter-gather list, a bus-address or GPU pointer array) and its size (bytes, or
// list entries). Answers the request's status; once the driver took a record, nothing is
// delivered before the driver reports an acquisition start into it.
tCIRC ZTsendDMASetup(cZTVFG &board, const tZTbufferSetup &setup, const void *memory = nullptr,
                     uint64_t size = 0);

// A scatter-gather list measured against a frame size: total bytes and whole frames, and the
// first entry that carries a frame across its end (entry -1 when every frame ends on an entry).
struct tZTsgWalk {
	uint64_t total;
	uint64_t frames;
	uint64_t remainder; // bytes after the last whole frame
	int64_t straddleEntry;
	uint64_t straddleFrame;
	uint64_t straddleSum; // bytes of that frame up to and with the entry
};

// frameBytes must not be 0; sums are 64-bit and saturate rather than wrap.
tZTsgWalk ZTwalkSGlist(const tCISGentry *list, uint64_t count, uint64_t frameBytes);
