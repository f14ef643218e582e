// The mode part of a camera file: one chosen mode's geometry, lists, sequencers, I/O and commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <tuple>

#include "board/gen2/ZTciLibDMAQ2.h"
#include "board/gen2/ZTciLibDMAQ2Parse.h"

namespace
{

constexpr char kWho[] = "cZTVFGDMAQ2::DoParseZTMLmode";
// The three marks take the place of a register address when the file gives a word instead of a
// number; see kMarks and CXPregisters.
constexpr tCIU32 kDelayMark = 0xDEADDEADu;
constexpr tCIU32 kAutoStartMark = 0xCEADCEADu;
constexpr tCIU32 kAutoStopMark = 0xBEADBEADu;
constexpr size_t kFieldValueBytes = 4 + 1024; // a count or data word, then a field name

constexpr tZTnameCode kInterfaces[] = {
    {"zentrel_reg", 1}, {"cxp_reg", 2}, {"camera_gentl", 3}, {"zentrel_control", 4}};
constexpr tZTnameCode kInvokes[] = {{"before_setup", 16}, {"after_setup", 32}};
constexpr tZTnameCode kProtocols[] = {
    {"ascii", 1}, {"ascii+cr", 2}, {"hex", 3}, {"dec", 4}, {"delay", 5}};
constexpr tZTnameCode kMarks[] = {
    {"delay", kDelayMark}, {"AutoStart", kAutoStartMark}, {"AutoStop", kAutoStopMark}};
// The quotients baud / 9600 that have a code (their position).
constexpr long kBaudQuotients[] = {1, 2, 4, 6, 12, 24, 48, 96};

// A decimal integer with optional blanks around it.
bool decimal(const char *text, long *value)
{
	// strtol skips leading blanks and leaves end at the first character it did not use. "9600 "
	// passes, while "9600x" and an empty text are refused.
	char *end = nullptr;
	*value = std::strtol(text, &end, 10);
	// No digit was read, so the zero that strtol returned is not a value from the file.
	if (end == text)
		return false;
	while (*end == ' ' || *end == '\t')
		++end;
	return *end == '\0';
}

std::string numbered(const char *format, unsigned n)
{
	// snprintf cuts the name at 127 characters. The format must hold exactly one integer
	// conversion: "MT_START_%04d" with 3 gives MT_START_0003.
	char name[128];
	std::snprintf(name, sizeof name, format, n);
	return name;
}

std::string numbered(const char *format, const char *prefix, unsigned n)
{
	// Here the format must take the text first and the number second, as in "%s_TS_PERIOD_%03d".
	char name[128];
	std::snprintf(name, sizeof name, format, prefix, n);
	return name;
}

} // namespace

// One parse of one mode. A step that fails records its number and text for the closing line.
class cZTVFGDMAQ2modeParser
{
public:
	// The parser keeps the pointers it is given and owns none of them, so the list, the id
	// counter, the mode name and the auto value must outlive it. The mode name must not be null.
	cZTVFGDMAQ2modeParser(cZTVFGDMAQ2 &board, ZTMLCam camera, tCItypedData **list, tCIU32 *id,
	                      const char *mode, const tCIU32 *autoValue)
	    : b(board), mCamera(camera), mList(list), mId(id), mMode(mode), mAuto(autoValue)
	{
	}

	tCIRC Run(tCIU8 cxp, tCIU8 cl);

private:
	// Returning false lets a step end with "return Fail(...)" or put it after "||". The step
	// number and text are what the closing line shows, and the code becomes the result of Run.
	// Failures other than a bad file pass their own code.
	bool Fail(int step, const std::string &text, tCIRC code = kCIEbadFileFormat)
	{
		mStep = step;
		mStepText = text;
		mCode = code;
		return false;
	}
	// A failure that has logged its own line and closes without the step line.
	bool Quiet(tCIRC code)
	{
		mQuiet = true;
		mCode = code;
		return false;
	}
	// The id advances before AddTDP is called, so it is used up even when the call fails. Each
	// failure here has step 900, and the step text is what tells the items apart.
	bool Add(tCIU32 type, const std::string &name, const void *value, const std::string &step)
	{
		const tCIRC rc = b.AddTDP(mList, type, (*mId)++, name.c_str(), value);
		return rc == kCIEnoErr || Fail(900, step, rc);
	}
	bool AddU32(const std::string &name, tCIU32 value, const std::string &step)
	{
		// The address is that of the parameter and is valid just for the duration of this call.
		return Add(kCItdpU32, name, &value, step);
	}
	bool AddText(const std::string &name, const char *text, const std::string &step)
	{
		return Add(kCItdpStrz, name, text, step);
	}
	// {count, text} items: the list counts and the register fields.
	bool AddCounted(const std::string &name, tCIU32 count, const char *text,
	                const std::string &step)
	{
		// Bytes 0 to 3 hold the count as it lies in memory and the text starts at byte 4. The
		// buffer starts as zeros, so what follows the text is zero; a text beyond 1023 characters
		// is cut.
		char value[kFieldValueBytes] = {};
		std::memcpy(value, &count, 4);
		std::snprintf(value + 4, sizeof value - 4, "%s", text);
		return Add(kCItdpU32strzPair, name, value, step);
	}
	// The first child of that name into child.
	static bool Child(ZTMLProp parent, const char *name, ZTMLProp child)
	{
		// Any error counts as "not there". Callers decide whether that means a default, a skipped
		// part or a failure.
		return ZTMLPropChild(parent, child, name, 0) == ZTMLErr_NoError;
	}
	// begin and end over the children of that name.
	bool Range(ZTMLProp parent, const char *name, ZTMLIter begin, ZTMLIter end, int step,
	           const std::string &what)
	{
		// Two step numbers are used, step and step + 1, so a caller must leave both free: the taps
		// pass 41 and their next own number is 43.
		if (ZTMLPropBegin(parent, begin, name) != ZTMLErr_NoError)
			return Fail(step, "begin " + what);
		if (ZTMLIterEnd(begin, end) != ZTMLErr_NoError)
			return Fail(step + 1, "end " + what);
		return true;
	}

