// Loading and walking generated camera files from 2 KB to 5 MB, against tinyxml2 parsing and
// walking the same text.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <map>
#include <string>

#include "ZTML/ZTML_CamFile.h"
#include "ZTbenchRatio.h"
#include "ZTcamFileText.h"
#include "ZTcamWalk.h"

namespace
{

// The benchmarks' argument is the number of features: 8 make about 2 KB, 770 about 179 KB,
// 4400 about 1 MB and 20000 about 5 MB (categories three deep).
const std::string &text(benchmark::State &state)
{
	static std::map<int64_t, std::string> texts;
	std::string &t = texts[state.range(0)];
	if (t.empty())
		t = ZTcamFileText(unsigned(state.range(0)));
	return t;
}

void sizes(benchmark::internal::Benchmark *b)
{
	b->Arg(8)->Arg(770)->Arg(4400)->Arg(20000)->Unit(benchmark::kMicrosecond);
}

// The baseline: the document parse alone, in the camera-file library's whitespace mode.
void BM_TinyXml2Parse(benchmark::State &state)
{
	const std::string &t = text(state);
	for (auto _ : state) {
		tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
		benchmark::DoNotOptimize(doc.Parse(t.c_str(), t.size()));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_TinyXml2Parse)->Apply(sizes);

// What the camera-file walk reads, straight from tinyxml2: every element's name, its value
// text and each attribute looked up by name.
size_t TinyXml2Walk(const tinyxml2::XMLNode *node)
{
	size_t elements = 1;
	benchmark::DoNotOptimize(node->Value());
	const tinyxml2::XMLNode *first = node->FirstChild();
	if (first && first->ToText())
		benchmark::DoNotOptimize(first->Value());
	if (const tinyxml2::XMLElement *e = node->ToElement())
		for (const tinyxml2::XMLAttribute *a = e->FirstAttribute(); a; a = a->Next())
			benchmark::DoNotOptimize(e->Attribute(a->Name()));
	for (const tinyxml2::XMLNode *c = first; c; c = c->NextSibling())
		if (c->ToElement())
			elements += TinyXml2Walk(c);
	return elements;
}

// The like-for-like baseline of the load and walk.
void BM_TinyXml2ParseAndWalk(benchmark::State &state)
{
	const std::string &t = text(state);
	size_t elements = 0;
	for (auto _ : state) {
		tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
		doc.Parse(t.c_str(), t.size());
		elements = TinyXml2Walk(&doc);
		benchmark::DoNotOptimize(elements);
	}
	state.counters["elements"] = double(elements);
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_TinyXml2ParseAndWalk)->Apply(sizes);

void BM_TinyXml2Walk(benchmark::State &state)
{
	const std::string &t = text(state);
	tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
	doc.Parse(t.c_str(), t.size());
	for (auto _ : state)
		benchmark::DoNotOptimize(TinyXml2Walk(&doc));
}
BENCHMARK(BM_TinyXml2Walk)->Apply(sizes);

void BM_CamFileLoadAndWalk(benchmark::State &state)
{
	const std::string &t = text(state);
	size_t elements = 0;
	for (auto _ : state) {
		ZTML::CamFile file(t.c_str(), ZTML::CamFile::XmlDataBuffer);
		ZTML::CamProperty root = file.root();
		elements = ZTcamWalk(root);
		benchmark::DoNotOptimize(elements);
	}
	state.counters["elements"] = double(elements);
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_CamFileLoadAndWalk)->Apply(sizes);

void BM_CamFileWalk(benchmark::State &state)
{
	const std::string &t = text(state);
	ZTML::CamFile file(t.c_str(), ZTML::CamFile::XmlDataBuffer);
	ZTML::CamProperty root = file.root();
	for (auto _ : state)
		benchmark::DoNotOptimize(ZTcamWalk(root));
}
BENCHMARK(BM_CamFileWalk)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
	// The goal holds at every size: the walk's cost per element is a constant above
	// tinyxml2's, whatever the parse costs. Short runs in many rounds: a run's nearest baseline
	// run is a moment away, whatever the load on the machine does meanwhile.
	return ZTbenchMain(argc, argv,
	                   {{"BM_CamFileLoadAndWalk/8", "BM_TinyXml2ParseAndWalk/8", 1.3},
	                    {"BM_CamFileLoadAndWalk/770", "BM_TinyXml2ParseAndWalk/770", 1.3},
	                    {"BM_CamFileLoadAndWalk/4400", "BM_TinyXml2ParseAndWalk/4400", 1.3},
	                    {"BM_CamFileLoadAndWalk/20000", "BM_TinyXml2ParseAndWalk/20000", 1.3},
	                    {"BM_CamFileLoadAndWalk/770", "BM_TinyXml2Parse/770", 0},
	                    {"BM_CamFileWalk/8", "BM_TinyXml2Walk/8", 0},
	                    {"BM_CamFileWalk/770", "BM_TinyXml2Walk/770", 0},
	                    {"BM_CamFileWalk/20000", "BM_TinyXml2Walk/20000", 0}},
	                   15, "0.1");
}
