/* The examples' hints after a failure, through the C interface only. */
#include "ZTexampleHints.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZTci.h"
#include "ZTciDefault.h"
#include "ZTciTools.h"

enum { kPath = 1024 };

void ZTexampleOpenHint(const char *program, tCIRC rc)
{
	tCIU32 count = 0;
	if (rc != kCIEnoAccessibleVideo || (CiSysVFGenum(&count) == kCIEnoErr && count > 0))
		return;
	fprintf(stderr, "%s: no board was found; ZENTREL_SIM=default selects the simulated boards\n", program);
}

/* The default configuration-file stem of a family, as the board library names it. */
static const char *configStem(tCIU32 family)
{
	switch (family) {
	case kCICT_Pilar: return "cfgPilar";
	case kCICT_PilarDIF: return "cfgPilarDIF";
	case kCICT_Tessel: return "cfgTessel";
	case kCICT_HlsCXP: return "cfgHlsCXP";
	case kCICT_OrvCL: return "cfgOrvCL";
	case kCICT_UloCXP: return "cfgUloCXP";
	case kCICT_RwnCXP: return "cfgRwnCXP";
	default: return NULL;
	}
}

/* The name of the configuration file the board at `device` starts from: <stem>.<switch>.<frame
 * grabber>; 0 when the board is not enumerated. The frame grabber's number on its board is, on
 * the first generation, bits 8-9 of its information word, as the library reads it; on the
 * others the count of its board's nodes (those of its bus) enumerated before it, as the driver
 * numbers them. */
static int configName(tCIU32 device, char *name, size_t size)
{
	tCIU32 count = 0;
	if (CiSysVFGenum(&count) != kCIEnoErr)
		return 0;
	char buses[32][64];
	for (tCIU32 ordinal = 0; ordinal < count && ordinal < 32; ++ordinal) {
		tCIU32 type = 0, switches = 0, index = 0, infoHi = 0, infoLo = 0, numa = 0;
		char vfg[64];
		if (CiSysVFGinfo2((int)ordinal, &type, &switches, &index, buses[ordinal], &infoHi,
		                  &infoLo, vfg, &numa) != kCIEnoErr)
			return 0;
		if (index != device)
			continue;
		const tCIU32 family = type & kCICT_VFGmask;
		const char *stem = configStem(family);
		if (!stem)
			return 0;
		unsigned grabber = (infoLo >> 8) & 3;
		if (family != kCICT_Pilar && family != kCICT_PilarDIF && family != kCICT_Tessel) {
			grabber = 0;
			for (tCIU32 k = 0; k < ordinal; ++k)
				grabber += strcmp(buses[k], buses[ordinal]) == 0;
		}
		snprintf(name, size, "%s.%d.%u", stem, (int)switches, grabber);
		return 1;
	}
	return 0;
}

/* The folders as the library searches them: split at ';', up to the first empty one. */
static void printFolders(const char *program)
{
	const char *env = getenv("ZENTREL_INSTALL_DIRS");
	const char *list = env ? env : CiGetZTdefault(0);
	fprintf(stderr, "%s: folders searched (%s, each with its subfolders):\n", program,
	        env ? "ZENTREL_INSTALL_DIRS" : "the library's default list, ZENTREL_INSTALL_DIRS unset");
	int colon = 0;
	for (const char *at = list ? list : ""; *at && *at != ';';) {
		size_t length = strcspn(at, ";");
		fprintf(stderr, "%s:   %.*s\n", program, (int)length, at);
		colon = colon || memchr(at, ':', length) != NULL;
		at += length;
		if (*at == ';')
			++at;
	}
	if (colon)
		fprintf(stderr, "%s: ZENTREL_INSTALL_DIRS separates its folders with ';', not ':'\n",
		        program);
}

/* The causes a failure code stands for, of `subject`, a file that was found; on stderr. */
static void printCauses(const char *program, tCIRC rc, const char *what, const char *path,
                        const char *subject)
{
	if (rc == kCIEbadFileFormat)
		fprintf(stderr,
		        "%s: the %s is %s; %s does not fit the board: a file for another family, or a "
		        "mode or an element the board does not know (a misspelt one, say)\n",
		        program, what, path, subject);
	else
		fprintf(stderr,
		        "%s: the %s is %s; %s cannot be read or is malformed (not well-formed XML, or a "
		        "file for another board generation), or a file it names (a camera, firmware or "
		        "calibration file) is missing\n",
		        program, what, path, subject);
}

void ZTexampleFileHint(const char *program, tCIRC rc, const char *file, tCIU32 device)
{
	if (rc != kCIEfileNotFound && rc != kCIEfileError && rc != kCIEbadFileFormat &&
	    rc != kCIEnoEnvVar && rc != kCIEbadInstallErr)
		return;
	char wanted[kPath] = "", foundName[kPath], foundPath[kPath];
	const char *what = "camera file", *subject = "it";
	if (file) {
		/* "mode@file" names a mode of the file; a name with a folder is not searched. */
		const char *at = strchr(file, '@');
		snprintf(wanted, sizeof wanted, "%s", at ? at + 1 : file);
	} else if (configName(device, wanted, sizeof wanted)) {
		what = "board's configuration file";
		subject = "it or the camera file it names";
	}
	if (strchr(wanted, '/')) {
		printCauses(program, rc, what, wanted, subject);
	} else {
		const int found =
		    wanted[0] && CiFindFileFromEnvCI(wanted, foundName, foundPath) == kCIEnoErr;
		if (found)
			printCauses(program, rc, what, foundPath, subject);
		else if (wanted[0])
			fprintf(stderr, "%s: the %s '%s' was not found\n", program, what, wanted);
		/* Where the files it names were searched; a file that does not fit names none. */
		if (!found || rc != kCIEbadFileFormat)
			printFolders(program);
	}
	fprintf(stderr,
	        "%s: the library's log names the reason: start ztlogview (build/tools/ztlogview/, "
	        "bin/ of an install) before the call\n",
	        program);
}

int ZTexampleNumber(const char *text, unsigned long low, unsigned long high, unsigned *out)
{
	if (!isdigit((unsigned char)text[0]))
		return 0;
	char *end = NULL;
	errno = 0;
	const unsigned long v = strtoul(text, &end, 10);
	if (errno || *end || v < low || v > high)
		return 0;
	*out = (unsigned)v;
	return 1;
}
