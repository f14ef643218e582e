// The second-generation engine on the simulator: each measurement beside its baseline, as ratios.
#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTclock.h"
#include "board/gen2/ZTciLibOrvCL.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

constexpr unsigned kNode = 8; // Orvik 2xE of the default set
constexpr int kCycles = 1000;
constexpr int kRounds = 5; // the best of these counts: the others met a busy machine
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

template <typename tFn> double best(tFn fn)
{
	double least = 1e30;
	for (int round = 0; round < kRounds; ++round) {
		const double start = seconds();
		if (!fn())
			return -1;
		least = std::min(least, seconds() - start);
	}
	return least;
}

bool report(const char *what, double measured, double baseline, double goal)
{
	const double ratio = measured / baseline;
	std::printf("%-44s %10.3f ms  baseline %10.3f ms  ratio %6.2f (at most %.0f) %s\n", what,
	            measured * 1e3, baseline * 1e3, ratio, goal, ratio <= goal ? "ok" : "OVER");
	return ratio <= goal;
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
	// The status as a caller asks it, through the same C interface as the cycles; ten
	// times as many, so that the short baseline is not lost in the timer's noise.
	tCIU32 state = 0, captured = 0, errors = 0;
	const double requests =
	    best([&] {
		    for (int k = 0; k < 10 * kCycles; ++k)
			    if (CiAqGetStatus(h, &state, &captured, &errors) != kCIEnoErr)
				    return false;
		    return true;
	    }) /
	    10;
	const double startAbort = best([&] {
		for (int k = 0; k < kCycles; ++k)
			if (CiAqStart(h, 0) != kCIEnoErr || CiAqAbort(h) != kCIEnoErr)
				return false;
		return true;
	});
	CiVFGclose(h);
	if (requests <= 0 || startAbort <= 0) {
		std::fprintf(stderr, "bench_engine: a start or a status request failed\n");
		return false;
	}
	ok &= report("1000 start/abort cycles vs 1000 status", startAbort, requests, 40);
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
	const double fill = best([&] {
		uint8_t *p = fresh();
		if (!p)
			return false;
		std::memset(p, 0x5A, kUserBytes);
		::munmap(p, kUserBytes);
		return true;
	});
	const double setup = best([&] {
		uint8_t *p = fresh();
		if (!p)
			return false;
		const tCIRC rc = CiUserBuffConfigure(h, 16, p, kUserBytes, 0, 0, 0, 0);
		CiDrvrBuffConfigure(h, 0, 0, 0, 0, 0); // the driver lets the memory go
		::munmap(p, kUserBytes);
		return rc == kCIEnoErr;
	});
	CiVFGclose(h);
	if (fill <= 0 || setup <= 0) {
		std::fprintf(stderr, "bench_engine: the user-buffer set-up failed\n");
		return false;
	}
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
