// The Orvik Camera Link bring-up of a camera-file application: PoCL per connector, the Mark I
// receiver calibration (PLL phase and lane delays from an INI-style file), the front-end reset
// and the camera file's serial commands, including the lines of a command file.
#include "board/gen2/ZTciLibOrvCL.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/ZTboundedFile.h"

namespace
{

// Fixed indices of the family's field table.
enum tLinkField : tCIU32 {
	kF0pocl = 210,
	kF1pocl = 239,
	kF2pocl = 255,
	kF3pocl = 271,
	kFclfeReset = 286,
	kFiobufSetting = 554,
	kFiobufLane = 555,
	kFiobufChan = 556,
	kFiobufWrite = 557,
	kFiobufBusy = 558,
	kFphaseDir = 559,
	kFadjustPhase = 560,
	kFpllReset = 562,
	kFalignLock = 565,
	kFalignEnable = 566,
	kFpllChan = 568,
	kFpllBusy = 569,
};

// Each busy poll is preceded by DoDelay(1000), which is one millisecond (see SleepMs), so a busy
// flag gets about 10 ms to clear and a serial reply about 100 ms to arrive.
constexpr int kChannels = 6, kLanes = 5, kBusyPolls = 10, kReplyPolls = 100;
// kNoValue lies outside both the phase range (-64 to 64) and the delay range (0 to 31), so a line
// without a number is turned away by the ordinary range checks.
constexpr int kPhaseLimit = 64, kDelayLimit = 31, kNoValue = -999;
constexpr unsigned kLinePiece = 1024; // a calibration line is read in pieces of 1023
// The size counts a terminating zero, so at most 4095 bytes of text fit.
constexpr unsigned kSerialText = 4096;
constexpr unsigned kShown = 512; // characters of a path or of data a message shows
// Indexed by the position of the single bit set in the CL2_baud code: code 0x08 is bit 3 and gives
// 6.
constexpr tCIU32 kMultiples[8] = {1, 2, 4, 6, 12, 24, 48, 96};
constexpr char kSendFile[] = "_send_file_";

// Pairs with shown() in a "%.*s%s" format: shown() caps the characters printed and this adds the
// dots when some were cut.
const char *more(size_t length)
{
	return length > kShown ? "..." : "";
}
int shown(size_t length)
{
	return int(length > kShown ? kShown : length);
}

bool beginsWithIgnoringCase(const char *text, const std::string &prefix)
{
	return cZTVFG::StrIbegin(text, prefix.c_str()) != 0;
}

// Why a file was not read, for its error line; empty when it was read or could not be opened
// (each caller says that its own way).
std::string refusal(const tZTfileOutcome &got)
{
	if (got.status == tZTfileStatus::kNotRegular)
		return "is not a regular file";
	if (got.status == tZTfileStatus::kTooLarge)
		return "is over " + std::to_string(got.bound) + " bytes";
	return {};
}

// Hands out the lines of a text as fgets() hands out those of a file into a buffer of
// `capacity` bytes: a longer line comes in pieces.
class cLines
{
public:
	explicit cLines(const std::string &text) : mText(text) {}
	// The newline stays in the line and a text ending in one yields no extra empty line. With a
	// capacity of 1024, a line of 1500 bytes comes as 1023 and then 477. The capacity must be at
	// least 2, since one byte goes to the terminator and a take of zero would never advance.
	bool next(char *line, size_t capacity)
	{
		if (mAt >= mText.size())
			return false;
		const size_t end = mText.find('\n', mAt);
		size_t take = end == std::string::npos ? mText.size() - mAt : end + 1 - mAt;
		take = std::min(take, capacity - 1);
		std::memcpy(line, mText.data() + mAt, take);
		line[take] = '\0';
		mAt += take;
		return true;
	}

private:
	// Only a reference is held, so the text must outlive this object and stay unchanged while
	// lines are drawn.
	const std::string &mText;
	size_t mAt = 0;
};

// What the send loop does with a line of a command file.
enum class tLineFate { kBeforeStart, kStart, kStop, kSkip, kSend };

// The lines of a command file, whole whatever their length, each with its line end made the
// protocol's and its fate: the lines up to the one that begins with the start prefix are
// skipped, the one that begins with the stop prefix ends the file, and empty lines and
// comments are skipped.
class cCommandLines
{
public:
	struct tLine {
		// Counted from zero over all lines handed out, skipped ones included.
		int number = -1;
		std::string raw;  // as in the file, its line end included
		std::string text; // as it goes out
		tLineFate fate = tLineFate::kSkip;
	};

