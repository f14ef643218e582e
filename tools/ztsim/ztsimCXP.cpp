// ztsim cxp: cameras, faults and the packet log of the simulated CoaXPress boards.
#include "ztsimCXP.h"

#include "ZTsim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// "0,1,-1" into the camera connection of host links 0 to 3 (-1 none).
bool wiring(const char *text, int out[4])
{
	// Links the text does not mention stay at -1: "0,1" gives 0, 1, -1, -1.
	for (int l = 0; l < 4; l++)
		out[l] = -1;
	std::string s = text;
	size_t at = 0;
	// at may equal the size after a trailing comma. The item is then empty and toNumber refuses
	// it, so "0," is an error and not a one-entry list.
	for (int l = 0; l < 4 && at <= s.size(); l++) {
		size_t comma = s.find(',', at);
		long long v = 0;
		std::string item =
		    s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
		if (!toNumber(item.c_str(), v) || v < -1 || v > 3)
			return false;
		out[l] = int(v);
		if (comma == std::string::npos)
			return true;
		at = comma + 1;
	}
	// Reached when a comma follows the fourth entry, so a longer list is refused rather than cut
	// short.
	return false;
}

int log(unsigned node)
{
	int n = ZTSimCXPPacketCount(node);
	std::printf("%-14s %-4s %-4s %-5s %-3s %-8s %-10s %-3s %s\n", "time ns", "link", "cam",
	            "words", "tag", "size", "address", "crc", "answer");
	for (int k = 0; k < n; k++) {
		tZTsimCXPPacket p{};
		// The count was taken before the loop, so an entry that can no longer be read ends the
		// listing quietly.
		if (ZTSimCXPPacketEntry(node, unsigned(k), &p) != 0)
			break;
		std::printf("%-14llu %-4u %-4d %-5u %-3d %s %-5u 0x%08X %-3s %d\n",
		            static_cast<unsigned long long>(p.time), p.hostLink, p.camera, p.words,
		            p.tag,
		            p.command == 1   ? "wr"
		            : p.command == 0 ? "rd"
		                             : "??",
		            p.size, p.address, p.crcOk ? "ok" : "BAD", p.answer);
	}
	return 0;
}

// The host links of the board of `node`: the first link the simulator refuses as absent.
unsigned hostLinks(unsigned node)
{
	// Probes with no buffer and length 0, since only the answer matters. Anything but EINVAL
	// counts as a link, including one without a camera: if links 0 and 1 answer otherwise and link
	// 2 gives EINVAL, the result is 2. A node answering ENXIO would count as 4, which is why
	// linkFailure tests ENXIO first.
	unsigned links = 0;
	while (links < 4 && ZTSimCXPPeek(node, links, 0, nullptr, 0) != EINVAL)
		links++;
	return links;
}

// Why a command on host link `link` of the board of `node` failed, on stderr (`any`: link 255
// stands for every host link); 1, or 0 for e 0.
int linkFailure(int e, const char *what, long long node, long long link, bool any = false)
{
	if (e == ENXIO) {
		std::fprintf(stderr, "ztsim: %s: video%lld is not a CoaXPress frame grabber\n",
		             what, node);
		return 1;
	}
	// EINVAL can have other causes, so the link is blamed only when it really lies outside the
	// board's range. Otherwise the code falls through to the general report.
	if (e == EINVAL && !(any && link == 255) &&
	    (link < 0 || link >= hostLinks(unsigned(node)))) {
		std::fprintf(stderr,
		             "ztsim: %s: the board of video%lld has host links 0 to %u, not %lld\n",
		             what, node, hostLinks(unsigned(node)) - 1, link);
		return 1;
	}
	if (e == ENOENT) {
		std::fprintf(stderr,
		             "ztsim: %s: no camera on host link %lld of the board of video%lld\n",
		             what, link, node);
		return 1;
	}
	return report(e, what);
}

} // namespace

const char kCXPUsage[] =
    "  cxp attach N FILE|builtin W   camera on the board of node N; W is the connection of\n"
    "                                host links 0,1,.. (-1 none), e.g. 0,1\n"
    "  cxp detach N LINK             removes the camera on host link LINK\n"
    "  cxp log N                     the packet log of the board of node N\n"
    "  cxp faults                    the names of the camera faults\n"
    "  cxp fault N LINK NAME VALUE [VALUE2 [COUNT]]  a camera fault (LINK 255 any)\n";

