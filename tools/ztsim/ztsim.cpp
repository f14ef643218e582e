// ztsim: command-line view of a simulated board set: list, show, registers, faults, reset.
#include "ZTsim.h"
#include "ztsimCXP.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"
#include "sim/ZTsimSeam.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Runs one command against a simulated board set held in named shared memory, so that its effects
// outlast the process. main resolves the set and its name, notes whether the state already exists,
// attaches, runs the command, detaches and, for a mere look or a usage error, removes state that
// it created itself. Listing fault names and destroying a set are handled before attaching. The
// exit code is 0 for done, 1 for a failure explained on stderr and 2 for a usage error. The list
// command goes through the device seam as a driver client would, while the others call the
// simulator directly.
const char kUsage[] =
    "usage: ztsim [--set SPEC] [--name SHM] COMMAND\n"
    "       ztsim --help\n"
    "  SPEC is a board-set file or \"default\" (else env ZENTREL_SIM, else default);\n"
    "  SHM names the shared state (else env ZENTREL_SIM_NAME, else a per-user name).\n"
    "commands:\n"
    "  list                          every node of the set\n"
    "  show N                        status, flags, state and descriptor slots of node N\n"
    "  regs N [FIRST [COUNT]]        registers of node N (default 0, 64)\n"
    "  faults                        the names of the fault points\n"
    "  fault N POINT ERRNO [COUNT]   fail POINT on node N (COUNT 1 next, -1 always, 0 off)\n"
    "  fire N SIGNAL                 fires driver signal SIGNAL on node N\n"
    "  frames N COUNT                captures COUNT frames on node N now\n"
    "  reset                         back to the board-set file's state\n"
    "  destroy                       removes the shared state (that of SHM, else the default)\n"
    "list, show, regs, faults and --help leave no shared state behind that was not there.\n";

} // namespace

bool toNumber(const char *text, long long &out)
{
	// strtoll reports overflow only through errno, which it does not clear on success, hence the
	// reset. Base 0 also takes octal: 0x10 is 16 and 010 is 8. Empty text leaves end at text and
	// is refused, as is a trailing character such as the x of "12x". out is written even when the
	// answer is false.
	char *end = nullptr;
	errno = 0;
	out = std::strtoll(text, &end, 0);
	return errno == 0 && end && *end == '\0' && end != text;
}

bool within(const char *command, const char *what, long long value, long long low,
            long long high)
{
	if (value >= low && value <= high)
		return true;
	std::fprintf(stderr, "ztsim: %s: %s is a number from %lld to %lld, not %lld\n", command,
	             what, low, high, value);
	return false;
}

// Takes the listing function as a parameter, so one search serves both the driver fault points and
// the camera faults.
bool knownName(const char *(*name)(unsigned), const char *wanted)
{
	for (unsigned k = 0; const char *n = name(k); k++)
		if (std::strcmp(n, wanted) == 0)
			return true;
	return false;
}

bool faultCount(long long count, const char *what)
{
	// The upper bound is the largest 32-bit int, so the callers' int(count) keeps the value.
	if (count >= -1 && count <= 0x7FFFFFFF)
		return true;
	std::fprintf(stderr, "ztsim: %s: COUNT is -1 (always), 0 (off) or a count, not %lld\n",
	             what, count);
	return false;
}

