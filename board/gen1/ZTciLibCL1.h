// The first-generation Camera Link serial feature cZTVFGCL1: port ownership and the UART claim.
#pragma once

#include "board/core/ZTciLibBase.h"

class cZTVFGCL1 : public virtual cZTVFG
{
public:
	cZTVFGCL1(unsigned deviceIndex, unsigned openFlags);

	// The port's operations (slots 45 to 55 and AfterLoadFirmware) take their places
	// between these as they are built.
	~cZTVFGCL1() override;           // 1, 2
	tCIRC VerifyInstance() override; // 3
	// The hardware claim of the board's one UART; boards without one claim nothing.
	virtual tCIRC DoClaimUART();
	virtual tCIRC DoUnclaimUART();

protected:
	static constexpr uint32_t kHeadGuardCL1 = 0x434C3148u; // "CL1H"
	static constexpr uint32_t kTailGuardCL1 = 0x434C3154u; // "CL1T"

	uint32_t mHeadGuardCL1 = 0;
	uint32_t ownerLock = 0;   // descriptor counter under which this object stored slot 6
	uint32_t baudRate = 0;    // bits per second while the port is open
	uint32_t uartClaimed = 0; // 1 while the hardware claim is held
	tCIdebugFn clDisplay = nullptr;
	uint32_t mTailGuardCL1 = 0;
};