	cCommandLines(const std::string &content, tCIU32 protocol, const std::string &start,
	              const std::string &stop)
	    : mContent(content), mProtocol(protocol), mStart(start), mStop(stop),
	      mPending(!start.empty())
	{
	}

	// The line end is settled before the fate is chosen, so the prefix and empty-line tests see
	// the text as it would be sent. Returns false at the end of the content or once the stop line
	// has been handed out.
	bool next(tLine &line)
	{
		if (mStopped || mAt >= mContent.size())
			return false;
		const size_t end = mContent.find('\n', mAt);
		const size_t after = end == std::string::npos ? mContent.size() : end + 1;
		line.number = mNumber++;
		line.raw.assign(mContent, mAt, after - mAt);
		mAt = after;
		// A line is a text: what follows a zero byte in it is not part of it.
		line.text.assign(line.raw.c_str());
		std::string &text = line.text;
		// Dropping the '\n' of a "\r\n" pair leaves one line-end character for the next step.
		// "ab\r\n" and "ab\n" both become "ab\r" under protocol 2 and "ab" under protocol 1.
		if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
			text.pop_back();
		if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
			if (mProtocol == 2)
				text.back() = '\r';
			else
				text.pop_back();
		}
		if (mPending) {
			// While the start is pending the stop prefix is not looked at, so a stop line ahead of
			// the start line does not end the file. The start line itself is marked kStart and is
			// not sent.
			const bool seen = beginsWithIgnoringCase(text.c_str(), mStart);
			mPending = !seen;
			line.fate = seen ? tLineFate::kStart : tLineFate::kBeforeStart;
		} else if (!mStop.empty() && beginsWithIgnoringCase(text.c_str(), mStop)) {
			// The stop line is still returned once, so the caller can report it; the following
			// call returns false.
			mStopped = true;
			line.fate = tLineFate::kStop;
		} else if (text.empty() || text[0] == '\n' || text[0] == '#' ||
		           (mProtocol == 1 && text[0] == '\r')) {
			// Under protocol 2 a blank line has become a lone '\r' by now, which this test does
			// not match, so it goes out as kSend.
			line.fate = tLineFate::kSkip;
		} else {
			line.fate = tLineFate::kSend;
		}
		return true;
	}

private:
	// The content and both prefixes are references to the caller's strings, which must outlive
	// this object.
	const std::string &mContent;
	const tCIU32 mProtocol;
	const std::string &mStart, &mStop;
	bool mPending, mStopped = false;
	size_t mAt = 0;
	int mNumber = 0;
};

const char *textItem(tCItypedData *list, const char *name)
{
	// An item that is missing, has no value or is of another type gives nullptr. The pointer
	// returned leads into the list's own data, so it is not the caller's to free.
	const tCItdpEntry *e = cZTVFG::FindInTDP(list, name);
	return e && e->value && e->type == kCItdpStrz ? static_cast<const char *>(e->value)
	                                              : nullptr;
}

// The first word of a u32 item or of a counted item.
bool wordItem(tCItypedData *list, const char *name, tCIU32 &value)
{
	// On failure the caller's value is left untouched. The copy by memcpy needs no alignment of
	// the item's data.
	const tCItdpEntry *e = cZTVFG::FindInTDP(list, name);
	if (!e || !e->value || (e->type != kCItdpU32 && e->type != kCItdpU32strzPair))
		return false;
	std::memcpy(&value, e->value, sizeof value);
	return true;
}

} // namespace

// Reads the first run of digits after the first '=' and ignores what follows it. A minus counts
// only directly before the first digit: "Phase = -12" gives -12, "Phase = - 12" gives 12. No '='
// or no digit gives kNoValue.
int cZTVFGOrvCL::GetFinalInt(const char *line)
{
	const char *at = line ? std::strchr(line, '=') : nullptr;
	if (!at)
		return kNoValue;
	++at;
	while (*at && !std::isdigit(static_cast<unsigned char>(*at)))
		++at;
	if (!*at)
		return kNoValue;
	// Looking one character back is valid even when the digit comes first, because the '=' then
	// stands there.
	const bool negative = at[-1] == '-';
	// Digits stop being taken once the value reaches 100000000, so the largest result is
	// 999999999, which fits a 32-bit int with either sign.
	long value = 0;
	// A value beyond every limit stays beyond them instead of wrapping.
	for (; std::isdigit(static_cast<unsigned char>(*at)) && value < 100000000; ++at)
		value = value * 10 + (*at - '0');
	return int(negative ? -value : value);
}

