// The pixel router's C entries: tap starts and steps, table creation, loading into a board.
#include "PRD.h"

#include <climits>
#include <cstring>
#include <string>

#include "PRD/fieldSink.h"
#include "base/ZTentryBoundary.h"
#include "PRD/pixelRouter.h"

extern "C" {
ZT_EXPORT int gPRerrno = 0;
}

namespace prd
{

namespace
{

// A camera clock group holds at most this many clocks; route group g holds g clocks, group 0
// holds 8.
constexpr int kMaxGroupClocks = 8;
constexpr int kBanks = 8;

// Every address a tap reaches within a group must be a pixel of the line (not negative) and
// fit the router's int addresses.
bool tapsAddressable(int numTaps, const ZTS32 *start, const ZTS32 *step)
{
	for (int t = 0; t < numTaps; t++) {
		for (int k = 0; k < kMaxGroupClocks; k++) {
			int64_t addr = int64_t(k) * step[t] + start[t];
			if (addr < 0 || addr > INT_MAX)
				return false;
		}
	}
	return true;
}

// Exchanges the first and third tap of each of the first three tap triples; a triple cut
// short by the tap count keeps its order, so no start beyond the taps comes in.
void rgbSwap(int numTaps, ZTS32 *start)
{
	for (int first = 0; first <= 6; first += 3) {
		if (first + 2 < numTaps)
			std::swap(start[first], start[first + 2]);
	}
}

struct tFieldException {
	const char *name;
	const char *replace;
};

const tFieldException sEList[] = {
    {"X_ACQUIRED", "X_ACQ_COUNT"},
    {"Y_ACQUIRED", "Y_ACQ_COUNT"},
    {"Z_ACQUIRED", "Z_ACQ_COUNT"},
    {"V_ACQUIRED", "V_ACQ_COUNT"},
    {nullptr, nullptr},
};

// The board's name for a router field name: without its "REG_" prefix, per-link fields
// ("0_name" to "3_name") as "F_n_name"; field reads also apply the renamed fields.
std::string boardFieldName(const char *fieldName, bool forRead)
{
	std::string name(fieldName, strnlen(fieldName, 1023));
	name = name.size() > 4 ? name.substr(4) : std::string();
	if (forRead) {
		for (const tFieldException *e = sEList; e->name; e++) {
			if (name == e->name) {
				name = e->replace;
				break;
			}
		}
	}
	if (name.size() >= 2 && name[1] == '_' && name[0] >= '0' && name[0] <= '3')
		name = "F_" + name;
	return name;
}

class BoardLoader
{
public:
	BoardLoader(FieldSink &board, FILE *out) : _board(board), _out(out) {}

	void mappedFieldPoke(const char *fieldName, ZTU32 value)
	{
		std::string name = boardFieldName(fieldName, false);
		uint32_t ndx = _board.fieldNdxFromStr(name.c_str());
		if (ndx == FieldSink::kNoField) {
			notFound("MappedFieldPoke", fieldName, name);
			return;
		}
		int rc = _board.fieldPoke(ndx, value);
		if (rc)
			refused("MappedFieldPoke", fieldName, name, ndx, rc);
	}

	ZTU32 mappedFieldPeek(const char *fieldName)
	{
		std::string name = boardFieldName(fieldName, true);
		uint32_t ndx = _board.fieldNdxFromStr(name.c_str());
		if (ndx == FieldSink::kNoField) {
			notFound("MappedFieldPeek", fieldName, name);
			return 0;
		}
		uint32_t value = 0;
		int rc = _board.fieldPeek(ndx, &value);
		if (rc) {
			refused("MappedFieldPeek", fieldName, name, ndx, rc);
			return 0;
		}
		return value;
	}

	// One table element; the write of TAP_DATA stores it. Tables that are not per route
	// group pass group -1 and get no TAP_TABLE_GROUP write.
	void element(ZTU32 type, ZTU32 index, int group, ZTU32 offset, ZTU32 data)
	{
		mappedFieldPoke("REG_TAP_TABLE_TYPE", type);
		mappedFieldPoke("REG_TAP_TABLE_INDEX", index);
		if (group >= 0)
			mappedFieldPoke("REG_TAP_TABLE_GROUP", static_cast<ZTU32>(group));
		mappedFieldPoke("REG_TAP_TABLE_OFFS", offset);
		mappedFieldPoke("REG_TAP_DATA", data);
	}

private:
	const char *getVFGname()
	{
		char name[FieldSink::kNameSize] = {};
		if (_board.vfgName(name) != 0)
			snprintf(_vfgName, sizeof(_vfgName), "--- fail ---");
		else
			snprintf(_vfgName, sizeof(_vfgName), "%.*s", int(sizeof(name) - 1), name);
		return _vfgName;
	}

	void errPrefix()
	{
		fputs("ERR: ", _out);
		fflush(_out);
	}

