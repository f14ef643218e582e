// Loading and walking a generated camera file, against tinyxml2 parsing and walking the same text.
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
	size_t elements = 0;
	for (auto _ : state) {
		tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
		doc.Parse(text().c_str(), text().size());
		elements = TinyXml2Walk(&doc);
		benchmark::DoNotOptimize(elements);
	}
	state.counters["elements"] = double(elements);
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_TinyXml2ParseAndWalk)->Unit(benchmark::kMillisecond);

void BM_TinyXml2Walk(benchmark::State &state)
{
	tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
	doc.Parse(text().c_str(), text().size());
	for (auto _ : state)
		benchmark::DoNotOptimize(TinyXml2Walk(&doc));
}
BENCHMARK(BM_TinyXml2Walk)->Unit(benchmark::kMillisecond);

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
	                   {{"BM_CamFileLoadAndWalk", "BM_TinyXml2ParseAndWalk", 1.3},
	                    {"BM_CamFileLoadAndWalk", "BM_TinyXml2Parse", 0},
	                    {"BM_CamFileWalk", "BM_TinyXml2Walk", 0}});
}
