// Frames of the Hollis, Ulo and Rowan boards end to end, through the C interface: a camera file
// applied, driver buffers configured, the acquisition started, then per frame the simulator
// captures one and the board waits for it and hands it out. The baseline is the Orvik path of
// bench/frames (the core's bodies on the default set's Orvik node), measured in the same run.
#include "ZTbenchRatio.h"
#include "ZTci.h"
#include "ZTsim.h"
#include "board/core/ZTciLibBase.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/core/ZTciLibBaseTools.h"

#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{

constexpr uint32_t kBuffers = 4;
constexpr uint32_t kWidth = 1024, kHeight = 1024; // 1 MiB frames of 8 bits
constexpr unsigned kOrvikNode = 8;
constexpr unsigned kFamilyNodes[] = {6, 10, 11}; // the default set's Hollis, Ulo, Rowan

int quiet(unsigned, unsigned, const char *, const char *)
{
	return 0;
}

// The default board set without its cameras (the run attaches its own), once for the whole run,
// and the camera file of the families in a directory of its own.
class cSet
{
public:
	static cSet &get()
	{
		static cSet set;
		return set;
	}
	bool ok = false;
	std::string cameraFile;

	~cSet()
	{
		ZTSimUseVirtualTime(0);
		ZTSimDeactivate();
		ZTSimDestroy(mName.c_str());
		if (!cameraFile.empty())
			unlink(cameraFile.c_str());
		if (!mDir.empty())
			rmdir(mDir.c_str());
		ZTsetLogPush(nullptr);
	}

private:
	cSet() : mName("/ztsim-bench-cxpframes-" + std::to_string(getpid()))
	{
		ZTsetLogPush(quiet); // diagnostics are not what is measured
		char dir[] = "/tmp/ztbench-cxpframes-XXXXXX";
		if (!mkdtemp(dir))
			return;
		mDir = dir;
		cameraFile = mDir + "/frames.ztml";
		std::ofstream(cameraFile)
		    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		    << "<zentrel_config><camera><features>"
		    << "<standard>CoaXPress</standard><make>Zentrel</make><model>Bench</model>"
		    << "<xsize>" << kWidth << "</xsize><ysize>" << kHeight << "</ysize>"
		    << "<bitdepth>8</bitdepth><acquisition_timeout>infinite</acquisition_timeout>"
		    << "<format>1X-1Y</format><scan_type>Area Scan</scan_type>"
		    << "<max_cxp_version>2.0</max_cxp_version><num_links>1</num_links>"
		    << "<link_speed>6.25</link_speed><sync_mode>LinkResetWO</sync_mode>"
		    << "<aq_off_when_closing>No</aq_off_when_closing>"
		    << "<requires_tlparamslocked>off</requires_tlparamslocked>"
		    << "<power_links><control_packet_response_timeout>200"
		    << "</control_packet_response_timeout></power_links></features><modes>"
		    << "<mode name=\"Default\">"
		    << "<comments>Bench</comments><cxp_regs_after>"
		    << "<reg><address>0x15F00</address><data>" << kWidth << "</data></reg>"
		    << "<reg><address>0x15F04</address><data>" << kHeight << "</data></reg>"
		    << "</cxp_regs_after></mode></modes></camera></zentrel_config>\n";
		// Virtual time: bringing the links up waits for nothing real. Both paths run on it.
		ok = ZTSimActivate("default-nocamera", mName.c_str()) == 0 && ZTSimReset() == 0 &&
		     ZTSimUseVirtualTime(1) == 0;
	}
	std::string mName;
	std::string mDir;
};

// The core's bodies on the Orvik node, set up as a second-generation DMA engine: the path of
// bench/frames.
class cOrvikVFG : public cZTVFGtool
{
public:
	cOrvikVFG() : cZTVFGtool(kOrvikNode, 1)
	{
		mIntOpt[kZTioDMAgen] = 2;
		mIntOpt[kZTioGen2] = 1;
	}
};

struct tOrvik {
	std::unique_ptr<cOrvikVFG> board;
	tCIU8 **frames = nullptr;
	tOrvik()
	{
		ZTSimSetFramePeriod(kOrvikNode, 0);
		ZTSimUsePlainRegisters(kOrvikNode, 1); // the core's bodies start no engine
		board = std::make_unique<cOrvikVFG>();
		tZTbufferSetup s{kBuffers, 8, 1, kWidth, kHeight, 0, 0, 1, 0};
		tCIU32 count = 0;
		if (board->VFGcirc() != 0 || board->ZTioctl(int(ZT_SET_DMA_FRAME_COUNT), &s) != 0 ||
		    board->MapFrameBuffers(0, &count, &frames) != 0 ||
		    board->SetDriverState(4, 0) != 0)
			board.reset();
	}
	bool next(tCIU8 *&frame)
	{
		tCIU32 id = 0;
		ZTSimEmitFrames(kOrvikNode, 1);
		return board->WaitNextUndeliveredFrame(-1) == 0 &&
		       board->GetOldestNotDeliveredFrame(&id, &frame) == 0;
	}
};