	bool FindMode();
	bool NameAndComment();
	bool RegionOfInterest();
	bool ManualTaps();
	bool RegisterList();
	bool Sequencers();
	bool InputsOutputs();
	bool Tarnel(ZTMLProp io);
	bool DeviceCommands();
	bool CXPregisters(const char *element, const char *item, bool before);
	bool SerialCommands();

	cZTVFGDMAQ2 &b;
	ZTMLCam mCamera;
	// The list head and the id counter belong to the caller; Add passes the one on and advances
	// the other.
	tCItypedData **mList;
	tCIU32 *mId;
	const char *mMode;
	const tCIU32 *mAuto;
	// FindMode sets mModeProp and the later steps read it. mWork and mChild are scratch that Child
	// aims anew, so an element needed throughout a loop is held in a local such as roi, taps or
	// regs.
	tZTMLOwned<ZTMLProp> mRoot, mModeProp, mWork, mChild;
	// mAt and mEnd serve the walk over the modes. mAt2 and mEnd2 are shared by the inner lists,
	// which must therefore run one after another and never nested.
	tZTMLOwned<ZTMLIter> mAt, mEnd, mAt2, mEnd2;
	// After FindMode succeeds this holds the name as the file spells it, which is what gets
	// recorded; mMode is the name as asked for.
	char mName[kZTMLtextBytes] = "";
	int mStep = 0;
	std::string mStepText;
	tCIRC mCode = kCIEnoErr;
	bool mQuiet = false;
};

// The steps run in a fixed order and the first failure stops the chain. Items added before that
// point stay in the caller's list, so on an error code the list may be partly filled. The status
// returned is also left in the board's mLastStatus.
tCIRC cZTVFGDMAQ2modeParser::Run(tCIU8 cxp, tCIU8 cl)
{
	b.ParsTrace("%s(PARS): parse for '%s'", kWho, mMode);
	b.mLastStatus = kCIEnoErr;
	bool ok = true;
	// The handles must exist before FindMode uses them; a failure here is reported as a general
	// failure and not as a bad file.
	if (!(mRoot.Init() && mModeProp.Init() && mWork.Init() && mChild.Init()))
		ok = Fail(1, "prop init", kCIEfailureErr);
	else if (!(mAt.Init() && mEnd.Init() && mAt2.Init() && mEnd2.Init()))
		ok = Fail(2, "iter init", kCIEfailureErr);
	ok = ok && FindMode() && NameAndComment() && RegionOfInterest() && RegisterList() &&
	     Sequencers() && InputsOutputs();
	if (ok) {
		// cxp is tested first and wins if both flags are set. With neither set the parse fails,
		// although the common part of the mode has been read by then.
		if (cxp)
			ok = DeviceCommands() &&
			     CXPregisters("cxp_regs_before", "CXPregBefore", true) &&
			     CXPregisters("cxp_regs_after", "CXPregAfter", false);
		else if (cl)
			ok = SerialCommands();
		else {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): %lu classIndex",
			        (unsigned long)(b.mHandle.kind));
			ok = Fail(3, "unsupported");
		}
	}
	if (ok)
		return b.mLastStatus = kCIEnoErr;
	b.mLastStatus = mCode;
	// A step that ended through Quiet has already logged a line of its own, so this one would be a
	// second report.
	if (!mQuiet)
		b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): '%s' [%d] %s)", mMode, mStep,
		        mStepText.c_str());
	return mCode;
}

