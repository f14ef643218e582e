// BufferInfo: what a frame wait reports about the buffer it returns.
#pragma once

#include "ZTciTypes.h"

// Carries one frame's counters and CoaXPress tags as plain values, either copied from a
// tCIextraFrameInfo or left at their presets.
struct BufferInfo {
	BufferInfo() = default;
	// Leaves numItemsOnQueue at its preset 0; whoever knows the queue length must assign it
	// afterwards.
	explicit BufferInfo(const tCIextraFrameInfo &bufInfo)
	    : frameCount(bufInfo.frameID), timeStamp(bufInfo.timestamp),
	      bufferNumber(bufInfo.buffNdx), numLinesAcquired(bufInfo.linesLastFrame),
	      cxpSrcTag(bufInfo.CXPsrcTag), cxpXOffset(bufInfo.CXPxOffset),
	      cxpYOffset(bufInfo.CXPyOffset)
	{
	}

	tCIU32 getFrameCount() const { return frameCount; }
	tCIU64 getTimeStamp() const { return timeStamp; }
	tCIU32 getBufferNumber() const { return bufferNumber; }
	tCIU32 getNumLinesAcquired() const { return numLinesAcquired; }
	tCIU32 getNumItemsOnQueue() const { return numItemsOnQueue; }
	tCIU32 getCXPSrcTag() const { return cxpSrcTag; }
	tCIU32 getCXPXOffset() const { return cxpXOffset; }
	tCIU32 getCXPYOffset() const { return cxpYOffset; }

	tCIU32 frameCount = 0;
	tCIU64 timeStamp = 0;
	// Index 0 is a real buffer, so the preset is all ones, which BufferedAcquisition::getBuffer
	// rejects with std::out_of_range.
	tCIU32 bufferNumber = 0xFFFFFFFFu;
	tCIU32 numLinesAcquired = 0;
	tCIU32 numItemsOnQueue = 0;
	tCIU32 cxpSrcTag = 0;
	tCIU32 cxpXOffset = 0;
	tCIU32 cxpYOffset = 0;
};
