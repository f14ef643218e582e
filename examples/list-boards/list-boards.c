/* list-boards: lists every frame grabber the driver serves, through the C interface. */
#include <stdio.h>
#include <string.h>

#include "ZTci.h"
#include "ZTexampleHints.h"

/* Expects the type word already masked with kCICT_VFGmask, as main passes it. With the
   kCICT_isMaster bit left in, a known family would miss its case and come out as "unknown". */
static const char *familyName(tCIU32 family)
{
	switch (family) {
	case kCICT_Pilar: return "Pilar";
	case kCICT_PilarDIF: return "PilarDIF";
	case kCICT_Tessel: return "Tessel";
	case kCICT_HlsCXP: return "Hollis";
	case kCICT_OrvCL: return "Orvik";
	case kCICT_UloCXP: return "Ulo";
	case kCICT_RwnCXP: return "Rowan";
	default: return "unknown";
	}
}

static void usage(FILE *out)
{
	fprintf(out, "usage: list-boards\n"
	             "Lists every frame grabber the driver serves: its ordinal, device index,\n"
	             "family, master flag, NUMA node, switch setting, bus and name.\n"
	             "ZENTREL_SIM=default selects the simulated boards.\n");
}

/* Exits with 0 when every board was listed, 1 when the enumeration or the query of a board failed,
   and 2 for a wrong argument, which is refused before the driver is asked anything. */
int main(int argc, char **argv)
{
	if (argc > 1 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		usage(stdout);
		return 0;
	}
	if (argc > 1) {
		fprintf(stderr, "list-boards: unexpected argument '%s'\n", argv[1]);
		usage(stderr);
		return 2;
	}
	tCIU32 count = 0;
	int status = 0;
	tCIerrorCode rc = CiSysVFGenum(&count);
	if (rc != kCIEnoErr) {
		fprintf(stderr, "list-boards: no frame grabber: %s\n", CiErrStr(rc));
		ZTexampleOpenHint("list-boards", rc);
		return 1;
	}
	printf("%-3s %-4s %-9s %-6s %-4s %-6s %-14s %s\n", "ord", "dev", "family", "master", "numa", "switch", "bus",
		"name");
	/* A count of 0 with a successful return leaves just the heading line and exit status 0. */
	for (tCIU32 ordinal = 0; ordinal < count; ++ordinal) {
		tCIU32 type, switchSetting, deviceIndex, infoHi, infoLo, numaNode;
		char busName[64], vfgName[64];
		rc = CiSysVFGinfo2((int)ordinal, &type, &switchSetting, &deviceIndex, busName, &infoHi, &infoLo, vfgName,
			&numaNode);
		if (rc != kCIEnoErr) {
			fprintf(stderr, "list-boards: frame grabber %u: %s (%d)\n", (unsigned)ordinal, CiErrStr(rc),
				(int)rc);
			/* One board that cannot be queried does not end the list. Its row is skipped, since
			   its variables may be unset, and the failure is kept for the exit status. */
			status = 1;
			continue;
		}
		/* The switch is signed: -1 is a board whose firmware is still to be written. */
		printf("%-3u %-4u %-9s %-6s %-4u %-6d %-14s %s\n", (unsigned)ordinal, (unsigned)deviceIndex,
			familyName(type & kCICT_VFGmask), (type & kCICT_isMaster) ? "yes" : "no", (unsigned)numaNode,
			(int)switchSetting, busName, vfgName);
	}
	return status;
}
