// What the control channel makes of the camera's answers: acknowledgements, register read and
// write replies and block read replies, as words in host link 0's receive FIFO. The first word
// chooses CoaXPress 2.0 (bit 0), the operation (bits 1-2) and a block size (bits 8-17); then
// the answer of each packet sent: a count (modulo 24) and that many words.
#include <cstdlib>
#include <vector>

#include "ZTfuzzCXPBoard.h"
#include "ZTfuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzCXPDriver &driver = cZTfuzzCXPDriver::get();
	cZTfuzzHollis &board = driver.board();
	cZTfuzzWords in(data, size);
	const uint32_t first = in.next();
	std::vector<std::vector<uint32_t>> answers;
	for (size_t left = size > 4 ? size - 4 : 0; left > 0 && answers.size() < 64;) {
		const uint32_t count = in.next() % 24;
		std::vector<uint32_t> words;
		for (uint32_t k = 0; k < count; ++k)
			words.push_back(in.next());
		answers.push_back(words);
		left = left > 4 * (count + 1) ? left - 4 * (count + 1) : 0;
	}
	driver.start(first & 1, answers, {});

	tCIU32 value = 0x5A5A5A5Au;
	switch ((first >> 1) & 3) {
	case 0:
		board.CXPreadReg(0, 0x6000, &value);
		break;
	case 1:
		board.CXPwriteReg(0, 0x6000, 0x11223344u);
		break;
	case 2: {
		const tCIU32 bytes = 1 + ((first >> 8) & 0x3FF);
		// Exactly the size asked, so that a store beyond it is caught.
		std::vector<tCIU8> buffer(bytes);
		tCIU32 stored = 0;
		if (board.CXPreadData(0, 0x6000, buffer.data(), bytes, &stored) == kCIEnoErr &&
		    stored > bytes)
			std::abort();
		break;
	}
	default:
		if (board.CXPsendCommand(0, 0, 0x6000, 0, 4) == kCIEnoErr)
			board.CXPhandleAcknowledgement(0, int((first >> 8) & 3));
		break;
	}
	return 0;
}