namespace
{

int list()
{
	int count = ZTSimNodeCount();
	// The column widths must agree with the row formats below: "video%-3d" fills 5 + 3 = 8
	// characters, as "%-8s" does here.
	std::printf("%-8s %-8s %-8s %-7s %-10s %-7s %-3s %-7s %s\n", "node", "kind", "type", "pci",
	            "config", "fgbits", "fg", "master", "name");
	for (int n = 0; n < count; n++) {
		std::string path = "/dev/video" + std::to_string(n);
		int fd = ZTdevice().open(path.c_str(), O_RDONLY);
		// A node that cannot be opened gets a row of its own and does not end the listing or
		// change its exit code.
		if (fd < 0) {
			std::printf("video%-3d absent\n", n);
			continue;
		}
		uint8_t cap[104] = {};
		ZTdevice().ioctl(fd, ZT_VIDIOC_QUERYCAP, cap);
		const char *driver = reinterpret_cast<const char *>(cap + 16);
		if (std::strcmp(driver, kZTdriverName) != 0) {
			std::printf("video%-3d foreign  (driver %s)\n", n, driver);
			ZTdevice().close(fd);
			continue;
		}
		tZTstatusStatic s{};
		// A failed status request still prints a row with the reason, and both outcomes go on to
		// the close below.
		if (ZTdevice().ioctl(fd, ZT_GET_STATUS_STATIC, &s) != 0)
			std::printf("video%-3d zentrel  (static status: %s)\n", n,
			            std::strerror(errno));
		else
			std::printf(
			    "video%-3d zentrel  type %-3u 0x%04X  0x%08X 0x%04X  %-3u %-7s %s\n", n,
			    s.boardType, s.pciDeviceId, s.infoHi, s.infoLo, s.fgNumber,
			    s.isMaster ? "master" : "-", s.fgName);
		ZTdevice().close(fd);
	}
	return 0;
}

int show(unsigned node)
{
	// Only kind 1 has the status fields read below, so other nodes are turned away before any row
	// is printed.
	if (ZTSimNodeKind(node) != 1) {
		std::fprintf(stderr, "ztsim: video%u is not a zentrel frame grabber\n", node);
		return 1;
	}
	// The offsets are byte positions in the status block selected by the 1 passed to
	// ZTSimGetStatusField; regs() passes 0 for the static block. They are plain numbers, so a
	// change to that block's layout has to be carried over here by hand.
	struct {
		const char *name;
		unsigned offset;
	} fields[] = {
	    {"master index", 0},        {"switch setting", 4},       {"descriptor counter", 8},
	    {"setup level", 12},        {"transition sequence", 16}, {"state word", 20},
	    {"buffer mode", 24},        {"error bits", 28},          {"device flags (debug)", 36},
	    {"open count", 40},         {"wait count", 44},          {"total interrupts", 52},
	    {"overstep count", 60},     {"hardware errors", 64},     {"quad count", 76},
	    {"end-of-frame count", 80}, {"frame count", 112},        {"bits per pixel", 116},
	    {"horizontal size", 124},   {"vertical size", 128},      {"format code", 140},
	    {"DMA flags", 144},
	};
	for (const auto &f : fields) {
		// Declared inside the loop, so a field can never show the value left by the one before it.
		uint32_t v = 0;
		ZTSimGetStatusField(node, 1, f.offset, &v);
		std::printf("%-22s 0x%08X  %u\n", f.name, v, v);
	}
	// Only a destination for the peek: the answer code decides between full and empty, and the
	// bytes are not looked at.
	static uint8_t block[kZTdescBlockSize];
	std::printf("descriptor slots      ");
	for (uint32_t s = 0; s < 10; s++)
		std::printf(" %u:%s", s,
		            ZTSimDescPeek(node, s, block, sizeof block) == 0 ? "full" : "empty");
	std::printf("\n");
	return 0;
}

int regs(unsigned node, long long first, long long count)
{
	uint32_t total = 0;
	// This read does two jobs: it fetches the register count and, by failing, shows that the node
	// is no frame grabber.
	if (ZTSimGetStatusField(node, 0, offsetof(tZTstatusStatic, registerCount), &total) != 0) {
		std::fprintf(stderr, "ztsim: regs: video%u is not a zentrel frame grabber\n", node);
		return 1;
	}
	// With first known to be in range, the loop below tests r - first against count. The sum first
	// + count could overflow, because count may be as large as a long long allows.
	if (first < 0 || first >= total) {
		std::fprintf(
		    stderr, "ztsim: regs: video%u has registers 0 to %u; %lld is not one of them\n",
		    node, unsigned(total - 1), first);
		return 1;
	}
	// A count past the last register shows up to the last.
	for (long long r = first; r - first < count && r < total; r++) {
		uint32_t v = 0;
		ZTSimRegisterPeek(node, uint32_t(r), &v);
		std::printf("CON%-5lld 0x%08X\n", r, v);
	}
	return 0;
}

// "fault N POINT ERRNO [COUNT]": what is wrong is said before the simulator is asked.
int fault(long long node, const char *point, long long error, long long count)
{
	// The name is compared with the simulator's own list, so a misspelt point gets a hint instead
	// of a bare error code.
	if (!knownName(ZTSimFaultPointName, point)) {
		std::fprintf(stderr,
		             "ztsim: fault: no fault point '%s'; `ztsim faults` lists them\n",
		             point);
		return 1;
	}
	if (error <= 0 || error > 4095) {
		std::fprintf(stderr,
		             "ztsim: fault: ERRNO is an error number from 1 to 4095, not %lld\n",
		             error);
		return 1;
	}
	if (!faultCount(count, "fault"))
		return 1;
	// The casts lose nothing: main has held node to 32 bits, error is at most 4095 and faultCount
	// has bounded count.
	const int e = ZTSimInjectFault(unsigned(node), point, int(error), int(count));
	if (e == ENXIO) {
		std::fprintf(stderr, "ztsim: fault: the set has no node %lld\n", node);
		return 1;
	}
	return report(e, "fault");
}

} // namespace

