// Library: whether the GenTL utility library can be loaded by its link name.
#pragma once

#include "standin/ZTGTLUtil/ZTGTLUtil.h"

class Library
{
public:
	// 1 when the loader's search path finds "libZTGTLUtil.so", else 0.
	ZTGTLUtilBool isGood() const;
};
