// The second-generation board-identity feature cZTVFGGn2, shared by every second-generation board.
#pragma once

#include "board/core/ZTciLibBase.h"

// Holds no data of its own; its instance check is the board object's.
class cZTVFGGn2 : public virtual cZTVFG
{
public:
	cZTVFGGn2(unsigned index, unsigned openFlags);
	~cZTVFGGn2() override;

	tCIRC VerifyInstance() override;
};