	void notFound(const char *who, const char *fieldName, const std::string &name)
	{
		errPrefix();
		fprintf(_out, "%s: '%s' resolves to '%s', not found on %s\n", who, fieldName,
		        name.c_str(), getVFGname());
		fflush(_out);
	}

	void refused(const char *who, const char *fieldName, const std::string &name, uint32_t ndx,
	             int rc)
	{
		errPrefix();
		fprintf(_out, "%s: '%s' resolves to '%s'/%d and gives '%s'\n", who, fieldName,
		        name.c_str(), static_cast<int>(ndx), _board.errStr(rc));
		fflush(_out);
	}

	FieldSink &_board;
	FILE *_out;
	char _vfgName[FieldSink::kNameSize] = {};
};

enum TableType : ZTU32 {
	kTapAddrSel = 0,
	kTapSel = 1,
	kTapStart = 2,
	kTapStep = 3,
	kRoutingClocks = 4,
};

} // namespace

int loadRouteResults(FieldSink &board, const RouteResults &results, ZTU32 clMode, ZTU32 clChannels,
                     FILE *out)
{
	BoardLoader load(board, out);

	bool ext = (load.mappedFieldPeek("REG_TAP_HAS_EXT_TBL") & 0xFF) != 0;
	if (ext)
		load.mappedFieldPoke("REG_TAP_EN_EXT_TBL", 1);
	int groups = ext ? kRouteGroups : 1;

	int numTaps = results.numTaps();
	int start[kMaxTaps] = {};
	int step[kMaxTaps] = {};
	results.fetchStartStepArrays(start, step);

	for (int tap = 0; tap < kMaxTaps; tap++) {
		load.element(kTapStart, tap, -1, 0, 0);
		load.element(kTapStep, tap, -1, 0, 0);
	}
	for (int tap = 0; tap < numTaps; tap++) {
		load.element(kTapStart, tap, -1, 0, static_cast<ZTU32>(start[tap]));
		load.element(kTapStep, tap, -1, 0, static_cast<ZTU32>(step[tap]));
	}

	for (int g = 0; g < groups; g++) {
		TapSelTable tapSel;
		TapAddrSelTable tapAddrSel;
		int cycles = 0;
		results.fetchResultArrays(g, tapSel, tapAddrSel, &cycles);
		for (int tap = 0; tap < kMaxTaps; tap++) {
			for (int clk = 0; clk < kMaxRoutingClocks; clk++)
				load.element(kTapAddrSel, tap, g, clk,
				             static_cast<ZTU32>(tapAddrSel[tap][clk]));
		}
		for (int bank = 0; bank < kMaxBanks; bank++) {
			for (int clk = 0; clk < kMaxRoutingClocks; clk++)
				load.element(kTapSel, bank, g, clk,
				             static_cast<ZTU32>(tapSel[bank][clk]));
		}
		if (ext)
			load.element(kRoutingClocks, 0, g, 0, static_cast<ZTU32>(cycles));
	}

	load.mappedFieldPoke("REG_CL_MODE", clMode);
	load.mappedFieldPoke("REG_CL_CHAN_EN", clChannels);
	load.mappedFieldPoke("REG_TAP_OUTPUT_16",
	                     (clMode == BaseMedFull8Bit || clMode == TenTap8bit) ? 0 : 1);
	return 0;
}

namespace
{

ZTRC buildStartStep(ZTU32 Width, ZTU32 ZoneX, ZTU32 TapX, ZTU32 ExtX, ZTS32 *Start, ZTS32 *Step)
{
	// An empty geometry fills no entry; zones without taps are not walked at all, since a
	// huge zone count of them used to loop for long.
	if (ZoneX == 0 || TapX == 0)
		return 0;
	if (!Start || !Step)
		return -1;
	if (uint64_t(ZoneX) * TapX > kMaxTaps || Width > INT32_MAX)
		return -1;
	int64_t w = Width / ZoneX;
	int64_t taps = TapX;
	// Built aside: a zone narrower than its taps read right to left would start before the
	// line, and nothing is written then.
	int64_t start[kMaxTaps] = {}, step[kMaxTaps] = {};
	ZTU32 half = ZoneX / 2;
	for (ZTU32 z = 0; z < ZoneX; z++) {
		bool rightToLeft = (ExtX == 1 && z >= half) || (ExtX == 2 && z < half);
		for (ZTU32 k = 0; k < TapX; k++) {
			ZTU32 i = z * TapX + k;
			start[i] = rightToLeft ? (z + 1) * w - taps + k : z * w + k;
			step[i] = rightToLeft ? -taps : taps;
			if (start[i] < 0)
				return -1;
		}
	}
	for (ZTU32 i = 0; i < ZoneX * TapX; i++) {
		Start[i] = static_cast<ZTS32>(start[i]);
		Step[i] = static_cast<ZTS32>(step[i]);
	}
	return 0;
}

ZTRC createEx(ZTU32 NumTaps, const ZTS32 *Start, const ZTS32 *Step, void **hRouteResults)
{
	if (!hRouteResults || NumTaps > kMaxTaps)
		return -1;
	int numTaps = static_cast<int>(NumTaps);
	if (numTaps > 0 && (!Start || !Step))
		return -1;
	if (!tapsAddressable(numTaps, Start, Step))
		return -1;

	auto results = std::make_unique<RouteResults>(numTaps, kBanks);
	results->storeStartStepArrays(Start, Step);
	for (int n = 1; n <= kMaxGroupClocks; n++) {
		PixelRouter router(numTaps, kBanks);
		for (int t = 0; t < numTaps; t++) {
			for (int k = 0; k < n; k++)
				router.createPixel(
				    static_cast<int>(int64_t(k) * Step[t] + Start[t]), k, t);
		}
		TapSelTable tapSel;
		TapAddrSelTable tapAddrSel;
		int rc = router.route(tapSel, tapAddrSel);
		if (rc != 0)
			return rc;
		results->storeResultArrays(n % kRouteGroups, tapSel, tapAddrSel,
		                           router.numRoutingCycles());
	}
	*hRouteResults = results.release();
	return 0;
}

ZTRC create(ZTU32 Width, ZTU32 ZoneX, ZTU32 TapX, ZTU32 ExtX, ZTS32 *Start, ZTS32 *Step,
            ZTU32 Options, void **hRouteResults)
{
	if (!Start || !Step || !hRouteResults)
		return -1;
	uint64_t taps = uint64_t(ZoneX) * TapX;
	if (taps > kMaxTaps)
		return -1;
	// An empty geometry leaves the arrays alone and gives the handle of a schedule of no taps,
	// as the tap-list entry does for a count of 0.
	if (taps == 0)
		return createEx(0, Start, Step, hRouteResults);
	int numTaps = static_cast<int>(taps);

	// Work on copies so that refused input leaves the caller's arrays as they were.
	ZTS32 start[kMaxTaps] = {};
	ZTS32 step[kMaxTaps] = {};
	if (Options & BDOManual) {
		std::copy(Start, Start + numTaps, start);
		std::copy(Step, Step + numTaps, step);
	} else {
		ZTRC rc = buildStartStep(Width, ZoneX, TapX, ExtX, start, step);
		if (rc != 0)
			return rc;
	}
	if (Options & BDORGBSwap)
		rgbSwap(numTaps, start);
	if (!tapsAddressable(numTaps, start, step))
		return -1;

	std::copy(start, start + numTaps, Start);
	std::copy(step, step + numTaps, Step);
	return createEx(taps, start, step, hRouteResults);
}

} // namespace

} // namespace prd