// DoDelay takes microseconds in an unsigned, so a long wait is cut into slices of 10 s to keep the
// multiplication from overflowing: 25000 ms becomes 10 s, 10 s and 5 s. Zero or a negative value
// does not wait.
void cZTVFGOrvCL::SleepMs(int32_t ms)
{
	for (; ms > 10000; ms -= 10000)
		DoDelay(10000000u);
	if (ms > 0)
		DoDelay(unsigned(ms) * 1000u);
}

// Runs the bring-up in a fixed order: connector power, board revision, calibration, front-end
// reset, serial commands. The first failure ends it. Failures are stored in mLastStatus, except
// those a helper flags as early, which are returned while mLastStatus keeps kCIEnoErr.
tCIRC cZTVFGOrvCL::AfterCONinit(tCItypedData *camera)
{
	mLastStatus = kCIEnoErr;
	for (int c = 0; c < kChannels; ++c) {
		// Marking everything unset first lets Calibrate() tell a value the file never gave from a
		// zero, and keeps values of a former run from surviving.
		mPhase[c] = kUnset;
		for (int l = 0; l < kLanes; ++l)
			mDelay[c][l] = kUnset;
	}
	const tCIU32 vfg = mStatic.fgNumber;
	// A four-channel board's third and fourth frame grabbers have no connector or channel
	// of their own to power or calibrate.
	if (vfg > 1) {
		Warn("cZTVFGOrvCL::AfterCONinit(WARN:): VFG %d: no PoCL and no calibration",
		     int(vfg));
	} else {
		bool early = false;
		tCIRC rc = PowerOverCL(camera, early);
		if (rc != kCIEnoErr)
			return early ? rc : (mLastStatus = rc);
		const tCIU32 revision = PeekFPGAidMaster();
		if (revision == 0) {
			Error(
			    "cZTVFGOrvCL::AfterCONinit(ERR:): failed to determine board revision");
			return mLastStatus = kCIEfailureErr;
		}
		// Only revision 1 needs the calibration file; with another nonzero revision the camera
		// file may lack "cl_ini_file" and the bring-up goes straight on to the reset.
		if (revision == 1) {
			if ((rc = ReadCalibration(camera, early)) != kCIEnoErr)
				return early ? rc : (mLastStatus = rc);
			if ((rc = Calibrate()) != kCIEnoErr)
				return mLastStatus = rc;
		}
	}
	// The reset is a pulse, 1 and then 0, and both writes must succeed before a serial command
	// goes out. It is done for the third and fourth frame grabbers too.
	if (tCIRC rc = FieldPoke(kFclfeReset, 1); rc != kCIEnoErr)
		return mLastStatus = rc;
	if (tCIRC rc = FieldPoke(kFclfeReset, 0); rc != kCIEnoErr)
		return mLastStatus = rc;
	return mLastStatus = SerialCommands(camera);
}