int cxpCommand(int argc, char **argv, int i)
{
	std::string sub = i < argc ? argv[i++] : "";
	long long node = 0, link = 0, value = 0, value2 = 0, count = 1;
	// Only noted here, since "faults" takes no node. i stays on N, so the later arguments are
	// counted from it: LINK is argv[i + 1].
	bool haveNode = i < argc && toNumber(argv[i], node);
	// main may come here without an attached set, so this branch must stay ahead of everything
	// that asks about a node.
	if (sub == "faults") {
		for (unsigned k = 0; const char *n = ZTSimCXPFaultName(k); k++)
			std::printf("%s\n", n);
		return 0;
	}
	const std::string command = "cxp " + sub;
	if (haveNode && !within(command.c_str(), "N", node, 0, kMaxNode))
		return 1;
	if (sub == "log" && haveNode) {
		// A board without the CoaXPress model has no log, not an empty one.
		if (ZTSimCXPPeek(unsigned(node), 0, 0, nullptr, 0) == ENXIO)
			return linkFailure(ENXIO, "cxp log", node, 0);
		return log(unsigned(node));
	}
	int w[4];
	// wiring() is part of the condition, so a malformed list ends as bad arguments at the bottom,
	// with nothing attached.
	if (sub == "attach" && haveNode && i + 2 < argc && wiring(argv[i + 2], w)) {
		// A null file selects the built-in camera. A file really called builtin can be given as
		// ./builtin.
		const char *file = std::strcmp(argv[i + 1], "builtin") == 0 ? nullptr : argv[i + 1];
		const int e = ZTSimCXPAttachCamera(unsigned(node), file, w);
		// Attaching concerns several links, so the 0 is a filler that the ENXIO message does not
		// print.
		if (e == ENXIO)
			return linkFailure(e, "cxp attach", node, 0);
		return report(e, "cxp attach");
	}
	if (sub == "detach" && haveNode && i + 1 < argc && toNumber(argv[i + 1], link)) {
		// Checked before the cast, because -1 would become a huge unsigned link number.
		const int e = link < 0 || link > 3
		                  ? EINVAL
		                  : ZTSimCXPDetachCamera(unsigned(node), unsigned(link));
		return linkFailure(e, "cxp detach", node, link);
	}
	if (sub == "fault" && haveNode && i + 3 < argc && toNumber(argv[i + 1], link) &&
	    toNumber(argv[i + 3], value) && (i + 4 >= argc || toNumber(argv[i + 4], value2)) &&
	    (i + 5 >= argc || toNumber(argv[i + 5], count))) {
		if (!knownName(ZTSimCXPFaultName, argv[i + 2])) {
			std::fprintf(stderr,
			             "ztsim: cxp fault: no camera fault '%s'; `ztsim cxp faults` "
			             "lists them\n",
			             argv[i + 2]);
			return 1;
		}
		// Values may be given signed or unsigned: -1 passes the range check and reaches the
		// simulator as 0xFFFFFFFF. An omitted VALUE2 is 0 and an omitted COUNT is 1.
		if (!faultCount(count, "cxp fault") ||
		    !within("cxp fault", "VALUE", value, kLeastWord, kMostWord) ||
		    !within("cxp fault", "VALUE2", value2, kLeastWord, kMostWord))
			return 1;
		// The simulator keeps a fault for a host link the board lacks; it would never act.
		const int e =
		    link != 255 && (link < 0 || link >= hostLinks(unsigned(node)))
		        ? EINVAL
		        : ZTSimCXPInjectFault(unsigned(node), unsigned(link), argv[i + 2],
		                              uint32_t(value), uint32_t(value2), int(count));
		// With any set, an EINVAL for link 255 is not blamed on the link number.
		return linkFailure(e, "cxp fault", node, link, true);
	}
	// Reached when no branch accepted the arguments; this separates a known subcommand used
	// wrongly from an unknown one.
	const bool known = sub == "log" || sub == "attach" || sub == "detach" || sub == "fault";
	std::fprintf(stderr,
	             known ? "ztsim: bad arguments for 'cxp %s'\n" : "ztsim: unknown command 'cxp %s'\n",
	             sub.c_str());
	return 2;
}
