// The first-generation I/O feature cZTVFGIO1: outputs, camera-control lines, inputs and triggers.
#pragma once

#include "board/core/ZTciLibBase.h"

// All its state is in the board's registers: it holds no data and no guard words, and the
// families' instance check does not ask it.
class cZTVFGIO1 : public virtual cZTVFG
{
public:
	cZTVFGIO1(unsigned deviceIndex, unsigned openFlags);

	// The outputs, lines, inputs and triggers take their slots after the destructors.
	~cZTVFGIO1() override; // 1, 2
};
