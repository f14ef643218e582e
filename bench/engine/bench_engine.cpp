// The second-generation engine on the simulator: each measurement beside its baseline, as ratios.
#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/core/ZTciLibBasePriv.h"
#include "base/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"
#include "board/gen2/ZTciLibOrvCL.h"
#include "ZTbenchRatio.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kNode = 8; // Orvik 2xE of the default set
constexpr int kCycles = 1000;
constexpr int kRounds = 7; // alternating rounds of each side; the medians count
constexpr uint64_t kUserBytes = 256ull << 20;

uint32_t gWidth = 1024, gHeight = 16;

// Camera data as an applied camera file leaves them.
class cBenchOrvik : public cZTVFGOrvCL
{
public:
	cBenchOrvik(unsigned index, unsigned flags)
	    : cZTVFG(index, flags), cZTVFGDMAQ2(index, flags), cZTVFGIO2(index, flags),
	      cZTVFGCL2(index, flags), cZTVFGGn2(index, flags), cZTVFGAAAA(index, flags),
	      cZTVFGOrvCL(index, flags)
	{
	}
	tCIRC DoGetCamInfo(tCItypedData *) override
	{
		mCamWidth = gWidth;
		mCamHeight = gHeight;
		mCamBits = 8;
		return kCIEnoErr;
	}
};

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

double seconds()
{
	return double(ZTclock::monotonicNs()) / 1e9;
}

// The median time of each of `sides`, run in alternating rounds so that all meet the machine
// alike; empty when one fails.
std::vector<double> medians(const std::vector<std::function<bool()>> &sides)
{
	std::vector<std::vector<double>> times(sides.size());
	for (int round = 0; round < kRounds; ++round)
		for (size_t i = 0; i < sides.size(); ++i) {
			const double start = seconds();
			if (!sides[i]())
				return {};
			times[i].push_back(seconds() - start);
		}
	std::vector<double> out;
	for (std::vector<double> &t : times) {
		std::sort(t.begin(), t.end());
		out.push_back(t[t.size() / 2]);
	}
	return out;
}

// `floor` is the least the ratio can be: the requests the measured side sends, sent bare.
bool report(const char *what, double measured, double baseline, double goal, double floor = 0)
{
	const double ratio = measured / baseline;
	std::printf("%-44s %10.3f ms  baseline %10.3f ms  ratio %6.2f (medians; goal <= %.0f): %s\n",
	            what, measured * 1e3, baseline * 1e3, ratio, goal,
	            ZTbenchVerdict(ratio, tZTbenchRatio{what, nullptr, goal, floor}).c_str());
	return ratio <= goal;
}

// One start/abort cycle's driver requests as the library sent them, to be sent again bare.
struct tRequest {
	uint32_t code, size;
	uint8_t record[ZT_SIM_LOG_RECORD_MAX];
};

std::vector<tRequest> requestsOfOneCycle(tCIp h)
{
	std::vector<tRequest> out;
	ZTSimRequestLogClear();
	if (CiAqStart(h, 0) != kCIEnoErr || CiAqAbort(h) != kCIEnoErr)
		return out;
	const int count = ZTSimRequestLogCount();
	for (int i = 0; i < count; ++i) {
		tZTsimRequestEntry e;
		if (ZTSimRequestLogEntry(unsigned(i), &e) != 0 || e.size > sizeof e.in)
			return {};
		tRequest r{e.code, e.size, {}};
		std::memcpy(r.record, e.in, e.size);
		out.push_back(r);
	}
	return out;
}

// Sends `requests` through the device seam as they were, each state transition with the
// sequence of the status read before it.
bool sendBare(int fd, const std::vector<tRequest> &requests)
{
	tZTstatusDynamic status{};
	uint8_t record[ZT_SIM_LOG_RECORD_MAX];
	for (const tRequest &r : requests) {
		void *at = record;
		if (r.code == ZT_GET_STATUS_DYNAMIC) {
			at = &status;
		} else {
			std::memcpy(record, r.record, r.size);
			if (r.code == ZT_STATE_TRANSITION)
				reinterpret_cast<tZTreqStateTransition *>(record)->sequence =
				    status.transitionSeq;
		}
		if (ZTdevice().ioctl(fd, r.code, at) != 0)
			return false;
	}
	return true;
}

tCIp openBoard()
{
	tCIp h = nullptr;
	if (CiVFGopen(kNode, 2, &h) != kCIEnoErr)
		return nullptr;
	char source[] = "bench";
	cZTVFG::FromHandle(h)->SetCameraDataApplied(source, 1);
	return h;
}