// A family board opened, its camera attached and the camera file applied, buffers set up
// and the acquisition running; frames come only when the bench emits them.
struct tFamily {
	unsigned node;
	tCIp h = nullptr;
	explicit tFamily(unsigned n) : node(n)
	{
		const int wiring[4] = {0, -1, -1, -1};
		std::string file = cSet::get().cameraFile;
		tCIU32 count = 0;
		tCIU8 **frames = nullptr;
		if (ZTSimCXPAttachCamera(node, nullptr, wiring) != 0 ||
		    CiVFGopen(node, 2, &h) != 0) {
			h = nullptr;
			return;
		}
		if (CiVFGapplyCameraFile(h, file.data()) != 0 ||
		    CiDrvrBuffConfigure(h, kBuffers, 0, 0, 0, 0) != 0 ||
		    CiMapFrameBuffers(h, 0, &count, &frames) != 0 ||
		    ZTSimSetFramePeriod(node, 0) != 0 || CiAqStart(h, 0) != 0) {
			CiVFGclose(h);
			h = nullptr;
		}
	}
	~tFamily()
	{
		if (h) {
			CiAqAbort(h);
			CiVFGclose(h);
		}
	}
	bool next(tCIU8 *&frame)
	{
		tCIU32 id = 0;
		ZTSimEmitFrames(node, 1);
		return CiWaitNextUndeliveredFrame(h, 1000) == kCIEnoErr &&
		       CiGetOldestNotDeliveredFrame(h, &id, &frame) == kCIEnoErr;
	}
};

// Every buffer once before timing: first-touch page faults are no part of delivering a frame.
template <typename tPath> bool warm(tPath &path)
{
	tCIU8 *frame = nullptr;
	for (uint32_t b = 0; b < kBuffers; b++) {
		if (!path.next(frame))
			return false;
		for (uint64_t at = 0; at < uint64_t(kWidth) * kHeight; at += 4096)
			benchmark::DoNotOptimize(frame[at]);
	}
	return true;
}

template <typename tPath> void run(benchmark::State &state, tPath &path)
{
	tCIU8 *frame = nullptr;
	for (auto _ : state) {
		if (!path.next(frame)) {
			state.SkipWithError("delivery failed");
			break;
		}
		benchmark::DoNotOptimize(frame[0]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
	state.counters["frames/s"] =
	    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OrvikEndToEnd(benchmark::State &state)
{
	// Set up once: its driver state stays acquiring between the runs of the benchmark.
	const bool ok = cSet::get().ok;
	static std::unique_ptr<tOrvik> orvik;
	if (!ok) {
		state.SkipWithError("cannot attach the default board set");
		return;
	}
	if (!orvik) {
		orvik = std::make_unique<tOrvik>();
		if (orvik->board && !warm(*orvik))
			orvik->board.reset();
	}
	if (!orvik->board) {
		state.SkipWithError("cannot set up the Orvik node");
		return;
	}
	run(state, *orvik);
}
BENCHMARK(BM_OrvikEndToEnd);

// One family's board stays set up across the runs of its benchmark: applying a camera file
// brings the links up, which takes a second.
void BM_FamilyEndToEnd(benchmark::State &state)
{
	// The set first, so that the boards close before it goes.
	const bool ok = cSet::get().ok;
	static std::unique_ptr<tFamily> families[std::size(kFamilyNodes)];
	const size_t which = size_t(state.range(0));
	if (!ok) {
		state.SkipWithError("cannot attach the default board set");
		return;
	}
	std::unique_ptr<tFamily> &family = families[which];
	if (!family) {
		family = std::make_unique<tFamily>(kFamilyNodes[which]);
		if (!family->h || !warm(*family)) {
			state.SkipWithError("cannot set up the CoaXPress board");
			return;
		}
	}
	if (!family->h) {
		state.SkipWithError("cannot set up the CoaXPress board");
		return;
	}
	run(state, *family);
}
// 0 Hollis, 1 Ulo, 2 Rowan
BENCHMARK(BM_FamilyEndToEnd)->Arg(0)->Arg(1)->Arg(2);

} // namespace

int main(int argc, char **argv)
{
	// Frame rates at least 0.9 of the Orvik path: per-frame time at most 1/0.9 of its.
	// A family's frames run the core's path and more: the margin is kept on the more.
	return ZTbenchMain(argc, argv,
	                   {{"BM_FamilyEndToEnd/0", "BM_OrvikEndToEnd", 1.0 / 0.9, 1.0},
	                    {"BM_FamilyEndToEnd/1", "BM_OrvikEndToEnd", 1.0 / 0.9, 1.0},
	                    {"BM_FamilyEndToEnd/2", "BM_OrvikEndToEnd", 1.0 / 0.9, 1.0}});
}
