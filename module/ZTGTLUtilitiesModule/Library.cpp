// The probe of the GenTL utility library's link name.
#include "module/ZTGTLUtilitiesModule/Library.h"

#include <dlfcn.h>

ZTGTLUtilBool Library::isGood() const
{
	void *handle = dlopen("libZTGTLUtil.so", RTLD_LAZY);
	if (!handle)
		return 0;
	// Only a probe: the reference it took goes again.
	dlclose(handle);
	return 1;
}