bool cycles(bool &ok)
{
	tCIp h = openBoard();
	tCIU32 count = 0;
	tCIU8 **frames = nullptr;
	if (!h || CiDrvrBuffConfigure(h, 4, 0, 0, 0, 0) != kCIEnoErr ||
	    CiMapFrameBuffers(h, 0, &count, &frames) != kCIEnoErr) {
		std::fprintf(stderr, "bench_engine: cannot set up the board\n");
		return false;
	}
	const std::vector<tRequest> requests = requestsOfOneCycle(h);
	const int fd = cZTVFG::FromHandle(h)->VFGfileDescriptor();
	// The status as a caller asks it, through the same C interface as the cycles, ten times
	// as many, so that the short baseline is not lost in the timer's noise; and the cycles'
	// own requests sent bare, the least a cycle can cost.
	tCIU32 state = 0, captured = 0, errors = 0;
	const std::vector<double> times = requests.empty() ? std::vector<double>{} : medians({
	    [&] {
		    for (int k = 0; k < 10 * kCycles; ++k)
			    if (CiAqGetStatus(h, &state, &captured, &errors) != kCIEnoErr)
				    return false;
		    return true;
	    },
	    [&] {
		    for (int k = 0; k < kCycles; ++k)
			    if (CiAqStart(h, 0) != kCIEnoErr || CiAqAbort(h) != kCIEnoErr)
				    return false;
		    return true;
	    },
	    [&] {
		    for (int k = 0; k < kCycles; ++k)
			    if (!sendBare(fd, requests))
				    return false;
		    return true;
	    }});
	CiVFGclose(h);
	if (times.empty() || times[0] <= 0) {
		std::fprintf(stderr, "bench_engine: a start or a status request failed\n");
		return false;
	}
	const double status = times[0] / 10, startAbort = times[1], bare = times[2];
	ok &= report("1000 start/abort cycles vs 1000 status", startAbort, status, 40, bare / status);
	std::printf("%-44s %10.3f ms  (%zu requests, %.2f status)\n", "their requests sent bare",
	            bare * 1e3, requests.size(), bare / status);
	return true;
}

// Fresh pages each time: both sides pay for bringing them in.
bool userBuffer(bool &ok)
{
	gWidth = 4096;
	gHeight = 4096; // 16 MiB frames, 16 of them
	tCIp h = openBoard();
	if (!h)
		return false;
	auto fresh = [] {
		void *p = ::mmap(nullptr, kUserBytes, PROT_READ | PROT_WRITE,
		                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		return p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
	};
	const std::vector<double> times = medians({
	    [&] {
		    uint8_t *p = fresh();
		    if (!p)
			    return false;
		    std::memset(p, 0x5A, kUserBytes);
		    ::munmap(p, kUserBytes);
		    return true;
	    },
	    [&] {
		    uint8_t *p = fresh();
		    if (!p)
			    return false;
		    const tCIRC rc = CiUserBuffConfigure(h, 16, p, kUserBytes, 0, 0, 0, 0);
		    CiDrvrBuffConfigure(h, 0, 0, 0, 0, 0); // the driver lets the memory go
		    ::munmap(p, kUserBytes);
		    return rc == kCIEnoErr;
	    }});
	CiVFGclose(h);
	if (times.empty() || times[0] <= 0) {
		std::fprintf(stderr, "bench_engine: the user-buffer set-up failed\n");
		return false;
	}
	const double fill = times[0], setup = times[1];
	ok &= report("UserBuffConfigure of 256 MiB vs memset", setup, fill, 2);
	return true;
}

} // namespace

// Without arguments both run; "cycles" or "user" runs one of them.
int main(int argc, char **argv)
{
	const std::string only = argc > 1 ? argv[1] : "";
	const std::string name = "/ztsim-bench-engine-" + std::to_string(getpid());
	ZTsetLogPush(quiet); // diagnostics are not what is measured
	if (ZTSimActivate("default", name.c_str()) != 0 || ZTSimReset() != 0) {
		std::fprintf(stderr, "bench_engine: cannot attach the default board set\n");
		return 2;
	}
	ZTsetFamilyMaker(kCICT_OrvCL, ZTmakeFamily<cBenchOrvik>);
	ZTSimSetFramePeriod(kNode, 0);
	bool ok = true;
	const bool ran = (only == "user" || cycles(ok)) && (only == "cycles" || userBuffer(ok));
	ZTSimDeactivate();
	ZTSimDestroy(name.c_str());
	return ran ? (ok ? 0 : 1) : 2;
}