// Settles one connector mask and writes the bits of this frame grabber's two connectors. The
// driver configuration comes first, then the camera file, then the default of 15, which powers all
// four. In the mask, -1 means that no source has given a value yet.
tCIRC cZTVFGOrvCL::PowerOverCL(tCItypedData *camera, bool &early)
{
	tCItypedData *cfg = nullptr;
	if (tCIRC rc = VFGinquire2(nullptr, &cfg, nullptr, nullptr, nullptr, nullptr, nullptr,
	                           nullptr, nullptr, nullptr);
	    rc != kCIEnoErr) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): cannot get driver cfg info");
		early = true;
		return rc;
	}
	const tCIU32 vfg = mStatic.fgNumber;
	int32_t mask = -1;
	const char *source = "???";
	if (!cfg) {
		// A missing configuration is reported but does not fail: the camera file and the default
		// still apply.
		Error("cZTVFGOrvCL::AfterCONinit(err:): no cfg data?");
	} else if (const char *text = textItem(cfg, "EnablePoCL")) {
		int value = 0;
		char tail = 0;
		// %i accepts decimal, 0x hexadecimal and leading-zero octal, so "15", "0x0F" and "017" are
		// the same mask. Text after the number is tolerated; only a text with no number at its
		// start fails.
		if (std::sscanf(text, "%i%c", &value, &tail) < 1) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): cannot convert %s of '%s'",
			      "EnablePoCL", text);
			early = true;
			return kCIEparseErr;
		}
		// The configuration numbers the connectors from this frame grabber's own first one, while
		// the camera file and the default number them across the board. On frame grabber 1 a
		// configured 1 becomes 4, which powers connector 2 and not 3. The shift is done unsigned
		// because the value may be negative.
		mask = vfg != 0 ? int32_t(uint32_t(value) << 2) : value;
		source = "from cfg";
	}
	tCIU32 fromCamera = 0;
	if (mask == -1 && wordItem(camera, "EnablePoCL", fromCamera)) {
		mask = int32_t(fromCamera);
		source = "from camf";
	}
	if (mask == -1) {
		mask = 15;
		source = "default";
	}
	Report("cZTVFGOrvCL::AfterCONinit: PoCL %d/0x%08X %s", mask, mask, source);
	const tCIU32 first = vfg == 0 ? 0 : 2;
	const tCIU32 fields[4] = {kF0pocl, kF1pocl, kF2pocl, kF3pocl};
	// Both connectors are written whichever way their bits stand, so a clear bit writes 0 instead
	// of leaving the field as it was.
	for (tCIU32 n = first; n < first + 2; ++n)
		if (tCIRC rc = FieldPoke(fields[n], (uint32_t(mask) >> n) & 1); rc != kCIEnoErr)
			return rc;
	return kCIEnoErr;
}

// Fills mPhase and mDelay for Calibrate() and touches no board field. A line naming a channel
// selects it for the lines that follow: after "[Channel3]", "Phase = -12" sets mPhase[3] to -12
// and "Delay2 = 7" sets mDelay[3][2] to 7. When a value is given twice, the last one counts.
tCIRC cZTVFGOrvCL::ReadCalibration(tCItypedData *camera, bool &early)
{
	early = true;
	const char *name = textItem(camera, "cl_ini_file");
	if (!name) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): no '%s'", "cl_ini_file");
		return kCIEparseErr;
	}
	char wanted[kPathCapacity], foundName[kPathCapacity], foundPath[kPathCapacity];
	std::snprintf(wanted, sizeof wanted, "%s", name);
	if (tCIRC rc = FindFileFromEnvCI(wanted, foundName, foundPath); rc != kCIEnoErr)
		return rc;
	const size_t pathLength = std::strlen(foundPath);
	std::string content;
	const tZTfileOutcome got = ZTreadBoundedFile(foundPath, kZTtextFileBytes, content);
	if (!got) {
		// A refused file gets a line with the reason ahead of the general "cannot open" line; both
		// cases return kCIEfileError.
		if (const std::string why = refusal(got); !why.empty())
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%.*s%s' %s", shown(pathLength), foundPath,
			      more(pathLength), why.c_str());
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): cannot open '%.*s%s'", shown(pathLength),
		      foundPath, more(pathLength));
		return kCIEfileError;
	}
	Report("cZTVFGOrvCL::AfterCONinit: parsing '%.*s%s'", shown(pathLength), foundPath,
	       more(pathLength));
	// From here on the file has been read, and a failure is one of its contents, which
	// AfterCONinit stores in mLastStatus.
	early = false;

	// Until a channel line is seen this stays -1, so a phase or delay placed before the first
	// channel is a range error.
	int channel = -1;
	char line[kLinePiece];
	for (cLines lines(content); lines.next(line, sizeof line);) {
		char key[16];
		int selected = -1;
		for (int c = 0; c < kChannels && selected < 0; ++c) {
			std::snprintf(key, sizeof key, "Channel%d", c);
			if (StrIstr(line, key))
				selected = c;
		}
		if (selected >= 0) {
			channel = selected;
			// The rest of a channel line is not looked at, so a phase or delay on that same line
			// has no effect.
			continue;
		}
		if (StrIstr(line, "Phase")) {
			const int phase = GetFinalInt(line);
			// Only numbers under -999 stop here, with a message of their own; kNoValue itself
			// passes and fails the limit test below.
			if (phase < kNoValue) {
				Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%s' gave %d ph", line,
				      phase);
				return kCIErangeErr;
			}
			if (channel < 0 || channel >= kChannels) {
				Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%s' bad ch %d", line,
				      channel);
				return kCIErangeErr;
			}
			if (phase < -kPhaseLimit || phase > kPhaseLimit) {
				Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%s' phase OOR %d", line,
				      phase);
				return kCIErangeErr;
			}
			mPhase[channel] = phase;
			continue;
		}
		int lane = -1;
		for (int l = 0; l < kLanes && lane < 0; ++l) {
			std::snprintf(key, sizeof key, "Delay%d", l);
			if (StrIstr(line, key))
				lane = l;
		}
		// Blank lines, remarks and unknown keys are passed over without a message.
		if (lane < 0)
			continue;
		const int delay = GetFinalInt(line);
		if (delay < kNoValue) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%s' is %d delay", line, delay);
			return kCIErangeErr;
		}
		if (channel < 0 || channel >= kChannels) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%s' bad ch %d", line, channel);
			return kCIErangeErr;
		}
		if (delay < 0 || delay > kDelayLimit) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%s' bad celay %d", line, delay);
			return kCIErangeErr;
		}
		mDelay[channel][lane] = delay;
	}
	if (mDebug)
		for (int c = 0; c < kChannels; ++c) {
			char text[128];
			// The longest text these formats can make from 32-bit values is 83 characters, so the
			// position stays inside the 128 bytes and the size left never wraps.
			int at = std::snprintf(text, sizeof text, " (%d phase) (", int(mPhase[c]));
			for (int l = 0; l < kLanes; ++l)
				at += std::snprintf(text + at, sizeof text - size_t(at), " %d",
				                    int(mDelay[c][l]));
			std::snprintf(text + at, sizeof text - size_t(at), ")");
			const size_t length = std::strlen(text);
			Report("cZTVFGOrvCL::AfterCONinit: chan %d %.*s%s", c, shown(length), text,
			       more(length));
		}
	return kCIEnoErr;
}

