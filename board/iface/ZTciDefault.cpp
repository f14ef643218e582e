// The library's built-in default install-directory list.
#include "ZTciDefault.h"

// A build may name its own roots with -DZT_DEFAULT_INSTALL_DIRS="\"/a;/b\"".
#ifndef ZT_DEFAULT_INSTALL_DIRS
#define ZT_DEFAULT_INSTALL_DIRS "/opt/zentrel;/usr/local/share/zentrel;/usr/share/zentrel"
#endif

namespace {
constexpr char kDefaultInstallDirs[] = ZT_DEFAULT_INSTALL_DIRS;
}

extern "C" const char *CiGetZTdefault(int index)
{
	return index == 0 ? kDefaultInstallDirs : nullptr;
}
