// The field sink of a board handle: the one place where the router meets the board object.
#include "PRD/fieldSink.h"

#include "board/ZTciLibBase.h"

namespace prd
{

namespace
{

// A board whose field table holds none of the tap-reordering fields, and that cannot
// tell its name.
class NoFieldsSink : public FieldSink
{
public:
	uint32_t fieldNdxFromStr(const char *) override { return kNoField; }
	int fieldPeek(uint32_t, uint32_t *value) override
	{
		*value = 0;
		return kCIErangeErr;
	}
	int fieldPoke(uint32_t, uint32_t) override { return kCIErangeErr; }
	const char *errStr(int code) override { return cZTVFG::ErrStr(code); }
	int vfgName(char *) override { return kCIEbadToken; }
};

} // namespace

// The board object's field interface is not part of this library yet: every handle
// answers as a board without tap-reordering fields.
std::unique_ptr<FieldSink> fieldSinkForBoard(tCIp)
{
	return std::make_unique<NoFieldsSink>();
}

} // namespace prd