// Walks camera/modes in file order and takes the first mode whose name StrIcmp finds equal. Modes
// behind the match are not looked at, but one ahead of it without a name fails the parse.
bool cZTVFGDMAQ2modeParser::FindMode()
{
	if (ZTMLCamRootProp(mCamera, mRoot) != ZTMLErr_NoError)
		return Fail(10, "get root");
	if (ZTMLPropDescendent(mRoot, mChild, "camera/modes") != ZTMLErr_NoError)
		return Fail(11, "get camera/modes");
	const size_t count = ZTMLPropChildCount(mChild, "mode");
	if (ZTMLPropBegin(mChild, mAt, "mode") != ZTMLErr_NoError)
		return Fail(12, "begin mode");
	if (ZTMLIterEnd(mAt, mEnd) != ZTMLErr_NoError)
		return Fail(13, "end mode");
	// The child count and the distance between the iterators must agree before the walk, which is
	// bounded by the count.
	ZTMLpDiffT distance = 0;
	if (ZTMLIterDist(mAt, mEnd, &distance) != ZTMLErr_NoError)
		return Fail(14, "diff mode");
	if (distance != ZTMLpDiffT(count))
		return Fail(15, "count mode");
	b.ParsTrace("%s(PARS): we expect %zu modes", kWho, count);
	for (size_t i = 0; i < count; ++i) {
		if (ZTMLIterEqual(mAt, mEnd))
			return Fail(16, "missing mode");
		ZTMLProp mode = ZTMLIterPropLcl(mAt);
		if (!mode || !ZTAttrText(mode, "name", mName))
			return Fail(17, "missing mode/name");
		// The match is put into mModeProp, an owned property, because the later steps work from it
		// and not from the iterator.
		if (cZTVFG::StrIcmp(mName, mMode) == 0)
			return ZTMLIterProp(mAt, mModeProp) == ZTMLErr_NoError ||
			       Fail(18, "iter mode");
		if (ZTMLIterInc(mAt) != ZTMLErr_NoError)
			return Fail(18, "iter mode");
	}
	b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): cannot find '%s'", mMode);
	return Fail(19, "bad mode");
}

bool cZTVFGDMAQ2modeParser::NameAndComment()
{
	char comment[kZTMLtextBytes];
	// The comments element is required: a mode without it is refused, whereas the region,
	// register, sequencer and I/O elements may be absent.
	if (!Child(mModeProp, "comments", mWork))
		return Fail(20, "missing mode/comments");
	if (!ZTElementText(mWork, comment))
		return Fail(21, "bad mode/comments");
	ZTBlankControls(comment);
	b.Report("cZTVFGDMAQ2::DoParseZTMLmode: now in mode %s", mMode);
	return AddText("mode_name", mName, "rec mode_name") &&
	       AddText("mode_comment", comment, "rec mode_comment");
}

bool cZTVFGDMAQ2modeParser::RegionOfInterest()
{
	// A local handle is needed because mWork is aimed at one child of the region after another
	// below.
	tZTMLOwned<ZTMLProp> roi;
	if (!roi.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	// Without a mode_roi the step succeeds and adds no items, not even defaults.
	if (!Child(mModeProp, "mode_roi", roi))
		return true;
	b.ParsTrace("%s(PARS): mode has ROI", kWho);
	char text[kZTMLtextBytes];
	if (Child(roi, "format", mWork)) {
		if (!ZTElementText(mWork, text))
			return Fail(30, "get format");
		if (!AddText("mode_format", text, "rec format"))
			return false;
		// Taps are read for the Custom format alone; with another format a manual_taps element is
		// passed over. ManualTaps leaves mWork and text untouched.
		if (cZTVFG::StrIcmp(text, "Custom") == 0 && !ManualTaps())
			return false;
	}
	struct tRoiRow {
		const char *element;
		const char *item;
		// Says whether DoGetUInt gets the caller's auto value for this element. The two offsets
		// pass null instead.
		bool mayBeAuto;
		int step;
	};
	static constexpr tRoiRow kRows[] = {
	    {"xsize", "mode_xsize", true, 31},       {"ysize", "mode_ysize", true, 32},
	    {"xoffset", "mode_xoffset", false, 33},  {"yoffset", "mode_yoffset", false, 34},
	    {"bitdepth", "mode_bitdepth", true, 35},
	};
	// An element that is absent is skipped and leaves no item, so a reader of the list cannot
	// count on all five being there.
	for (const tRoiRow &row : kRows) {
		if (!Child(roi, row.element, mWork))
			continue;
		tCIU32 value = 0;
		if (b.DoGetUInt(roi, mWork, row.element, &value, row.mayBeAuto ? mAuto : nullptr))
			return Fail(row.step, std::string("bad ") + row.element);
		if (!AddU32(row.item, value, std::string("rec ") + row.item))
			return false;
	}
	// Asking for bitdepth again aims mWork at it whatever row the loop read last, so the table can
	// be reordered without harm to the attributes below.
	if (!Child(roi, "bitdepth", mWork))
		return true;
	tCIU32 code = 0;
	// A missing packed attribute just leaves out the item, but one with an unknown value ends the
	// parse. The same holds for bitdepth_option.
	if (ZTAttrText(mWork, "packed", text)) {
		if (!ZTcodeOf(kZTyesNo, text, &code)) {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): unknown packing value '%s'",
			        text);
			return Quiet(kCIEbadFileFormat);
		}
		if (!AddU32("mode_packed", code, "rec mode_packed"))
			return false;
		b.ParsTrace("%s(PARS): BITDEPTH PACKED OK (%s)", kWho, text);
	}
	if (ZTAttrText(mWork, "bitdepth_option", text)) {
		if (!ZTcodeOf(kZTbitDepthOptions, text, &code)) {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): unknown option '%s'", text);
			return Quiet(kCIEbadFileFormat);
		}
		if (!AddU32("mode_bitdepth_option", code, "rec mode_bitdepth_option"))
			return false;
		b.ParsTrace("%s(PARS): BITDEPTH_OPTION OK (%d)", kWho, int(code));
	}
	return true;
}

