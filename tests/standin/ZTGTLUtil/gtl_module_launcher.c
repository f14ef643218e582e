/* Loads libZTGTLUtil and a module-shaped host the way Python loads ctypes libraries and
 * extension modules: dlopen with RTLD_LOCAL, no board library anywhere in the global scope. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "ZTGTLUtil.h"

typedef const char *(*tCheck)(const char *fixture);

int main(int argc, char **argv)
{
	if (argc != 5 || (strcmp(argv[1], "module") && strcmp(argv[1], "library-first"))) {
		fprintf(stderr,
		        "usage: %s module|library-first <libZTGTLUtil> <host> <tree file>\n",
		        argv[0]);
		return 2;
	}
	/* Loaded first (as a ctypes load before the import would), the library finds no board
	 * library yet, and must find the module's once the module is loaded. */
	if (strcmp(argv[1], "library-first") == 0) {
		void *lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
		ZTGTLUtilStatus (*open)(ZTGTLUtilBd, ZTGTLDev *) =
		    lib ? (ZTGTLUtilStatus(*)(ZTGTLUtilBd, ZTGTLDev *))dlsym(lib, "ZTGTLDevOpen")
		        : NULL;
		ZTGTLDev device = NULL;
		if (!open || open(NULL, &device) != ZTGTL_ERR_NO_BOARD_LIB) {
			fprintf(stderr, "the library alone should miss the board library\n");
			return 1;
		}
	}
	void *host = dlopen(argv[3], RTLD_NOW | RTLD_LOCAL);
	tCheck check = host ? (tCheck)dlsym(host, "ZTGTLModuleHostCheck") : NULL;
	if (!check) {
		fprintf(stderr, "cannot load %s: %s\n", argv[3], dlerror());
		return 1;
	}
	const char *why = check(argv[4]);
	if (why) {
		fprintf(stderr, "module host: %s\n", why);
		return 1;
	}
	return 0;
}
