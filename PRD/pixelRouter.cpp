// The pixel router's greedy scheduler and the route results it fills.
#include "PRD/pixelRouter.h"

#include <cstdlib>
#include <cstring>

namespace prd
{

PixelRouter::PixelRouter(int numTaps, int numBanks)
    : PixelContainer(0), _numBanks(numBanks), _numTaps(numTaps)
{
	for (int i = 0; i < numTaps; i++)
		_taps.push_back(
		    std::make_unique<Tap>(i, std::string(1, static_cast<char>('A' + i))));
	for (int i = 0; i < numBanks; i++)
		_banks.push_back(std::make_unique<Bank>(i));
}

PixelRouter::~PixelRouter() = default;

bool PixelRouter::createPixel(int addr, int delay, int tapIdx)
{
	if (tapIdx < 0 || tapIdx >= _numTaps || tapIdx >= kMaxTaps || addr < 0 || _numBanks <= 0)
		return false;
	// The bank is the address modulo the bank count: with 8 banks, address 13 goes to bank 5.
	int bankIdx = addr % _numBanks;
	if (bankIdx >= kMaxBanks)
		return false;
	Tap *t = tap(tapIdx);
	Bank *b = bank(bankIdx);
	_ownedPixels.push_back(std::make_unique<Pixel>(this, t, b, addr, delay));
	Pixel *p = _ownedPixels.back().get();
	addReference(p);
	// The bank gets only its count here: setRouted adds the pixel to the bank's list, which
	// clearBanks empties before each attempt.
	t->addReference(p);
	t->setNumUnrouted(t->numUnrouted() + 1);
	b->setNumUnrouted(b->numUnrouted() + 1);
	setNumUnrouted(numUnrouted() + 1);
	return true;
}

void PixelRouter::clearBusy()
{
	for (auto &b : _banks)
		b->clearBusy();
	for (auto &t : _taps)
		t->clearBusy();
	// The qualified name is needed: this method hides the base one, so a plain clearBusy() would
	// call itself without end.
	PixelContainer::clearBusy();
}

void PixelRouter::clearRouted()
{
	for (Pixel *p : _pixels)
		p->clearRouted();
}

void PixelRouter::clearBanks()
{
	for (auto &b : _banks)
		b->clear();
}

// Nothing turns the flag off again, so later picks of this router stay random. The seed goes to
// the process-wide generator.
void PixelRouter::randomizePixelSelection(int seed)
{
	srand(static_cast<unsigned>(seed));
	_randomizePixelSelection = true;
}

PixelRouter::PixelList PixelRouter::filterRouteable(const PixelList &list)
{
	PixelList out;
	for (Pixel *p : list) {
		if (!p->routed() && !p->tap()->busy() && !p->bank()->busy())
			out.push_back(p);
	}
	return out;
}

namespace
{

// The pixels whose container (tap or bank) has the most unrouted pixels: the threshold
// walks down from the largest count and stops at the first that keeps any pixel.
template <typename Owner>
PixelRouter::PixelList filterHighPri(const PixelRouter::PixelList &list, Owner owner)
{
	int most = 0;
	for (Pixel *p : list) {
		if (owner(p)->numUnrouted() > most)
			most = owner(p)->numUnrouted();
	}
	PixelRouter::PixelList out;
	for (int thresh = most; thresh > 0 && out.empty(); thresh--) {
		for (Pixel *p : list) {
			if (owner(p)->numUnrouted() >= thresh)
				out.push_back(p);
		}
	}
	return out;
}

} // namespace

PixelRouter::PixelList PixelRouter::filterHighPriTaps(const PixelList &list)
{
	return filterHighPri(list, [](Pixel *p) { return p->tap(); });
}

PixelRouter::PixelList PixelRouter::filterHighPriBanks(const PixelList &list)
{
	return filterHighPri(list, [](Pixel *p) { return p->bank(); });
}

// The same choice as filterHighPriTaps(filterRouteable(pixels)), made without building a
// list: among the routeable pixels, those whose tap has the most unrouted pixels.
Pixel *PixelRouter::nextPixel()
{
	auto routeable = [](const Pixel *p) {
		return !p->routed() && !p->tap()->busy() && !p->bank()->busy();
	};
	int most = 0;
	size_t candidates = 0;
	Pixel *first = nullptr;
	for (Pixel *p : _pixels) {
		if (!routeable(p))
			continue;
		const int unrouted = p->tap()->numUnrouted();
		// A larger count restarts the tally: routeable pixels whose taps have 2, 3 and 3 unrouted
		// end with most 3, candidates 2 and first at the second pixel.
		if (unrouted > most) {
			most = unrouted;
			candidates = 0;
			first = p;
		}
		if (unrouted == most && most > 0)
			candidates++;
	}
	if (!candidates || !_randomizePixelSelection)
		return candidates ? first : nullptr;
	size_t pick = static_cast<size_t>(rand()) % candidates;
	// Repeats the test of the first loop on unchanged state, so it meets the same candidates; pick
	// counts down only on a match.
	for (Pixel *p : _pixels)
		if (routeable(p) && p->tap()->numUnrouted() == most && pick-- == 0)
			return p;
	return nullptr;
}

// Each attempt fills one clock until nextPixel finds nothing, then moves to the next. Two taps
// with one pixel each, at addresses 0 and 8 with 8 banks, share bank 0: the first takes clock 0,
// the second clock 1.
int PixelRouter::route(TapSelTable tapSelRamArray, TapAddrSelTable tapAddrSelRamArray)
{
	for (int attempt = 0; attempt < kMaxAttempts; attempt++) {
		clearBusy();
		// Raises the unrouted counts back to their full values, on which the choice of taps and
		// the end test depend.
		clearRouted();
		clearBanks();
		int clk = 0;
		bool complete = false;
		for (;;) {
			Pixel *pix = nextPixel();
			if (pix) {
				pix->setRouted(clk);
				if (numUnrouted() == 0) {
					complete = true;
					break;
				}
				continue;
			}
			clk++;
			clearBusy();
			if (clk >= kMaxRoutingClocks)
				break;
			// Only a router without pixels completes here; otherwise the test after setRouted has
			// already ended the loop.
			if (numUnrouted() == 0) {
				complete = true;
				break;
			}
		}
		if (!complete) {
			// Later attempts choose among equal candidates at random.
			randomizePixelSelection(attempt);
			continue;
		}
		// The size comes from the type because an array parameter is a pointer. Clearing is needed
		// as the loop below writes only the used cells.
		memset(tapSelRamArray, 0, sizeof(TapSelTable));
		memset(tapAddrSelRamArray, 0, sizeof(TapAddrSelTable));
		for (Pixel *p : _pixels) {
			tapAddrSelRamArray[p->tap()->index()][p->clk()] = p->tap()->indexOf(p);
			// Tap 3 is stored as 19. A 0 here means no pixel for that bank and clock, while a 0
			// tap address can also be the tap's first pixel.
			tapSelRamArray[p->bank()->index()][p->clk()] =
			    p->tap()->index() + kTapSelValid;
		}
		return 0;
	}
	return -1;
}

int PixelRouter::numRoutingCycles() const
{
	int highest = 0;
	for (const Pixel *p : _pixels) {
		if (p->clk() > highest)
			highest = p->clk();
	}
	return highest + 1;
}

std::string PixelRouter::pixelsToString(const PixelList &list)
{
	std::string s = "{";
	for (size_t i = 0; i < list.size(); i++) {
		if (i)
			s += ", ";
		s += list[i]->tap()->name() + std::to_string(list[i]->addr());
	}
	return s + "}";
}

RouteResults::RouteResults(int numTaps, int numBanks) : _numBanks(numBanks), _numTaps(numTaps)
{
}

void RouteResults::storeStartStepArrays(const int *start, const int *step)
{
	for (int i = 0; i < _numTaps; i++) {
		_startArray[i] = start[i];
		_stepArray[i] = step[i];
	}
}

void RouteResults::fetchStartStepArrays(int *start, int *step) const
{
	// Entries from _numTaps on stay as the caller had them, so loadRouteResults passes zeroed
	// arrays.
	for (int i = 0; i < _numTaps; i++) {
		start[i] = _startArray[i];
		step[i] = _stepArray[i];
	}
}

// routeGroup must be 0 to 7; createEx stores the schedule for 8 clocks as group 0, since 8 % 8 is
// 0.
void RouteResults::storeResultArrays(int routeGroup, const TapSelTable tapSelRam,
                                     const TapAddrSelTable tapAddrSelRam, int numRoutingCycles)
{
	memcpy(_tapSelRamArray[routeGroup], tapSelRam, sizeof(TapSelTable));
	memcpy(_tapAddrSelRamArray[routeGroup], tapAddrSelRam, sizeof(TapAddrSelTable));
	_numRoutingCyles[routeGroup] = numRoutingCycles;
}

void RouteResults::fetchResultArrays(int routeGroup, TapSelTable tapSelRam,
                                     TapAddrSelTable tapAddrSelRam, int *numRoutingCycles) const
{
	memcpy(tapSelRam, _tapSelRamArray[routeGroup], sizeof(TapSelTable));
	memcpy(tapAddrSelRam, _tapAddrSelRamArray[routeGroup], sizeof(TapAddrSelTable));
	*numRoutingCycles = _numRoutingCyles[routeGroup];
}

} // namespace prd
