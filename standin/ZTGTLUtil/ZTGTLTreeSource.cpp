// Where a board's node tree comes from.
#include "ZTGTLTreeSource.h"

#include <cstdlib>

#include "ZTGTLUtil.h"
#include "base/ZTboundedFile.h"

namespace ztgtl
{

namespace
{

// Tree files are read whole into memory: a bound keeps a wrong path (a device, a huge file)
// from taking it.
bool readFile(const char *path, std::string &text, std::string &why)
{
	const tZTfileOutcome read = ZTreadBoundedFile(path, kZTcameraFileBytes, text);
	if (!read)
		why = std::string("cannot read the tree file ") + path + " (" + read.reason() + ")";
	return bool(read);
}

} // namespace

bool treeFileNamed()
{
	const char *path = std::getenv(ZTGTL_TREE_FILE_ENV);
	return path && *path;
}

bool readTreeSource(bool coaXPress, std::string &text, std::string &why)
{
	if (const char *path = std::getenv(ZTGTL_TREE_FILE_ENV); path && *path)
		return readFile(path, text, why);
	why = coaXPress ? "no tree file named, and the camera's own XML cannot be read"
	                : "no tree file named (" ZTGTL_TREE_FILE_ENV ")";
	return false;
}

} // namespace ztgtl
