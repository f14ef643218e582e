// The pixel router: greedy scheduling of multi-tap Camera Link pixels into memory banks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PRD/bank.h"
#include "PRD/pixel.h"
#include "PRD/pixelcontainer.h"
#include "PRD/tap.h"

namespace prd
{

// What the board's tap-reordering tables hold: rows of tap-address words per tap, rows of
// tap-select words per bank, one column per routing clock, one table set per route group.
constexpr int kMaxTaps = 10;
constexpr int kMaxBanks = 16;
constexpr int kMaxRoutingClocks = 10;
constexpr int kRouteGroups = 8;
constexpr int kMaxAttempts = 1000;
// Bit 4 of a tap-select word marks a valid entry; the low four bits name the tap.
constexpr int kTapSelValid = 16;

using TapSelTable = int[kMaxBanks][kMaxRoutingClocks];
using TapAddrSelTable = int[kMaxTaps][kMaxRoutingClocks];

class PixelRouter : public PixelContainer
{
public:
	PixelRouter(int numTaps, int numBanks);
	~PixelRouter() override;

	// Adds the pixel that tap tapIdx delivers at tap clock delay. Refuses (false, nothing
	// added) a tap outside the router or the tables, a negative address, or a bank beyond
	// the tables.
	bool createPixel(int addr, int delay, int tapIdx);

	// 0 with both tables filled, -1 when no attempt finds a schedule within the routing
	// clocks the tables hold (the tables are then untouched). Draws from the C library's
	// random generator after a failed attempt, so the tables of such inputs depend on it.
	int route(TapSelTable tapSelRamArray, TapAddrSelTable tapAddrSelRamArray);

	// The next pixel to schedule in the current routing clock, NULL when none fits.
	Pixel *nextPixel();

	void clearBusy();
	void clearRouted();
	void clearBanks();
	void randomizePixelSelection(int seed);

	// Routing clocks the current schedule uses: the highest clock + 1, 1 without pixels.
	int numRoutingCycles() const;

	Tap *tap(int idx) const { return _taps[idx].get(); }
	Bank *bank(int idx) const { return _banks[idx].get(); }
	int numTaps() const { return _numTaps; }
	int numBanks() const { return _numBanks; }

	using PixelList = std::vector<Pixel *>;
	// The pixels not routed whose tap and bank are both free this clock.
	static PixelList filterRouteable(const PixelList &list);
	// The pixels whose tap has the most unrouted pixels, in list order.
	static PixelList filterHighPriTaps(const PixelList &list);
	// The same rule on the banks.
	static PixelList filterHighPriBanks(const PixelList &list);
	static std::string pixelsToString(const PixelList &list);

private:
	int _numBanks;
	int _numTaps;
	std::vector<std::unique_ptr<Pixel>> _ownedPixels;
	std::vector<std::unique_ptr<Tap>> _taps;
	std::vector<std::unique_ptr<Bank>> _banks;
	bool _randomizePixelSelection = false;
};

// The result of a router run over every route group; handed out as an opaque handle.
class RouteResults
{
public:
	// numTaps at most kMaxTaps, numBanks at most kMaxBanks.
	RouteResults(int numTaps, int numBanks);

	void storeStartStepArrays(const int *start, const int *step);
	void fetchStartStepArrays(int *start, int *step) const;
	void storeResultArrays(int routeGroup, const TapSelTable tapSelRam,
	                       const TapAddrSelTable tapAddrSelRam, int numRoutingCycles);
	void fetchResultArrays(int routeGroup, TapSelTable tapSelRam, TapAddrSelTable tapAddrSelRam,
	                       int *numRoutingCycles) const;
	int numTaps() const { return _numTaps; }
	int numBanks() const { return _numBanks; }

private:
	int _numBanks;
	int _numTaps;
	int _startArray[kMaxTaps] = {};
	int _stepArray[kMaxTaps] = {};
	int _tapSelRamArray[kRouteGroups][kMaxBanks][kMaxRoutingClocks] = {};
	int _tapAddrSelRamArray[kRouteGroups][kMaxTaps][kMaxRoutingClocks] = {};
	int _numRoutingCyles[kRouteGroups] = {};
};

} // namespace prd