// Writes the read values to the three channels of this frame grabber: 0 to 2 for the first, 3 to 5
// for the second. Each channel is selected, its PLL reset, its phase stepped and its lane delays
// loaded; alignment is started only after all three are done.
tCIRC cZTVFGOrvCL::Calibrate()
{
	const int first = mStatic.fgNumber == 0 ? 0 : 3;
	for (int channel = first; channel < first + 3; ++channel) {
		if (tCIRC rc = FieldPoke(kFpllChan, tCIU32(channel)); rc != kCIEnoErr)
			return rc;
		// Phase steps are relative, so the reset gives them a known starting point and drops what
		// an earlier calibration added.
		if (tCIRC rc = FieldPoke(kFpllReset, 1); rc != kCIEnoErr)
			return rc;
		int32_t phase = mPhase[channel];
		// A channel the file gives no phase is left as the reset leaves it.
		if (phase == kUnset) {
			Warn("cZTVFGOrvCL::AfterCONinit(WARN:): chan %d has no phase; skipped",
			     channel);
			phase = 0;
		}
		// This passes over the whole channel, lane delays included: delays from the file are
		// written only for a channel whose phase is not zero.
		if (phase == 0)
			continue;
		// The sign picks the direction and the size the number of single steps: -12 is direction 0
		// and twelve steps.
		const tCIU32 direction = phase > 0 ? 1 : 0;
		const int steps = phase > 0 ? phase : -phase;
		for (int step = 0; step < steps; ++step) {
			if (tCIRC rc = FieldPoke(kFpllChan, tCIU32(channel)); rc != kCIEnoErr)
				return rc;
			if (tCIRC rc = FieldPoke(kFphaseDir, direction); rc != kCIEnoErr)
				return rc;
			if (tCIRC rc = FieldPoke(kFadjustPhase, 1); rc != kCIEnoErr)
				return rc;
			// Starting as busy makes the loop poll at least once. The next step must wait until
			// the PLL reports this one finished; a flag still set after the last poll fails the
			// bring-up.
			tCIU32 busy = 1;
			for (int poll = 0; poll < kBusyPolls && busy; ++poll) {
				DoDelay(1000);
				if (tCIRC rc = FieldPeek(kFpllBusy, &busy); rc != kCIEnoErr)
					return rc;
			}
			if (busy) {
				Error("cZTVFGOrvCL::AfterCONinit(ERR:): %d of %d on %d; PLL busy",
				      step, steps, channel);
				return kCIEfailureErr;
			}
		}
		for (int lane = 0; lane < kLanes; ++lane) {
			// A lane the file leaves out gets a delay of 0.
			const int32_t delay =
			    mDelay[channel][lane] == kUnset ? 0 : mDelay[channel][lane];
			// The order matters: channel, lane and setting have to be in place before the last
			// write triggers the load.
			const tCIU32 writes[][2] = {{kFiobufChan, tCIU32(channel)},
			                            {kFiobufLane, tCIU32(lane)},
			                            {kFiobufSetting, tCIU32(delay)},
			                            {kFiobufWrite, 1}};
			for (const auto &w : writes)
				if (tCIRC rc = FieldPoke(w[0], w[1]); rc != kCIEnoErr)
					return rc;
		}
		// The flag is awaited once per channel, after the writes for its last lane, not between
		// lanes.
		tCIU32 busy = 1;
		for (int poll = 0; poll < kBusyPolls && busy; ++poll) {
			DoDelay(1000);
			if (tCIRC rc = FieldPeek(kFiobufBusy, &busy); rc != kCIEnoErr)
				return rc;
		}
		if (busy) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): %d on %d; delay %d busy", kLanes,
			      channel,
			      mDelay[channel][kLanes - 1] == kUnset
			          ? 0
			          : int(mDelay[channel][kLanes - 1]));
			return kCIEfailureErr;
		}
	}
	// Leaves 20 ms between the last delay load and the start of alignment.
	DoDelay(20000);
	// Alignment is enabled on all three channels, including those passed over above for having no
	// phase.
	for (int channel = first; channel < first + 3; ++channel) {
		const tCIU32 writes[][2] = {
		    {kFpllChan, tCIU32(channel)}, {kFalignEnable, 1}, {kFalignLock, 1}};
		for (const auto &w : writes)
			if (tCIRC rc = FieldPoke(w[0], w[1]); rc != kCIEnoErr)
				return rc;
	}
	return kCIEnoErr;
}