// Whether the shared state of a set exists, without creating it.
bool setExists(const std::string &name)
{
	// Without O_CREAT nothing is created by asking, and the mode argument has no effect.
	int fd = shm_open(name.c_str(), O_RDONLY, 0);
	if (fd < 0)
		return false;
	close(fd);
	return true;
}

// Defined outside the unnamed namespaces, like the number and name helpers above, because
// ztsimCXP.cpp calls it too.
int report(int e, const char *what)
{
	if (e)
		std::fprintf(stderr, "ztsim: %s: %s\n", what, std::strerror(e));
	return e ? 1 : 0;
}

namespace
{

// Why a node command failed: the node is no frame grabber, or what else the simulator said.
int nodeFailure(int e, const char *command, long long node)
{
	// An e of 0 passes through to report(), which answers 0, so callers can hand over any result
	// unchecked.
	if (e == ENXIO) {
		std::fprintf(stderr, "ztsim: %s: video%lld is not a zentrel frame grabber\n", command,
		             node);
		return 1;
	}
	return report(e, command);
}

// Asked before a set is attached, so a mistyped command creates no shared state. The names must
// match the branches in main: one missing here is refused as unknown, and one without a branch
// ends as bad arguments.
bool knownCommand(const std::string &cmd)
{
	for (const char *known : {"list", "show", "regs", "faults", "fault", "fire", "frames", "cxp",
	                          "reset", "destroy"})
		if (cmd == known)
			return true;
	return false;
}

} // namespace

