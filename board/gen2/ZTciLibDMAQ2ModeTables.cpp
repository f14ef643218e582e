// The name tables of camera-file values: sources, destinations and the sequencer names.
#include <list>
#include <string>
#include <vector>

#include "board/gen2/ZTciLibDMAQ2.h"

namespace
{

// A stem alone (first < 0) or the stem numbered first to last.
struct tNameRun {
	// A run written with the stem alone, such as {"High"}, keeps the default first of -1 and
	// yields that one name.
	const char *stem;
	int first = -1;
	int last = -1;
};

// A NULL-ended table of names built once from its runs; it lives as long as the library.
const char *const *nameTable(const std::vector<tNameRun> &runs)
{
	// The names point into the texts of the same table, so the two vectors must live and stay
	// unchanged together.
	struct tTable {
		std::vector<std::string> texts;
		std::vector<const char *> names;
	};
	// Being local to the function, the list is built on the first call, which comes from the
	// initializers of the static tables below. Its nodes stay where they are when later tables are
	// added, so pointers already handed out remain good.
	static std::list<tTable> tables;
	tTable &table = tables.emplace_back();
	for (const tNameRun &run : runs) {
		if (run.first < 0)
			table.texts.emplace_back(run.stem);
		// The run {"CT", 0, 3} gives CT0, CT1, CT2 and CT3. A stem alone starts this loop at -1
		// and so adds nothing here.
		for (int n = run.first; n >= 0 && n <= run.last; ++n)
			table.texts.push_back(run.stem + std::to_string(n));
	}
	// The pointers are taken in a second pass, after the last text is in. Taken earlier, they
	// could dangle when texts grows and moves its strings, since short strings keep their
	// characters inside the object.
	for (const std::string &text : table.texts)
		table.names.push_back(text.c_str());
	// The null entry is the one mark of the table's end; a loop such as the one over sTSstrs stops
	// on it.
	table.names.push_back(nullptr);
	return table.names.data();
}

// The names before the input boxes' pins, then the pins in the order of the trigger and
// encoder tables; there is no BoxInDiff8.
const char *const *withBoxes(std::vector<tNameRun> runs)
{
	// The box pins add 12 + 8 + 3 + 8 + 4 = 35 names. Because of the gap, BoxInDiff9 directly
	// follows BoxInDiff7, so a pin's number cannot be used as its offset.
	runs.insert(runs.end(), {{"BoxInTTL", 0, 11},
	                         {"BoxInDiff", 0, 7},
	                         {"BoxInDiff", 9, 11},
	                         {"BoxInOpto", 0, 7},
	                         {"BoxIn24V", 0, 3}});
	return nameTable(runs);
}

const char *const *encoderTable(const char *own, const char *software)
{
	// Ten names come before the pins, which puts BoxInTTL0 at position 10. The A and B tables
	// differ in just the two names passed in.
	return withBoxes({{"Low"},
	                  {"High"},
	                  {"Diff"},
	                  {"TTL"},
	                  {own},
	                  {"TSCT0"},
	                  {"Button"},
	                  {"CXPTrig"},
	                  {software},
	                  {"VFG0TSCT0"}});
}

} // namespace

// These are both the element names looked up in a mode and the prefixes of the recorded items. The
// order matters: the parser may stop after the first entry, so the main sequencer must stay ahead
// of the auxiliary one.
const char *const *const cZTVFGDMAQ2::sTSstrs =
    nameTable({{"timing_sequencer"}, {"timing_sequencer_aux"}});
const char *const *const cZTVFGDMAQ2::sTStrigStrs =
    nameTable({{"NoWait"}, {"RisingEdge"}, {"FallingEdge"}, {"High"}, {"Low"}, {"EitherEdge"}});
const char *const *const cZTVFGDMAQ2::sTStrigSrc = nameTable({{"TrigSel"},
                                                              {"EncASel"},
                                                              {"EncBSel"},
                                                              {"EncoderQuadrature"},
                                                              {"GatedTrigger"},
                                                              {"EncoderDivider"},
                                                              {"StartOfFrame"},
                                                              {"EndOfFrame"},
                                                              {"StartOfLine"},
                                                              {"EndOfLine"},
                                                              {"FVALRisingEdge"},
                                                              {"FVALFallingEdge"},
                                                              {"LVALRisingEdge"},
                                                              {"LVALFallingEdge"}});
// ScanStep makes this list one name longer than the encoder lists, so BoxInTTL0 is at position 11
// here against 10 there.
const char *const *const cZTVFGDMAQ2::sTrigSrcStrs = withBoxes({{"Low"},
                                                                {"High"},
                                                                {"Diff"},
                                                                {"TTL"},
                                                                {"VFG0Trig"},
                                                                {"TSCT0"},
                                                                {"Button"},
                                                                {"CXPTrig"},
                                                                {"SoftwareTrig"},
                                                                {"ScanStep"},
                                                                {"VFG0TSCT0"}});
const char *const *const cZTVFGDMAQ2::sEncASrcStrs = encoderTable("VFG0EncA", "SoftwareEncA");
const char *const *const cZTVFGDMAQ2::sEncBSrcStrs = encoderTable("VFG0EncB", "SoftwareEncB");
const char *const *const cZTVFGDMAQ2::sCCnSrcStrs = nameTable({{"Low"},
                                                               {"High"},
                                                               {"CT", 0, 3},
                                                               {"TrigSel"},
                                                               {"EncASel"},
                                                               {"EncBSel"},
                                                               {"VFG0CT", 0, 3},
                                                               {"EncoderDivider"},
                                                               {"EncoderQuadrature"}});
// The CC names count from 1 and the ATSCT names from 0. VFG0CC1 is at position 2, VFG1CC1 at 6 and
// VFG0ATSCT0 at 18.
const char *const *const cZTVFGDMAQ2::sTNLSrcStrs = nameTable({{"Low"},
                                                               {"High"},
                                                               {"VFG0CC", 1, 4},
                                                               {"VFG1CC", 1, 4},
                                                               {"VFG2CC", 1, 4},
                                                               {"VFG3CC", 1, 4},
                                                               {"VFG0ATSCT", 0, 3}});
// The differential outputs have no gap, unlike the inputs: BoxOutDiff8 exists and is at position
// 12 + 8 = 20.
const char *const *const cZTVFGDMAQ2::sTNLDest1 = nameTable(
    {{"BoxOutTTL", 0, 11}, {"BoxOutDiff", 0, 11}, {"BoxOutOpto", 0, 7}, {"BoxOutOC", 0, 3}});