// Opens the serial port once, sends the numbered commands in order and closes it. After CLinit has
// succeeded each way out must have called CLterm, either here or in SendFile. A wrong or missing
// reply is no failure, but a missing item or a failed write is.
tCIRC cZTVFGOrvCL::SerialCommands(tCItypedData *camera)
{
	tCIU32 count = 0;
	if (!wordItem(camera, "CL2_ser_cmd_count", count)) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): no '%s'", "CL2_ser_cmd_count");
		return kCIEfailureErr;
	}
	// Leaving here means that a camera file without commands needs no protocol or baud item, and
	// the port is never opened.
	if (count == 0)
		return kCIEnoErr;
	Report("cZTVFGOrvCL::AfterCONinit: %d serial cmds", int(count));
	tCIU32 protocol = 0;
	if (!wordItem(camera, "CL2_proto", protocol)) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): no '%s'", "CL2_proto");
		return kCIEfailureErr;
	}
	if (protocol != 1 && protocol != 2) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): %d proto not supported", int(protocol));
		return kCIEnotSupported;
	}
	tCIU32 code = 0;
	if (!wordItem(camera, "CL2_baud", code)) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): no '%s'", "CL2_baud");
		return kCIEfailureErr;
	}
	// A code that is not one of the eight one-hot values opens nothing.
	tCIU32 multiple = 0;
	for (unsigned c = 0; c < 8; ++c)
		if (code == (1u << c))
			multiple = kMultiples[c];
	if (tCIRC rc = CLinit(8, 0, 1, multiple); rc != kCIEnoErr)
		return rc;

	// The keys carry a four-digit number from zero, so the first pair is CL2_ser_snd_0000 and
	// CL2_ser_rcv_0000. Both items must exist even when no reply is expected; an empty reply text
	// then skips the wait.
	for (tCIU32 k = 0; k < count; ++k) {
		char sendKey[32], replyKey[32];
		std::snprintf(sendKey, sizeof sendKey, "CL2_ser_snd_%04u", unsigned(k));
		std::snprintf(replyKey, sizeof replyKey, "CL2_ser_rcv_%04u", unsigned(k));
		const char *send = textItem(camera, sendKey);
		const char *reply = textItem(camera, replyKey);
		if (!send || !reply) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): no '%s'",
			      send ? replyKey : sendKey);
			CLterm();
			return kCIEfailureErr;
		}
		if (StrIbegin(send, kSendFile)) {
			// For a file command the reply item holds the file's path. No CLterm is needed on
			// failure, because SendFile has already closed the port when it returns an error.
			if (tCIRC rc = SendFile(send, reply, protocol); rc != kCIEnoErr)
				return rc;
			continue;
		}
		std::string text(send);
		// Protocol 2 ends a command with a carriage return, added only where it is absent; an
		// empty command stays empty.
		if (protocol == 2 && !text.empty() && text.back() != '\r') {
			// A text of 4094 characters still fits: with the return and a terminating zero it
			// comes to 4096.
			if (text.size() > kSerialText - 2) {
				Error("cZTVFGOrvCL::AfterCONinit(ERR:): no addCR w/%zu (%d)len",
				      text.size(), int(kSerialText - 1));
				CLterm();
				return kCIErangeErr;
			}
			text += '\r';
		}
		if (tCIRC rc =
		        CLwriteBytes(tCIU32(text.size()), reinterpret_cast<tCIU8 *>(text.data()));
		    rc != kCIEnoErr) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): failed to send '%s'", text.c_str());
			CLterm();
			return rc;
		}
		Report("cZTVFGOrvCL::AfterCONinit: sent '%s'", text.c_str());
		if (*reply) {
			tCIU32 waiting = 0;
			tCIRC rc = kCIEnoErr;
			const size_t want = std::strlen(reply);
			// The extra zero byte ends the received bytes as a string for the comparison and the
			// messages.
			std::vector<tCIU8> got(want + 1, 0);
			tCIU32 read = 0;
			bool arrived = false;
			for (int poll = 0; poll < kReplyPolls && !arrived; ++poll) {
				DoDelay(1000);
				if ((rc = CLgetBytesAvail(&waiting)) != kCIEnoErr) {
					Error("cZTVFGOrvCL::AfterCONinit(ERR:): gba failed");
					CLterm();
					return rc;
				}
				// Nothing is read until as many bytes as the expected reply are waiting, so a
				// reply that is arriving in parts is not taken half done.
				if (waiting < want)
					continue;
				arrived = true;
				if (CLreadBytes(tCIU32(want), &read, got.data()) != kCIEnoErr) {
					Error(
					    "cZTVFGOrvCL::AfterCONinit(ERR:): read '%s' failed (we "
					    "continue)",
					    reply);
					// A zero count makes the comparison below fail, so whatever the failed read
					// left in the buffer cannot pass as the reply.
					read = 0;
				}
			}
			// A reply that does not come in time is passed over without a message and the next
			// command follows.
			if (!arrived)
				continue;
			const char *text = reinterpret_cast<const char *>(got.data());
			if (read == want && StrIcmp(text, reply) == 0)
				Report("cZTVFGOrvCL::AfterCONinit: read '%.*s%s'", shown(want),
				       text, more(want));
			else
				Error("cZTVFGOrvCL::AfterCONinit(ERR:): read '%s' not '%.*s%s' (we "
				      "continue)",
				      text, shown(want), reply, more(want));
		}
	}
	CLterm();
	return kCIEnoErr;
}

