/* The examples' hints after a failure, through the C interface only. */
#include "ZTexampleHints.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

static int isFirstGeneration(tCIU32 family)
{
	return family == kCICT_Pilar || family == kCICT_PilarDIF || family == kCICT_Tessel;
}

static int isCoaXPress(tCIU32 family)
{
	return family == kCICT_HlsCXP || family == kCICT_UloCXP || family == kCICT_RwnCXP;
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

/* The board at `device` as the driver lists it: its family code, switch setting and the number
 * of its frame grabber on its board. 1 when listed, 0 when the driver lists boards but none at
 * `device`, -1 when it lists none (or the list cannot be read). The frame grabber's number on its
 * board is, on the first generation, bits 8-9 of its information word, as the library reads it;
 * on the others the count of its board's nodes (those of its bus) enumerated before it, as the
 * driver numbers them. */
static int boardAt(tCIU32 device, tCIU32 *family, int *switchSetting, unsigned *grabber)
{
	tCIU32 count = 0;
	if (CiSysVFGenum(&count) != kCIEnoErr || count == 0)
		return -1;
	char buses[32][64];
	for (tCIU32 ordinal = 0; ordinal < count && ordinal < 32; ++ordinal) {
		tCIU32 type = 0, switches = 0, index = 0, infoHi = 0, infoLo = 0, numa = 0;
		char vfg[64];
		if (CiSysVFGinfo2((int)ordinal, &type, &switches, &index, buses[ordinal], &infoHi,
		                  &infoLo, vfg, &numa) != kCIEnoErr)
			return -1;
		if (index != device)
			continue;
		*family = type & kCICT_VFGmask;
		*switchSetting = (int)switches;
		*grabber = (infoLo >> 8) & 3;
		if (!isFirstGeneration(*family)) {
			*grabber = 0;
			for (tCIU32 k = 0; k < ordinal; ++k)
				*grabber += strcmp(buses[k], buses[ordinal]) == 0;
		}
		return 1;
	}
	return count > 32 ? -1 : 0;
}

/* The family code of the board at `device`, as boardAt answers. */
static int familyAt(tCIU32 device, tCIU32 *family)
{
	int switches = 0;
	unsigned grabber = 0;
	return boardAt(device, family, &switches, &grabber);
}

/* The name of the configuration file the board at `device` starts from: <stem>.<switch>.<frame
 * grabber>; 0 when the board is not listed. */
static int configName(tCIU32 device, char *name, size_t size)
{
	tCIU32 family = 0;
	int switches = 0;
	unsigned grabber = 0;
	const char *stem =
	    boardAt(device, &family, &switches, &grabber) > 0 ? configStem(family) : NULL;
	if (!stem)
		return 0;
	snprintf(name, size, "%s.%d.%u", stem, switches, grabber);
	return 1;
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

static void printLogHint(const char *program)
{
	fprintf(stderr,
	        "%s: the library's log names the reason: start ztlogview (build/tools/ztlogview/, "
	        "bin/ of an install) before the call\n",
	        program);
}

/* The causes a failure code stands for, of `subject`, a file that was found for the board at
 * `device`; on stderr. A first-generation board reads its camera file as M52 data, so anything
 * else there, XML included, is a bad format rather than a malformed file. */
static void printCauses(const char *program, tCIRC rc, tCIU32 device, const char *what,
                        const char *path, const char *subject)
{
	tCIU32 family = 0;
	const int firstGeneration = familyAt(device, &family) > 0 && isFirstGeneration(family);
	if (rc == kCIEbadFileFormat)
		fprintf(stderr,
		        "%s: the %s is %s; %s does not fit the board: %sa file for another "
		        "family, or a mode or an element the board does not know (a misspelt one, "
		        "say)\n",
		        program, what, path, subject,
		        firstGeneration ? "not an M52 camera file at all (an XML file, say), "
		                        : "");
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
		printCauses(program, rc, device, what, wanted, subject);
	} else {
		const int found =
		    wanted[0] && CiFindFileFromEnvCI(wanted, foundName, foundPath) == kCIEnoErr;
		if (found)
			printCauses(program, rc, device, what, foundPath, subject);
		else if (wanted[0])
			fprintf(stderr, "%s: the %s '%s' was not found\n", program, what, wanted);
		/* Where the files it names were searched; a file that does not fit names none. */
		if (!found || rc != kCIEbadFileFormat)
			printFolders(program);
	}
	printLogHint(program);
}

void ZTexampleBoardHint(const char *program, tCIRC rc, tCIU32 device)
{
	ZTexampleOpenHint(program, rc);
	tCIU32 family = 0;
	const int listed = familyAt(device, &family);
	if (listed == 0) {
		fprintf(stderr,
		        "%s: there is no Zentrel frame grabber at /dev/video%u; list-boards lists "
		        "those there are\n",
		        program, (unsigned)device);
		return;
	}
	if (rc != kCIEfailureErr && rc != kCIEnoWrPermission)
		return;
	const char *holder = "another open holds the board with exclusive write (one opened with "
	                     "Exclusive, in this process or another)";
	if (rc == kCIEfailureErr && listed > 0 && isCoaXPress(family))
		fprintf(stderr,
		        "%s: /dev/video%u is a CoaXPress board: most likely no camera answers on "
		        "its link (none attached, or not powered), or %s\n",
		        program, (unsigned)device, holder);
	else
		fprintf(stderr, "%s: most likely %s\n", program, holder);
	printLogHint(program);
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

int ZTexampleFramesFolder(const char *program, const char *folder)
{
	struct stat st;
	int error = 0;
	if (stat(folder, &st) != 0)
		error = errno;
	else if (!S_ISDIR(st.st_mode))
		error = ENOTDIR;
	else if (access(folder, W_OK | X_OK) != 0)
		error = errno;
	if (!error)
		return 1;
	fprintf(stderr, "%s: cannot save frames in '%s': %s\n", program, folder, strerror(error));
	return 0;
}