int main(int argc, char **argv)
{
	std::string spec, name;
	bool named = false;
	int i = 1;
	// Options are taken in pairs and only ahead of the command; the first other word ends the
	// loop. A repeated option keeps its last value.
	for (; i < argc && (std::strcmp(argv[i], "--set") == 0 || std::strcmp(argv[i], "--name") == 0);
	     i += 2) {
		if (i + 1 >= argc) {
			std::fprintf(stderr, "ztsim: %s needs a value\n%s%s", argv[i], kUsage, kCXPUsage);
			return 2;
		}
		if (std::strcmp(argv[i], "--set") == 0)
			spec = argv[i + 1];
		else
			name = argv[i + 1], named = true;
	}
	if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
		std::fputs(kUsage, stdout);
		std::fputs(kCXPUsage, stdout);
		return 0;
	}
	if (i >= argc || !knownCommand(argv[i])) {
		if (i < argc)
			std::fprintf(stderr, "ztsim: unknown command '%s'\n", argv[i]);
		else
			std::fprintf(stderr, "ztsim: no command given\n");
		std::fputs(kUsage, stderr);
		std::fputs(kCXPUsage, stderr);
		return 2;
	}
	// An empty --set or an empty environment variable counts as not given, so the choice falls
	// through to the next source.
	if (spec.empty())
		spec = std::getenv("ZENTREL_SIM") && *std::getenv("ZENTREL_SIM")
		           ? std::getenv("ZENTREL_SIM")
		           : "default";
	std::string cmd = argv[i++];
	// Fault names need no set.
	if (cmd == "faults") {
		for (unsigned k = 0; const char *n = ZTSimFaultPointName(k); k++)
			std::printf("%s\n", n);
		return 0;
	}
	// Camera fault names need no set either, so this form leaves before a name is resolved or
	// anything is attached.
	if (cmd == "cxp" && i < argc && std::strcmp(argv[i], "faults") == 0)
		return cxpCommand(argc, argv, i);
	// The named flag keeps an explicitly empty --name apart from none at all: the first is passed
	// on as empty text, the second as nullptr.
	std::string shm = ZTsim::setName(spec, named ? name.c_str() : nullptr);
	// "/" alone, of an empty name, names no shared memory either.
	if (shm.empty() || shm == "/") {
		const char *given = named ? name.c_str() : std::getenv("ZENTREL_SIM_NAME");
		std::fprintf(stderr, "ztsim: '%s' is no usable shared-state name\n", given ? given : "");
		return 1;
	}
	// Handled before ZTSimActivate, which would otherwise create the very set that is to be
	// removed and hide the ENOENT answer.
	if (cmd == "destroy") {
		const int e = ZTSimDestroy(shm.c_str());
		if (e == ENOENT) {
			std::fprintf(stderr, "ztsim: destroy: there is no set %s\n", shm.c_str());
			return 1;
		}
		return report(e, "destroy");
	}
	// A look at a set that did not exist yet removes it again.
	const bool lookOnly = cmd == "list" || cmd == "show" || cmd == "regs";
	// Must be asked before ZTSimActivate; afterwards the set exists in either case and the
	// clean-up at the end could not tell whose it was.
	const bool existed = setExists(shm);
	// A board-set file that cannot be read, named with why; set names hold no '/'.
	if (spec.find('/') != std::string::npos) {
		struct stat st = {};
		const int e = stat(spec.c_str(), &st) != 0      ? errno
		              : S_ISDIR(st.st_mode)             ? EISDIR
		              : access(spec.c_str(), R_OK) != 0 ? errno
		                                                : 0;
		if (e) {
			std::fprintf(stderr, "ztsim: cannot read the board-set file %s: %s\n",
			             spec.c_str(), std::strerror(e));
			return 1;
		}
	}
	if (int e = ZTSimActivate(spec.c_str(), shm.c_str())) {
		// EINVAL: the simulator has said what is wrong with the set.
		if (e != EINVAL)
			std::fprintf(stderr, "ztsim: cannot attach %s: %s\n", spec.c_str(),
			             std::strerror(e));
		return 1;
	}
	long long a = 0, b = 0, c = 0;
	// Starts as a usage error. A branch whose argument count or number syntax does not fit is
	// skipped, and the last else reports it. For example, "regs 2 0x10 4" reads registers 16 to
	// 19, while "regs 2 0 0" fits no branch because its count must be positive. A well-formed
	// number out of range gives 1 instead, since within() has already explained it.
	int rc = 2;
	if (cmd == "list")
		rc = list();
	else if (cmd == "show" && i + 1 == argc && toNumber(argv[i], a))
		rc = within("show", "N", a, 0, kMaxNode) ? show(unsigned(a)) : 1;
	else if (cmd == "regs" && i < argc && i + 3 >= argc && toNumber(argv[i], a) &&
	         (i + 1 >= argc || toNumber(argv[i + 1], b)) &&
	         (i + 2 >= argc || (toNumber(argv[i + 2], c) && c > 0)))
		rc = within("regs", "N", a, 0, kMaxNode)
		         ? regs(unsigned(a), i + 1 < argc ? b : 0, i + 2 < argc ? c : 64)
		         : 1;
	else if (cmd == "fault" && i + 2 < argc && i + 4 >= argc && toNumber(argv[i], a) &&
	         toNumber(argv[i + 2], b) && (i + 3 >= argc || toNumber(argv[i + 3], c)))
		rc = within("fault", "N", a, 0, kMaxNode) ? fault(a, argv[i + 1], b, i + 3 < argc ? c : 1)
		                                          : 1;
	else if (cmd == "fire" && i + 1 < argc && toNumber(argv[i], a) &&
	         toNumber(argv[i + 1], b)) {
		// The driver's signals are 0 to 127.
		rc = within("fire", "N", a, 0, kMaxNode) && within("fire", "SIGNAL", b, 0, 127)
		         ? nodeFailure(ZTSimFireSignal(unsigned(a), uint32_t(b)), "fire", a)
		         : 1;
	} else if (cmd == "frames" && i + 1 < argc && toNumber(argv[i], a) &&
	           toNumber(argv[i + 1], b)) {
		// Set ahead of the range checks, so that a refused number does not also print the whole
		// usage text.
		rc = 1;
		if (within("frames", "N", a, 0, kMaxNode) && within("frames", "COUNT", b, 0, kMaxCount)) {
			const int e = ZTSimEmitFrames(unsigned(a), uint32_t(b));
			if (e == EAGAIN)
				std::fprintf(
				    stderr,
				    "ztsim: frames: video%lld is not acquiring, so it captures no frames\n", a);
			// EAGAIN has had its own message above; passing it to nodeFailure would print a second
			// one.
			rc = e == EAGAIN ? 1 : nodeFailure(e, "frames", a);
		}
	} else if (cmd == "cxp") {
		rc = cxpCommand(argc, argv, i);
	} else if (cmd == "reset") {
		rc = report(ZTSimReset(), "reset");
	} else {
		std::fprintf(stderr, "ztsim: bad arguments for '%s'\n", cmd.c_str());
	}
	// cxpCommand can return 2 as well, so its usage errors also get both usage texts here.
	if (rc == 2) {
		std::fputs(kUsage, stderr);
		std::fputs(kCXPUsage, stderr);
	}
	ZTSimDeactivate();
	// Commands that change the set keep a newly created one, because a later call is meant to find
	// their effect. Only looks and usage errors remove it, after this process has detached.
	if ((lookOnly || rc == 2) && !existed)
		ZTSimDestroy(shm.c_str());
	return rc;
}
