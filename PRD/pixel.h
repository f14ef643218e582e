// One pixel of a line: where it comes from (tap, tap clock), where it goes (bank, address).
#pragma once

#include <string>

namespace prd
{

class Tap;
class Bank;
class PixelRouter;

class Pixel
{
public:
	Pixel(PixelRouter *pixelRouter, Tap *tap, Bank *bank, int addr, int delay);

	Bank *bank() const { return _bank; }
	Tap *tap() const { return _tap; }
	int addr() const { return _addr; }
	int delay() const { return _delay; }
	bool routed() const { return _routed; }
	const std::string &name() const { return _name; }
	int clk() const { return _clk; }
	bool isHighlighted() const { return _highlighted; }
	void setHighlighted(bool on) { _highlighted = on; }

	// Schedules the pixel in routing clock clk: its tap and bank are taken for that clock.
	void setRouted(int clk);
	// Unschedules a routed pixel; the bank's list is emptied separately.
	void clearRouted();

private:
	std::string _name;
	int _delay;
	int _addr;
	bool _routed = false;
	Tap *_tap;
	Bank *_bank;
	PixelRouter *_pixelRouter;
	int _clk = -1;
	bool _highlighted = false;
};

} // namespace prd