// Called for the Custom format, where the taps are required. The count goes into the list first,
// then a start and a step item for each tap in file order.
bool cZTVFGDMAQ2modeParser::ManualTaps()
{
	tZTMLOwned<ZTMLProp> taps;
	if (!taps.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	if (!Child(mModeProp, "manual_taps", taps)) {
		b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): Custom fmt no manTap");
		return Fail(40, "missing manual_taps");
	}
	b.ParsTrace("%s(PARS): mode has manual_taps", kWho);
	if (!Range(taps, "tap", mAt2, mEnd2, 41, "tap"))
		return false;
	// Every tap is read or the parse fails, so the taps are the entries recorded.
	const tCIU32 count = tCIU32(ZTMLPropChildCount(taps, "tap"));
	if (!AddCounted("MANUAL_TAP_COUNT", count, "--_mt_count_--", "rec MANUAL_TAP_COUNT"))
		return false;
	for (unsigned k = 0; !ZTMLIterEqual(mAt2, mEnd2); ++k) {
		ZTMLProp tap = ZTMLIterPropLcl(mAt2);
		const size_t nodes = ZTMLPropChildCount(tap, nullptr);
		// A tap needs both a start and a step, so 0 or 1 child is refused before either is looked
		// up.
		if (nodes <= 1) {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): manTap %d child", int(nodes));
			return Fail(43, "count tap");
		}
		ZTMLInt32 start = 0, step = 0;
		if (!Child(tap, "start", mChild)) {
			// Messages count taps from 1 while item names count from 0: the tap logged as 3 has
			// the items MT_START_0002 and MT_STEP_0002.
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): manTap %d w/no start",
			        int(k + 1));
			return Fail(44, "get tap/start");
		}
		if (ZTMLPropGetInt32(mChild, &start) != ZTMLErr_NoError)
			return Fail(45, "bad tap/start");
		std::string name = numbered("MT_START_%04d", k);
		// The signed number keeps its bits in an unsigned item, so a start of -1 is stored as
		// 4294967295.
		if (!AddU32(name, tCIU32(start), name))
			return false;
		if (!Child(tap, "step", mChild)) {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): manTap %d has no step",
			        int(k + 1));
			return Fail(46, "get tap/step");
		}
		if (ZTMLPropGetInt32(mChild, &step) != ZTMLErr_NoError)
			return Fail(47, "bad tap/step");
		name = numbered("MT_STEP_%04d", k);
		if (!AddU32(name, tCIU32(step), name))
			return false;
		if (ZTMLIterInc(mAt2) != ZTMLErr_NoError)
			return Fail(48, "iter tap");
	}
	return true;
}

bool cZTVFGDMAQ2modeParser::RegisterList()
{
	tZTMLOwned<ZTMLProp> regs;
	if (!regs.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	// A mode without this element gets no CON_FIELD_COUNT at all, which differs from a count of 0
	// for an empty element.
	if (!Child(mModeProp, "zentrel_regs", regs))
		return true;
	b.ParsTrace("%s(PARS): mode has CON", kWho);
	if (!Range(regs, "reg", mAt2, mEnd2, 50, "zentrel_regs/reg"))
		return false;
	const tCIU32 count = tCIU32(ZTMLPropChildCount(regs, "reg"));
	if (!AddCounted("CON_FIELD_COUNT", count, "--_list_count_--", "rec CON_FIELD_COUNT"))
		return false;
	char field[kZTMLtextBytes];
	for (unsigned k = 0; !ZTMLIterEqual(mAt2, mEnd2); ++k) {
		ZTMLProp reg = ZTMLIterPropLcl(mAt2);
		const size_t nodes = ZTMLPropChildCount(reg, nullptr);
		if (nodes <= 1) {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): CON_REG %d child", int(nodes));
			return Fail(52, "count zentrel_regs/reg/*");
		}
		if (!Child(reg, "address", mChild)) {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): CON_REG %d has no addr",
			        int(k + 1));
			return Fail(53, "get zentrel_regs/reg/address");
		}
		// A text that cannot be read and a name that DoFixFieldName turns down both end as step
		// 54. The name may point into field, so field must not be reused before the item is added.
		const char *name = ZTElementText(mChild, field) ? b.DoFixFieldName(field) : nullptr;
		if (!name)
			return Fail(54, "bad zentrel_regs/reg/address");
		if (!Child(reg, "data", mChild)) {
			b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): CON_REG %d has no data",
			        int(k + 1));
			return Fail(55, "get zentrel_regs/reg/data");
		}
		ZTMLUInt32 data = 0;
		if (ZTMLPropGetUInt32(mChild, &data) != ZTMLErr_NoError)
			return Fail(56, "bad zentrel_regs/reg/data");
		const std::string item = numbered("CON_FIELD_%04d", k);
		// The pair item is used in its second role here: the register's data word takes the place
		// of the count and the field name that of the label.
		if (!AddCounted(item, data, name, item))
			return false;
		if (ZTMLIterInc(mAt2) != ZTMLErr_NoError)
			return Fail(57, "iter zentrel_regs/reg");
	}
	return true;
}

