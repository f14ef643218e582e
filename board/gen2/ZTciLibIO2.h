// The second-generation input and output feature cZTVFGIO2: camera controls, triggers, inputs.
#pragma once

#include "board/core/ZTciLibBase.h"

// Every second-generation board object has it; all its state is in the board registers.
class cZTVFGIO2 : public virtual cZTVFG
{
public:
	cZTVFGIO2(unsigned index, unsigned openFlags);
	~cZTVFGIO2() override;

	tCIRC GPOUTCONset(tCIU32, tCIU32) override;
	tCIRC CCnCONset(tCIU32 cc, tCIU32 source) override;
	tCIRC GPOUTset(tCIU32, tCIU32) override;
	tCIRC GPOUTget(tCIU32 *) override;
	tCIRC GPINget(tCIU32 *inputs) override;
	// The trigger word in the vCfgCXP layout, the encoder word in the hCfgCXP layout.
	tCIRC TrigConfigure(tCItrigConfig trig, tCItrigConfig enc) override;
	tCIRC TrigConfigGet(tCItrigConfig *trig, tCItrigConfig *enc, tCIU32 *mode) override;
	tCIRC SWtrigEnc(tCIU32 trig, tCIU32 enc) override;
	// Quiets every output before a camera file is applied; always 0.
	tCIRC DoOutputsLO() override;
	tCIRC DoRestoreOutputs() override;
};
