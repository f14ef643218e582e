// Loading and walking a generated camera file, against tinyxml2 parsing the same text.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>

#include "ZTML/ZTML_CamFile.h"
#include "ZTbenchRatio.h"
#include "ZTcamFileText.h"
#include "ZTcamWalk.h"

namespace
{

// About 5 MB: 20000 features in categories three deep.
const std::string &text()
{
	static const std::string t = ZTcamFileText(20000);
	return t;
}

// The baseline: the document parse alone, in the camera-file library's whitespace mode.
void BM_TinyXml2Parse(benchmark::State &state)
{
	for (auto _ : state) {
		tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
		benchmark::DoNotOptimize(doc.Parse(text().c_str(), text().size()));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_TinyXml2Parse)->Unit(benchmark::kMillisecond);

void BM_CamFileLoadAndWalk(benchmark::State &state)
{
	size_t elements = 0;
	for (auto _ : state) {
		ZTML::CamFile file(text().c_str(), ZTML::CamFile::XmlDataBuffer);
		ZTML::CamProperty root = file.root();
		elements = ZTcamWalk(root);
		benchmark::DoNotOptimize(elements);
	}
	state.counters["elements"] = double(elements);
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_CamFileLoadAndWalk)->Unit(benchmark::kMillisecond);

void BM_CamFileWalk(benchmark::State &state)
{
	ZTML::CamFile file(text().c_str(), ZTML::CamFile::XmlDataBuffer);
	ZTML::CamProperty root = file.root();
	for (auto _ : state)
		benchmark::DoNotOptimize(ZTcamWalk(root));
}
BENCHMARK(BM_CamFileWalk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return ZTbenchMain(argc, argv,
	                   {{"BM_CamFileLoadAndWalk", "BM_TinyXml2Parse", 1.3},
	                    {"BM_CamFileWalk", "BM_TinyXml2Parse", 0}});
}
