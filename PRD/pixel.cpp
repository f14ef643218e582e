// One pixel and its scheduling state.
#include "PRD/pixel.h"

#include "PRD/bank.h"
#include "PRD/pixelRouter.h"
#include "PRD/tap.h"

namespace prd
{

Pixel::Pixel(PixelRouter *pixelRouter, Tap *tap, Bank *bank, int addr, int delay)
    : _name(tap->name() + "[" + std::to_string(addr) + "]"), _delay(delay), _addr(addr), _tap(tap),
      _bank(bank), _pixelRouter(pixelRouter)
{
}

// Needs a pixel that is not routed: each call lowers the three unrouted counts without a check, so
// a second call before clearRouted would count the pixel twice.
void Pixel::setRouted(int clk)
{
	_routed = true;
	_clk = clk;
	_tap->setBusy();
	_bank->setBusy();
	_bank->addReference(this);
	_tap->setNumUnrouted(_tap->numUnrouted() - 1);
	_bank->setNumUnrouted(_bank->numUnrouted() - 1);
	_pixelRouter->setNumUnrouted(_pixelRouter->numUnrouted() - 1);
	_pixelRouter->setBusy();
}

void Pixel::clearRouted()
{
	// A pixel that was not routed is skipped, so the counts rise only where setRouted had lowered
	// them.
	if (!_routed)
		return;
	_routed = false;
	_clk = -1;
	_tap->setNumUnrouted(_tap->numUnrouted() + 1);
	_bank->setNumUnrouted(_bank->numUnrouted() + 1);
	_pixelRouter->setNumUnrouted(_pixelRouter->numUnrouted() + 1);
}

} // namespace prd