extern "C" {

ZT_EXPORT ZTRC StartStepArrayBuild(ZTU32 Width, ZTU32 ZoneX, ZTU32 TapX, ZTU32 ExtX, ZTS32 *Start,
                                   ZTS32 *Step)
{
	return ZTentryBoundary<ZTRC>(
	    -1, -1, [&] { return prd::buildStartStep(Width, ZoneX, TapX, ExtX, Start, Step); });
}

ZT_EXPORT ZTRC PixelRouterCreate(ZTU32 Width, ZTU32 ZoneX, ZTU32 TapX, ZTU32 ExtX, ZTS32 *Start,
                                 ZTS32 *Step, ZTU32 Options, void **hRouteResults)
{
	return ZTentryBoundary<ZTRC>(-1, -1, [&] {
		return prd::create(Width, ZoneX, TapX, ExtX, Start, Step, Options, hRouteResults);
	});
}

ZT_EXPORT ZTRC PixelRouterCreateEx(ZTU32 NumTaps, const ZTS32 *Start, const ZTS32 *Step,
                                   void **hRouteResults)
{
	return ZTentryBoundary<ZTRC>(-1, -1,
	                             [&] { return prd::createEx(NumTaps, Start, Step, hRouteResults); });
}

ZT_EXPORT ZTRC PixelRouterToBoard(tCIp hBoard, void *hRouteResults, ZTU32 CLMode, ZTU32 CLChannels)
{
	if (!hRouteResults)
		return -1;
	return ZTentryBoundary<ZTRC>(-1, -1, [&] {
		std::unique_ptr<prd::FieldSink> board = prd::fieldSinkForBoard(hBoard);
		return prd::loadRouteResults(*board,
		                             *static_cast<prd::RouteResults *>(hRouteResults),
		                             CLMode, CLChannels, stdout);
	});
}

ZT_EXPORT void PixelRouterDelete(void *hRouteResults)
{
	delete static_cast<prd::RouteResults *>(hRouteResults);
}

} // extern "C"
