// The address range the numpy views of one buffer set-up read, kept readable after the board's
// buffers go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ZTpy
{

// Views read the board's frames through a mapping of their own: a second mapping of the same
// shared pages, made when the views are. When the buffers go, `retire` puts zero pages over it
// in one step (an mmap over a range this object owns, so no other mapping can slip in), and a
// view used afterwards reads zeros instead of faulting. The range is unmapped when the last
// holder (the board record and every view's owner) lets go.
//
// Memory that cannot be mapped twice (frames the board library keeps in its own heap) is viewed
// where it is; there `retire`, run after the board let go of it, puts zero pages over the part of
// the range that nobody else has mapped meanwhile.
class ZTviewRange
{
public:
	// Covers [first, first + bytes) of the board's buffers; never null.
	static std::shared_ptr<ZTviewRange> over(uint8_t *first, size_t bytes);
	~ZTviewRange();
	ZTviewRange(const ZTviewRange &) = delete;
	ZTviewRange &operator=(const ZTviewRange &) = delete;

	// The address a view uses for `boardAddress`, an address inside the range.
	uint8_t *at(uint8_t *boardAddress) const { return boardAddress + (mBase - mBoardBase); }
	// Zero pages over the range, for good. For an aliased range any time; otherwise only once
	// the board no longer maps or holds the memory.
	void retire();

private:
	ZTviewRange(uint8_t *boardBase, uint8_t *base, size_t length, bool owned)
	    : mBoardBase(boardBase), mBase(base), mLength(length), mOwned(owned)
	{
	}

	uint8_t *mBoardBase; // the page the range starts on in the board's mapping
	uint8_t *mBase;      // where the views see it
	size_t mLength;      // whole pages
	bool mOwned;         // the pages at mBase are ours to replace and unmap
	bool mRetired = false;
};

} // namespace ZTpy
