// The second-generation Camera Link serial feature cZTVFGCL2: the camera's serial port.
#pragma once

#include <cstdint>

#include "board/core/ZTciLibBase.h"

class cZTVFGCL2 : public virtual cZTVFG
{
public:
	cZTVFGCL2(unsigned index, unsigned openFlags);
	~cZTVFGCL2() override;

	tCIRC VerifyInstance() override;

protected:
	static constexpr uint32_t kGuardA = 0x5A434C41u; // "ZCLA"
	static constexpr uint32_t kGuardB = 0x5A434C42u; // "ZCLB"

	uint32_t mGuardA = 0;
	uint32_t mGuardB = 0;
};
