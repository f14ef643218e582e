// The board fields the pixel router loads: lookup by name, read and write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "PRD.h"

namespace prd
{

class RouteResults;

// What the loader needs of a board: its register-field table by name, as the board
// interface gives it (CiFieldNdxFromStr, CiFieldPeek, CiFieldPoke, CiErrStr, CiVFGqueryInfo).
class FieldSink
{
public:
	static constexpr uint32_t kNoField = 0xFFFFFFFF;
	static constexpr size_t kNameSize = 64;

	virtual ~FieldSink() = default;
	// Index of the field with exactly this name, kNoField when the board has none.
	virtual uint32_t fieldNdxFromStr(const char *name) = 0;
	// 0 or the board's status code.
	virtual int fieldPeek(uint32_t ndx, uint32_t *value) = 0;
	virtual int fieldPoke(uint32_t ndx, uint32_t value) = 0;
	// Text of a status code that fieldPeek or fieldPoke returned.
	virtual const char *errStr(int code) = 0;
	// The board's name, NUL-ended within kNameSize bytes; 0 or a status code.
	virtual int vfgName(char *name) = 0;
};

// The field sink that reaches the board behind a handle.
std::unique_ptr<FieldSink> fieldSinkForBoard(tCIp board);

// Loads the results and the Camera Link settings through the sink, one field write at a
// time; each field that is missing or refuses its access is reported on out and passed
// over. Returns 0.
int loadRouteResults(FieldSink &board, const RouteResults &results, ZTU32 clMode, ZTU32 clChannels,
                     FILE *out);

} // namespace prd
