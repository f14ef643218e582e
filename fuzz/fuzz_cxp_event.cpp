// CoaXPress event packets: the words of host link 0's event FIFO as the board reads them into a
// packet record, then every message of the packet; and a record as a caller may hand it in,
// with any count. The first word chooses CoaXPress 2.0 (bit 0); the rest fill the FIFO.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZTfuzzCXPBoard.h"
#include "ZTfuzzInput.h"

namespace
{

void parseAll(cZTfuzzHollis &board, tCiCXPeventPacket &packet)
{
	tCiCXPeventMessage message;
	for (tCIU32 index = 0; index <= kCImaxEventPayload; ++index) {
		std::memset(&message, 0xA5, sizeof message);
		if (board.CXPparseEventPacket(index, sizeof packet, &packet, sizeof message,
		                              &message) != kCIEnoErr ||
		    message.size == 0)
			break;
		// A message's data lie inside the packet's.
		if (message.data && (message.data < packet.data ||
		                     message.data >= packet.data + kCImaxEventPayload))
			std::abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzCXPDriver &driver = cZTfuzzCXPDriver::get();
	cZTfuzzHollis &board = driver.board();
	cZTfuzzWords in(data, size);
	const uint32_t first = in.next();
	std::vector<uint32_t> words;
	for (size_t k = 4; k < size && words.size() < 2048; k += 4)
		words.push_back(in.next());
	driver.start(first & 1, {}, words);

	tCiCXPeventPacket packet;
	std::memset(&packet, 0, sizeof packet);
	if (board.CXPreadEventPacket(0, sizeof packet, &packet) == kCIEnoErr) {
		if (packet.dataCount > kCImaxEventPayload)
			std::abort();
		parseAll(board, packet);
	}

	// The same words as a caller's record, its count as they say.
	std::memset(&packet, 0, sizeof packet);
	std::memcpy(&packet, data, std::min(size, sizeof packet));
	parseAll(board, packet);
	return 0;
}