// Sends the chosen lines of a command file over the port SerialCommands opened. A file that cannot
// be used returns kCIEnoErr with the port still open, so later commands go on; a failed write or
// read closes the port and returns the error.
tCIRC cZTVFGOrvCL::SendFile(const char *send, const char *path, tCIU32 protocol)
{
	// "_send_file_@start@stop": the start prefix is at least one character long.
	std::string start, stop;
	const char *at = send + std::strlen(kSendFile);
	if (*at == '@' && at[1]) {
		// The search starts past the first character of the start prefix, so that character may
		// itself be '@'. "_send_file_@BEGIN@END" gives BEGIN and END; with no second '@' the file
		// is sent from BEGIN to its end, and with none at all it is sent whole.
		const char *second = std::strchr(at + 2, '@');
		if (second) {
			start.assign(at + 1, second);
			stop = second + 1;
		} else {
			start = at + 1;
		}
	}
	// Both values are milliseconds: the pause follows each line sent, the settle time comes once
	// before the answer is read.
	const int32_t pause = mIntOpt[kZTioCXPioDelay];
	const int32_t settle = mIntOpt[kZTioCXPretry];
	const int32_t flags = mIntOpt[kZTioCustomUser];
	// -1 has all its bits set and would switch both traces on, so it is taken as no flags given.
	const bool traceLines = flags != -1 && (uint32_t(flags) & 0x80000000u);
	const bool traceSkips = flags != -1 && (uint32_t(flags) & 0x40000000u);
	Report("cZTVFGOrvCL::AfterCONinit(%s): '%s' and '%s' gives ('%s'/'%s') (%d/%d delay)",
	       kSendFile, send, path, start.c_str(), stop.c_str(), int(pause), int(settle));
	// A file that cannot be read whole, or has a line to send that the serial buffer cannot
	// hold, sends nothing; like a failed open it leaves the next command to follow.
	const size_t pathLength = std::strlen(path);
	std::string content;
	const tZTfileOutcome readResult = ZTreadBoundedFile(path, kZTtextFileBytes, content);
	if (readResult.unreadable()) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%s' failed open", path);
		return kCIEnoErr;
	}
	if (const std::string why = refusal(readResult); !why.empty()) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%.*s%s' %s", shown(pathLength), path,
		      more(pathLength), why.c_str());
		return kCIEnoErr;
	}
	// Only the lines that go out are held to the buffer: a comment or a skipped line may be
	// of any length.
	cCommandLines::tLine line;
	// A dry run over the same content finds an oversized line before anything has gone out, so the
	// camera never gets half a file. The line is measured as it stands in the file, line end
	// included, up to 4095 bytes; lines after the stop line are not reached.
	for (cCommandLines measured(content, protocol, start, stop); measured.next(line);)
		if (line.fate == tLineFate::kSend && line.raw.size() > kSerialText - 1) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): '%.*s%s' (ln %d) is over %u bytes",
			      shown(pathLength), path, more(pathLength), line.number, kSerialText - 1);
			return kCIEnoErr;
		}
	for (cCommandLines lines(content, protocol, start, stop); lines.next(line);) {
		const char *raw = line.raw.c_str(), *text = line.text.c_str();
		const int n = line.number;
		if (traceLines)
			Report("cZTVFGOrvCL::AfterCONinit(ln %d): %s", n, raw);
		if (line.fate == tLineFate::kBeforeStart) {
			if (traceSkips)
				Report("cZTVFGOrvCL::AfterCONinit(ln %d)IGNORE: %s", n, text);
			continue;
		}
		if (line.fate == tLineFate::kStart) {
			Report("cZTVFGOrvCL::AfterCONinit(ln %d): we see t1='%s' in (%s)", n,
			       start.c_str(), text);
			continue;
		}
		if (line.fate == tLineFate::kStop) {
			Report("cZTVFGOrvCL::AfterCONinit(ln %d): we see t2='%s' in (%s)", n,
			       stop.c_str(), text);
			break;
		}
		if (line.fate == tLineFate::kSkip) {
			if (traceSkips)
				Report("cZTVFGOrvCL::AfterCONinit(ln %d)IGNCR: %s", n, text);
			continue;
		}
		if (traceSkips)
			Report("cZTVFGOrvCL::AfterCONinit(ln %d): do send '%s'", n, text);
		if (tCIRC rc = CLwriteBytes(tCIU32(line.text.size()),
		                            reinterpret_cast<tCIU8 *>(line.text.data()));
		    rc != kCIEnoErr) {
			Error("cZTVFGOrvCL::AfterCONinit(ERR:): failed to send (%d) '%s'", n, text);
			CLterm();
			return rc;
		}
		Report("cZTVFGOrvCL::AfterCONinit(ln %d): sent '%s'", n, text);
		if (pause > 0)
			SleepMs(pause);
	}
	// Without a positive settle time the camera gets one second to answer.
	SleepMs(settle > 0 ? settle : 1000);
	std::vector<tCIU8> got(kSerialText, 0);
	tCIU32 read = 0;
	// At most 4095 bytes are asked for, so the last zero of the buffer always ends the text. The
	// answer is only reported, not compared with anything.
	if (tCIRC rc = CLreadBytes(kSerialText - 1, &read, got.data()); rc != kCIEnoErr) {
		Error("cZTVFGOrvCL::AfterCONinit(ERR:): readBytes failed (%s)", ErrStr(rc));
		CLterm();
		return rc;
	}
	Report("cZTVFGOrvCL::AfterCONinit: we read %d/'%.*s%s'", int(read), shown(read),
	       reinterpret_cast<const char *>(got.data()), more(read));
	// The port stays open for the next command; SerialCommands closes it after the last one.
	return kCIEnoErr;
}
