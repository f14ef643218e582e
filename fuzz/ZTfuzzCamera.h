// The board library as the GenTL utility library finds it in the process, stood in for by the
// GenTL targets: one board, CoaXPress or not, whose camera answers from a memory the target
// fills (the bootstrap words, the XML URL and the XML), every other register with a word made
// from its address.
#pragma once

#include <cstdint>
#include <string>

struct tZTfuzzCamera {
	bool coaXPress = true;
	uint32_t manifestEntries = 1, packetSize = 512, urlAddress = 0x100000;
	std::string url;   // at urlAddress, NUL-ended
	uint32_t xmlAddress = 0x100200;
	std::string xml;   // at xmlAddress
	bool refuseWrites = false;
};

// The camera the stood-in entries answer from; reset to the defaults by each input.
tZTfuzzCamera &ZTfuzzCamera();

// The handle the stood-in board library takes for its one open board.
struct tCIinterface *ZTfuzzBoard();
