// Time to compute the tap-reordering tables of ten-tap, 80-bit Camera Link geometries.
#include "PRD.h"

#include <benchmark/benchmark.h>

namespace
{

// Ten taps of 8 bits: one zone of ten, two of five (each extraction), five of two, ten of one.
void tenTapCreate(benchmark::State &state)
{
	ZTU32 zones = ZTU32(state.range(0));
	ZTU32 ext = ZTU32(state.range(1));
	ZTS32 start[10], step[10];
	for (auto _ : state) {
		void *h = nullptr;
		ZTRC rc =
		    PixelRouterCreate(4096, zones, 10 / zones, ext, start, step, BDONormal, &h);
		if (rc != 0) {
			state.SkipWithError("no schedule");
			break;
		}
		PixelRouterDelete(h);
	}
}
BENCHMARK(tenTapCreate)
    ->ArgNames({"zones", "ext"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Unit(benchmark::kMicrosecond);

// The worst case: a geometry with no schedule runs all 1000 attempts before it is refused.
void infeasibleCreate(benchmark::State &state)
{
	ZTS32 start[10] = {0, 8}, step[10] = {8, 8};
	for (auto _ : state) {
		void *h = nullptr;
		benchmark::DoNotOptimize(PixelRouterCreateEx(2, start, step, &h));
	}
}
BENCHMARK(infeasibleCreate)->Unit(benchmark::kMillisecond);

} // namespace
