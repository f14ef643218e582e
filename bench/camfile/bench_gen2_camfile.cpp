// The engine's parse of a 2 MB camera file with one mode of 10,000 register entries, against
// the camera-file library's load of the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ZTML_C_Interface.h"
#include "ZTbenchRatio.h"
#include "board/gen2/ZTciLibOrvCL.h"

namespace
{

constexpr int kEntries = 10000;

// A CoaXPress camera: its register list before link set-up is one item however long it is,
// so every entry is walked and the parse succeeds. A comment behind each entry brings the
// file past 2 MB.
const std::string &path()
{
	static const std::string file = [] {
		std::string name = "/tmp/zt_bench_camfile." + std::to_string(getpid()) + ".ztml";
		std::ofstream out(name);
		out << "<zentrel_config><camera><features><standard>coaxpress</standard>"
		       "<make>Z</make><model>bench</model><xsize>1024</xsize><ysize>1024</ysize>"
		       "<bitdepth>8</bitdepth><acquisition_timeout>1000</acquisition_timeout>"
		       "<format>1X-1Y</format><scan_type>Area "
		       "Scan</scan_type><num_links>1</num_links>"
		       "<link_speed>6.25</link_speed><power_links/></features><modes>"
		       "<mode name=\"Default\"><comments>ten thousand registers</comments>"
		       "<cxp_regs_before>\n";
		const std::string pad(128, '-');
		for (int k = 0; k < kEntries; ++k)
			out << "  <reg><address>0x" << std::hex << (0x4000 + 4 * k) << std::dec
			    << "</address><data>" << k << "</data></reg><!-- entry " << k << ' '
			    << pad << " -->\n";
		out << "</cxp_regs_before></mode></modes></camera></zentrel_config>\n";
		return name;
	}();
	return file;
}

void BM_CamInitFile(benchmark::State &state)
{
	path();                            // written before the clock runs
	cZTVFGOrvCL board(0xFFFFFFFFu, 0); // as the parse runs: beside a board object
	for (auto _ : state) {
		ZTMLCam camera = nullptr;
		if (ZTMLCamInitFile(&camera, path().c_str()) != ZTMLErr_NoError) {
			state.SkipWithError("load failed");
			break;
		}
		ZTMLHFree(camera);
	}
}
BENCHMARK(BM_CamInitFile)->Unit(benchmark::kMillisecond);

// Both sides must do the work they name: the file is the size asked for, and the parse gets
// through the mode's register list (every entry is read and checked; a list of more pairs than
// a typed-data list holds is stored empty). A parse that stopped early would look faster than
// the load alone.
bool parseWalksEveryEntry(cZTVFGOrvCL &board, std::string name, std::string &why)
{
	std::ifstream in(name, std::ios::binary | std::ios::ate);
	if (in.tellg() < 2000000) {
		why = "file under 2 MB";
		return false;
	}
	tCItypedData *list = nullptr;
	if (board.DoParseCamFile(name.data(), &list) != kCIEnoErr) {
		why = "parse failed";
		return false;
	}
	const bool walked = cZTVFG::FindInTDP(list, "CXPregBefore") != nullptr &&
	                    cZTVFG::FindInTDP(list, "CXPregAfter") != nullptr;
	cZTVFG::FreeTDP(list);
	if (!walked)
		why = "parse did not reach the register lists";
	return walked;
}

void BM_DoParseCamFile(benchmark::State &state)
{
	cZTVFGOrvCL board(0xFFFFFFFFu, 0);
	std::string name = path();
	std::string why;
	if (!parseWalksEveryEntry(board, name, why)) {
		state.SkipWithError(why.c_str());
		return;
	}
	for (auto _ : state) {
		tCItypedData *list = nullptr;
		if (board.DoParseCamFile(name.data(), &list) != kCIEnoErr) {
			state.SkipWithError("parse failed");
			break;
		}
		cZTVFG::FreeTDP(list);
	}
}
BENCHMARK(BM_DoParseCamFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	const int rc = ZTbenchMain(argc, argv, {{"BM_DoParseCamFile", "BM_CamInitFile", 3.0}});
	std::remove(path().c_str());
	return rc;
}