bool cZTVFGDMAQ2modeParser::Sequencers()
{
	tZTMLOwned<ZTMLProp> ts;
	if (!ts.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	// The table entry serves as element name and as item prefix, giving for example
	// timing_sequencer_TS_COUNT. A sequencer that the mode lacks leaves no items.
	for (const char *const *name = cZTVFGDMAQ2::sTSstrs; *name; ++name) {
		if (Child(mModeProp, *name, ts)) {
			b.ParsTrace("%s(PARS): mode has %s TSspec", kWho, *name);
			char text[kZTMLtextBytes];
			// Without a readable trigger_source the sequencer is recorded with TrigSel, so the
			// item is present for every sequencer found.
			if (!ZTAttrText(ts, "trigger_source", text))
				std::strcpy(text, "TrigSel");
			if (!AddText(std::string(*name) + "_TS_TRIGSRC", text,
			             std::string("rec ") + *name + "_TS_TRIGSRC"))
				return false;
			b.ParsTrace("%s(PARS): trigSrc '%s'", kWho, text);
			const tCIU32 count = tCIU32(ZTMLPropChildCount(ts, "ts_segment"));
			if (!AddU32(std::string(*name) + "_TS_COUNT", count,
			            std::string("rec ") + *name + "_TS_COUNT"))
				return false;
			b.ParsTrace("%s(PARS): %d %s sequences", kWho, int(count), *name);
			if (!Range(ts, "ts_segment", mAt2, mEnd2, 60, "ts_segment"))
				return false;
			for (unsigned i = 0; !ZTMLIterEqual(mAt2, mEnd2); ++i) {
				ZTMLProp segment = ZTMLIterPropLcl(mAt2);
				// A segment without a readable trigger is recorded as NoWait. The default must be
				// written anew here because text still holds an earlier value.
				if (!ZTAttrText(segment, "trigger", text))
					std::strcpy(text, "NoWait");
				std::string item = numbered("%s_TS_TRIG_ATTR_%03d", *name, i);
				if (!AddText(item, text, item))
					return false;
				// A period of -1.0 is recorded when the segment has no ts_period. One that is
				// present but not a number fails the parse instead.
				double period = -1.0;
				if (Child(segment, "ts_period", mChild) &&
				    ZTMLPropGetDouble(mChild, &period) != ZTMLErr_NoError)
					return Fail(62, "get ts_period");
				// Bit n stands for ts_ct<n>_state. States of 1 for 0 and 2, with the others absent
				// or 0, give 1 + 4 = 5; any value other than 0 sets the bit.
				tCIU32 mask = 0;
				for (int n = 0; n < 4; ++n) {
					const std::string element =
					    numbered("ts_ct%d_state", unsigned(n));
					ZTMLInt32 state = 0;
					if (Child(segment, element.c_str(), mChild) &&
					    ZTMLPropGetInt32(mChild, &state) != ZTMLErr_NoError)
						return Fail(63 + n, "get " + element);
					if (state != 0)
						mask |= 1u << n;
				}
				item = numbered("%s_TS_C0123_%03d", *name, i);
				if (!AddU32(item, mask, item))
					return false;
				item = numbered("%s_TS_PERIOD_%03d", *name, i);
				if (!Add(kCItdpDouble, item, &period, item))
					return false;
				if (ZTMLIterInc(mAt2) != ZTMLErr_NoError)
					return Fail(67, "iter ts_segment");
			}
		}
		// Only the first VFG of a board has the auxiliary sequencer.
		if (b.BoardVFG() != 0)
			break;
	}
	return true;
}

bool cZTVFGDMAQ2modeParser::InputsOutputs()
{
	tZTMLOwned<ZTMLProp> io;
	if (!io.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	// Tarnel routes are children of io, so a mode without io has none of the items of this step,
	// including the route count.
	if (!Child(mModeProp, "io", io))
		return true;
	b.ParsTrace("%s(PARS): mode has IO", kWho);
	char text[kZTMLtextBytes];
	// Once io exists, each of these seven elements gets an item under its own name, present in the
	// file or not.
	for (const char *element : {"trigger_src", "encoder_a_src", "encoder_b_src", "cc1_src",
	                            "cc2_src", "cc3_src", "cc4_src"}) {
		// A failed read keeps what it left: the marker, or the first 255 characters.
		std::strcpy(text, "--noExist--");
		// An absent element keeps the marker without a message. The report is for an element that
		// is there but whose source could not be read.
		if (Child(io, element, mWork) && !ZTAttrText(mWork, "source", text))
			b.Report("cZTVFGDMAQ2::DoParseZTMLmode: '%s' failed; will use '%s'",
			         element, text);
		if (!AddText(element, text, std::string("rec ") + element))
			return false;
	}
	std::strcpy(text, "--noExist--");
	// The timeout follows the same rule as the sources, but its value is the element's text and it
	// is recorded as text, not as a number.
	if (Child(io, "acquisition_timeout", mWork) && !ZTElementText(mWork, text))
		b.Report("cZTVFGDMAQ2::DoParseZTMLmode: '%s' failed; will use '%s'",
		         "mode_acquisition_timeout", text);
	if (!AddText("mode_acquisition_timeout", text, "rec mode_acquisition_timeout"))
		return false;
	return Tarnel(io);
}

bool cZTVFGDMAQ2modeParser::Tarnel(ZTMLProp io)
{
	tZTMLOwned<ZTMLProp> tarnel;
	if (!tarnel.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	if (!Child(io, "tarnel", tarnel))
		return true;
	b.ParsTrace("%s(PARS): mode has Trn", kWho);
	// This walk has iterators of its own and leaves the shared mAt2 and mEnd2 alone.
	tZTMLOwned<ZTMLIter> at, end;
	if (!at.Init() || !end.Init())
		return Fail(70, "iter init tarnel", kCIEfailureErr);
	if (!Range(tarnel, "tnl_out_route", at, end, 71, "tarnel/tnl_out_route"))
		return false;
	const tCIU32 count = tCIU32(ZTMLPropChildCount(tarnel, "tnl_out_route"));
	// The number of routes is recorded ahead of them. It is a plain number, without the label text
	// that the tap and register counts carry.
	if (!AddU32("mode_tarnel_nEntry", count, "rec mode_tarnel_nEntry"))
		return false;
	char source[kZTMLtextBytes], destination[kZTMLtextBytes];
	for (unsigned k = 0; !ZTMLIterEqual(at, end); ++k) {
		b.ParsTrace("%s(PARS): working on Trn %d", kWho, int(k));
		ZTMLProp route = ZTMLIterPropLcl(at);
		if (!ZTAttrText(route, "source", source))
			return Fail(73, "get tarnel/source");
		// The index is not padded: the first route gives mode_source_Entry_0 and
		// mode_destination_Entry_0.
		std::string item = numbered("mode_source_Entry_%d", k);
		if (!AddText(item, source, item))
			return false;
		if (!ZTAttrText(route, "destination", destination))
			return Fail(74, "get tarnel/destination");
		item = numbered("mode_destination_Entry_%d", k);
		if (!AddText(item, destination, item))
			return false;
		if (ZTMLIterInc(at) != ZTMLErr_NoError)
			return Fail(75, "iter tarnel/tnl_out_route");
	}
	return true;
}

// Works in two passes: the commands are first read and checked into records, then added to the
// list. A bad command therefore fails before any item of this step is in the list, and the count
// can precede the commands.
bool cZTVFGDMAQ2modeParser::DeviceCommands()
{
	tZTMLOwned<ZTMLProp> commands;
	if (!commands.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	if (!Child(mModeProp, "device_commands", commands))
		return true;
	b.ParsTrace("%s(PARS): mode has DEVICE_COMMANDS", kWho);
	if (!Range(commands, "command", mAt2, mEnd2, 80, "device_commands/command"))
		return false;
	const unsigned n = unsigned(ZTMLPropChildCount(commands, "command"));
	b.ParsTrace("%s(PARS): %d in DEVICE_COMMANDS", kWho, int(n));
	struct tCommand {
		tCIU32 interface;
		tCIU32 phase;
		char feature[kZTMLtextBytes];
		char value[kZTMLtextBytes];
	};
	// At least one record is allocated, even for an empty element. The nothrow form turns a lack
	// of memory into a null pointer, which becomes an error code instead of an exception.
	std::unique_ptr<tCommand[]> records(new (std::nothrow) tCommand[n ? n : 1]);
	if (!records)
		return Fail(82, "alloc device_commands/command", kCIEmemoryErr);
	const char *const kErr = "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): ";
	unsigned k = 0;
	// The bound k < n keeps the writes inside records, whatever the iterator does. Afterwards k is
	// the number of commands read.
	for (; k < n && !ZTMLIterEqual(mAt2, mEnd2); ++k) {
		b.ParsTrace("%s(PARS): working on DEVICE_COMMAND %d", kWho, int(k));
		tCommand &command = records[k];
		ZTMLProp prop = ZTMLIterPropLcl(mAt2);
		const int shown = int(k + 1);
		char text[kZTMLtextBytes];
		if (!ZTAttrText(prop, "interface", text)) {
			b.Error("%sno INTERFACE on DEVICE_COMMAND %d/%d", kErr, shown, int(n));
			return Fail(83, "get device_commands/command/interface");
		}
		// The code from the table is stored, not the word: cxp_reg becomes 2, and below
		// after_setup becomes 32.
		if (!ZTcodeOf(kInterfaces, text, &command.interface)) {
			b.Error("%sunknown INTERFACE '%s' on DEVICE_COMMAND %d/%d", kErr, text,
			        shown, int(n));
			return Fail(84, "bad device_commands/command/interface");
		}
		if (!ZTAttrText(prop, "invoke", text)) {
			b.Error("%sno INVOKE on DEVICE_COMMAND %d/%d", kErr, shown, int(n));
			return Fail(85, "get device_commands/command/invoke");
		}
		if (!ZTcodeOf(kInvokes, text, &command.phase)) {
			b.Error("%sunknown INVOKE '%s' on DEVICE_COMMAND %d/%d", kErr, text, shown,
			        int(n));
			return Fail(86, "bad device_commands/command/invoke");
		}
		if (!Child(prop, "feature", mChild)) {
			b.Error("%sno FEATURE on DEVICE_COMMAND %d/%d", kErr, shown, int(n));
			return Fail(87, "get device_commands/command/feature");
		}
		if (!ZTElementText(mChild, command.feature)) {
			b.Error("%sbad FEATURE on DEVICE_COMMAND %d/%d", kErr, shown, int(n));
			return Fail(88, "bad device_commands/command/feature");
		}
		if (!Child(prop, "value", mChild)) {
			b.Error("%sno VALUE on DEVICE_COMMAND %d/%d", kErr, shown, int(n));
			return Fail(89, "get device_commands/command/value");
		}
		if (!ZTElementText(mChild, command.value)) {
			b.Error("%sbad VALUE on DEVICE_COMMAND %d/%d", kErr, shown, int(n));
			return Fail(90, "bad device_commands/command/value");
		}
		if (ZTMLIterInc(mAt2) != ZTMLErr_NoError)
			return Fail(91, "iter device_commands/command");
	}
	// An element without commands records a count of 0; a mode without the element records
	// nothing.
	if (!AddU32("DeviceCommandCount", k, "rec DeviceCommandCount"))
		return false;
	for (unsigned i = 0; i < k; ++i) {
		const tCommand &command = records[i];
		// Each command gives four items in this order. The casts to const void * give the tuples
		// one common type, which the braced list needs.
		for (const auto &[format, type, value] :
		     {std::tuple{"DEV_CMD_INTERFACE_%04x", kCItdpU32,
		                 (const void *)&command.interface},
		      std::tuple{"DEV_CMD_INVOKE_%04x", kCItdpU32, (const void *)&command.phase},
		      std::tuple{"DEV_CMD_FEATURE_%04x", kCItdpStrz, (const void *)command.feature},
		      std::tuple{"DEV_CMD_VALUE_%04x", kCItdpStrz, (const void *)command.value}}) {
			// The index is in hexadecimal here, unlike the other lists: command 10 gives
			// DEV_CMD_VALUE_000a.
			const std::string item = numbered(format, i);
			if (!Add(type, item, value, item))
				return false;
		}
	}
	return true;
}

// Reads one register list into a single item: a word with the number of pairs, then address and
// data in turn. Run calls it once for each of the two lists, and before selects the step numbers
// and the wording of the messages.
bool cZTVFGDMAQ2modeParser::CXPregisters(const char *element, const char *item, bool before)
{
	tZTMLOwned<ZTMLProp> regs;
	if (!regs.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	const std::string path = element;
	// The steps run from base to base + 9, so the two lists use 100 to 109 and 120 to 129 and a
	// logged number tells them apart.
	const int base = before ? 100 : 120;
	if (!Child(mModeProp, element, regs)) {
		// Every CoaXPress list has its item, empty when the file has none.
		const tCIU32 empty = 0;
		// The lone zero word is a complete list of no pairs.
		return Add(kCItdpU32listPair, item, &empty, std::string("rec ") + item);
	}
	b.ParsTrace("%s(PARS): mode has %s", kWho, before ? "CXP_REGS_BEFORE" : "CXP_REGS_AFTER");
	if (!Range(regs, "reg", mAt2, mEnd2, base, path + "/reg"))
		return false;
	const size_t n = ZTMLPropChildCount(regs, "reg");
	if (before)
		b.ParsTrace("%s(PARS): %d in CXP_REGS_BEFORE", kWho,
		            int(ZTMLPropChildCount(regs, nullptr)));
	else
		b.ParsTrace("%s(PARS): %d in %s", kWho, int(ZTMLPropChildCount(regs, nullptr)),
		            item);
	// Three registers need 1 + 2 * 3 = 7 words.
	std::unique_ptr<tCIU32[]> words(new (std::nothrow) tCIU32[1 + 2 * n]);
	if (!words)
		return Fail(base + 2, "alloc " + path + "/reg", kCIEmemoryErr);
	const char *const kErr = "cZTVFGDMAQ2::DoParseZTMLmode(ERR:): ";
	tCIU32 pairs = 0;
	// The last write goes to index 2 * n, the end of the array, so the bound on pairs must stay
	// even though the iterator has an end too.
	for (; pairs < n && !ZTMLIterEqual(mAt2, mEnd2); ++pairs) {
		const int shown = int(pairs + 1);
		b.ParsTrace("%s(PARS): working on %s %d", kWho, item, shown);
		b.ParsTrace("%s(PARS): %s %d of %d", kWho, item, shown, int(n));
		ZTMLProp reg = ZTMLIterPropLcl(mAt2);
		const size_t nodes = ZTMLPropChildCount(reg, nullptr);
		if (nodes <= 1) {
			if (before)
				b.Error("%s%d %s %d child", kErr, shown, item, int(nodes));
			else
				b.Error("%s%s %d child", kErr, item, int(nodes));
			return Fail(base + 3, "count " + path + "/reg");
		}
		if (!Child(reg, "address", mChild)) {
			if (before)
				b.Error("%s%d %s no addr", kErr, shown, item);
			else
				b.Error("%s%s no addr", kErr, item);
			return Fail(base + 4, "get " + path + "/reg/address");
		}
		ZTMLUInt32 address = 0;
		// A number is tried first. If that fails the text must be one of kMarks, so "delay" stores
		// kDelayMark as the address; such an entry still needs a numeric data element.
		if (ZTMLPropGetUInt32(mChild, &address) != ZTMLErr_NoError) {
			char text[kZTMLtextBytes];
			if (!ZTElementText(mChild, text))
				return Fail(base + 5, "read " + path + "/reg/address");
			if (!ZTcodeOf(kMarks, text, &address))
				return Fail(base + 6, "bad " + path + "/reg/address");
		}
		if (!Child(reg, "data", mChild)) {
			if (before)
				b.Error("%s%d %s no data", kErr, shown, item);
			else
				b.Error("%s%s no data", kErr, item);
			return Fail(base + 7, "get " + path + "/reg/data");
		}
		ZTMLUInt32 data = 0;
		if (ZTMLPropGetUInt32(mChild, &data) != ZTMLErr_NoError)
			return Fail(base + 8, "bad " + path + "/reg/data");
		// Pair 0 fills words 1 and 2, pair 1 words 3 and 4.
		words[1 + 2 * pairs] = address;
		words[2 + 2 * pairs] = data;
		if (ZTMLIterInc(mAt2) != ZTMLErr_NoError)
			return Fail(base + 9, before ? "iter " + path + "/reg"
			                             : "iter " + path + "/reg/data");
	}
	// The count is written last, when the number of pairs read is known.
	words[0] = pairs;
	return Add(kCItdpU32listPair, item, words.get(), std::string("rec ") + item);
}

bool cZTVFGDMAQ2modeParser::SerialCommands()
{
	b.mLastStatus = kCIEnoErr;
	tZTMLOwned<ZTMLProp> serial;
	if (!serial.Init())
		return Fail(1, "prop init", kCIEfailureErr);
	// A mode without serial commands still gets its count item, set to 0, but no CL2_proto or
	// CL2_baud.
	if (!Child(mModeProp, "serial_com", serial)) {
		b.ParsTrace("%s(PARS): no serial cmds", kWho);
		return AddCounted("CL2_ser_cmd_count", 0, "--_serial_cmd_count_--",
		                  "rec CL2_ser_cmd_count");
	}
	b.ParsTrace("%s(PARS): mode has serial", kWho);
	if (!Range(serial, "command", mAt2, mEnd2, 140, "serial_com/command"))
		return false;
	char text[kZTMLtextBytes];
	tCIU32 protocol = 0;
	// Protocol and baud are attributes of serial_com itself and apply to the whole list. Both are
	// required once the element exists.
	if (!ZTAttrText(serial, "protocol", text))
		return Fail(142, "get serial_com/command/protocol");
	if (!ZTcodeOf(kProtocols, text, &protocol)) {
		b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): '%s' bad sio attr", text);
		return Fail(143, "bad serial_com/command/protocol");
	}
	if (!AddU32("CL2_proto", protocol, "rec CL2_proto"))
		return false;
	if (!ZTAttrText(serial, "baud", text))
		return Fail(144, "get serial_com/command/baud");
	long baud = 0;
	if (!decimal(text, &baud)) {
		b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): '%s' bad baud attr", text);
		return Fail(145, "bad serial_com/command/baud");
	}
	// The integer quotient picks the code, as stored files expect: 14400 is taken as 9600.
	int code = -1;
	// 115200 / 9600 is 12, at position 4 of the table, so the code is 4. A rate below 9600 gives
	// 0, which is not in the table, and the code stays -1.
	for (int c = 0; c < int(std::size(kBaudQuotients)); ++c)
		if (baud / 9600 == kBaudQuotients[c])
			code = c;
	if (code < 0) {
		b.Error("cZTVFGDMAQ2::DoParseZTMLmode(ERR:): '%s' inval baud", text);
		return Fail(146, "unsupported serial_com/command/baud");
	}
	// The item holds one bit and not the position: code 4 for 115200 is stored as 16, and 9600 as
	// 1.
	if (!AddU32("CL2_baud", 1u << code, "rec CL2_baud"))
		return false;
	const tCIU32 count = tCIU32(ZTMLPropChildCount(serial, "command"));
	if (!AddCounted("CL2_ser_cmd_count", count, "--_serial_cmd_count_--",
	                "rec CL2_ser_cmd_count"))
		return false;
	b.ParsTrace("%s(PARS): %d serial cmds", kWho, int(count));
	for (unsigned i = 0; !ZTMLIterEqual(mAt2, mEnd2); ++i) {
		b.ParsTrace("%s(PARS): now serial cmd %d", kWho, int(i));
		ZTMLProp command = ZTMLIterPropLcl(mAt2);
		if (!Child(command, "send", mChild))
			return Fail(147, "get serial_com/command/send");
		if (!ZTElementText(mChild, text))
			return Fail(148, "bad serial_com/command/send");
		std::string item = numbered("CL2_ser_snd_%04d", i);
		if (!AddText(item, text, item))
			return false;
		// text still holds the command just sent. Cleared, it records an empty reply when the
		// command has none, so each send item has its matching receive item.
		text[0] = '\0';
		if (Child(command, "recieve", mChild) && !ZTElementText(mChild, text))
			return Fail(149, "bad serial_com/command/recieve");
		item = numbered("CL2_ser_rcv_%04d", i);
		if (!AddText(item, text, item))
			return false;
		if (ZTMLIterInc(mAt2) != ZTMLErr_NoError)
			return Fail(150, "iter serial_com/command");
	}
	return true;
}

tCIRC cZTVFGDMAQ2::DoParseZTMLmode(const void *camera, tCItypedData **list, tCIU32 *id, char *mode,
                                   tCIU8 cxp, tCIU8 cl, const tCIU32 *autoValue)
{
	// A null mode is looked up as an empty name. The parser lives for this one call, and camera
	// must be a ZTMLCam handle because the cast cannot check it.
	cZTVFGDMAQ2modeParser parser(*this, static_cast<ZTMLCam>(camera), list, id,
	                             mode ? mode : "", autoValue);
	return parser.Run(cxp, cl);
}
