// The field sink of a board handle: the one place where the router meets the board object.
#include "PRD/fieldSink.h"

#include "ZTci.h"

namespace prd
{

namespace
{

// Reaches the board through the C interface, which checks the handle on every call.
class BoardFieldSink : public FieldSink
{
public:
	explicit BoardFieldSink(tCIp board) : mBoard(board) {}

	uint32_t fieldNdxFromStr(const char *name) override
	{
		int ndx = CiFieldNdxFromStr(mBoard, const_cast<char *>(name));
		return ndx < 0 ? kNoField : uint32_t(ndx);
	}
	int fieldPeek(uint32_t ndx, uint32_t *value) override
	{
		return CiFieldPeek(mBoard, ndx, value);
	}
	int fieldPoke(uint32_t ndx, uint32_t value) override
	{
		return CiFieldPoke(mBoard, ndx, value);
	}
	const char *errStr(int code) override { return CiErrStr(code); }
	int vfgName(char *name) override
	{
		tCIU32 type = 0, switchSetting = 0, index = 0, infoHi = 0, infoLo = 0, numa = 0;
		char busName[kNameSize];
		char vfg[kNameSize] = {};
		int rc = CiVFGqueryInfo(mBoard, &type, &switchSetting, &index, busName, &infoHi,
		                        &infoLo, vfg, &numa);
		vfg[kNameSize - 1] = '\0';
		for (size_t i = 0; i < kNameSize; i++)
			if ((name[i] = vfg[i]) == '\0')
				break;
		return rc;
	}

private:
	tCIp mBoard;
};

} // namespace

std::unique_ptr<FieldSink> fieldSinkForBoard(tCIp board)
{
	return std::make_unique<BoardFieldSink>(board);
}

} // namespace prd
