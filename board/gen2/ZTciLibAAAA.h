// The second-generation flash feature cZTVFGAAAA: firmware in the board's serial flash.
#pragma once

#include <cstdint>

#include "board/gen2/ZTciLibGn2.h"

class cZTVFGAAAA : public virtual cZTVFGGn2
{
public:
	cZTVFGAAAA(unsigned index, unsigned openFlags);
	~cZTVFGAAAA() override;

	tCIRC VerifyInstance() override;
	// Resolves the flash fields of the family's table; called once by the family.
	tCIRC FieldInitAAAA();

protected:
	static constexpr uint32_t kGuardA = 0x5A414141u; // "ZAAA"
	static constexpr uint32_t kGuardB = 0x5A414142u; // "ZAAB"

	uint32_t mGuardA = 0;
	uint32_t mGuardB = 0;
};
