// Board-set files: the text format that describes the simulated nodes, and the built-in set.
//
// One line per node, '#' starts a comment:
//   video<n> zentrel key=value ...   a zentrel frame grabber
//   video<n> foreign driver=<name>   a node of another V4L2 driver
//   video<n> absent                  a gap (nodes not listed are gaps too)
//   defaults key=value ...           values for the lines that follow
// Keys of a frame grabber (numbers decimal or 0x hex; values with blanks in double quotes):
//   board     physical board; nodes with the same number form one board
//   type      board-type code (1 to 18)        pci       PCI device id
//   config    board configuration bits         fgbits    frame-grabber bits
//   fg        frame-grabber number on the board (0 the master)
//   master    1 for the board's master         numa      NUMA node
//   name      frame-grabber name               bus       bus name
//   registers register count (at most 8192)    unit      mapping unit in bytes
//   version   driver interface version         switch    switch setting
//   fwswitch  switch setting reported once firmware is written (unset: unchanged)
//   setup     setup level after reset          fps       camera frame rate
//   holes     register holes, e.g. 100-199,300
#include "sim/ZTsimState.h"

#include "base/ZTboundedFile.h"
#include "sim/ZTsimRegisterModel.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace ZTsim
{

namespace
{

const char kDefaultSet[] =
    R"set(# Built-in board set: one board of every family, a foreign node and a gap.
defaults registers=2048 unit=4096 version=0x90921C84 setup=5 fps=100 numa=0 camera=1
video0 zentrel board=0 switch=0 type=1 pci=0x4000 config=0x1000 fgbits=0x0 fg=0 master=1 bus="0000:01:00.0" name="PLR-PCE-CLB"
video1 zentrel board=1 switch=1 type=2 pci=0x4001 config=0x1000 fgbits=0x1000 fg=0 master=1 bus="0000:02:00.0" name="PLR-PCE-DIF (master)"
video2 zentrel board=2 switch=2 type=3 pci=0x3000 config=0x2000 fgbits=0x0 fg=0 master=1 bus="0000:03:00.0" name="TSL-PCE-CL2-D (master, cam0, CL1)"
video3 zentrel board=2 switch=2 type=3 pci=0x3000 config=0x2000 fgbits=0x110 fg=1 master=0 bus="0000:03:00.0" name="TSL-PCE-CL2-D (slave, cam1, CL2)"
video4 foreign driver=uvcvideo
video5 absent
video6 zentrel board=3 switch=3 type=5 pci=0x7002 config=0x0 fgbits=0x0 fg=0 master=1 numa=1 bus="0000:81:00.0" name="HLS-PC2-CXP2, VFG0 (master)"
video7 zentrel board=3 switch=3 type=5 pci=0x7002 config=0x0 fgbits=0x0 fg=1 master=0 numa=1 bus="0000:81:00.0" name="HLS-PC2-CXP2, VFG1 (slave)"
video8 zentrel board=4 switch=4 type=7 pci=0x802E config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:04:00.0" name="ORV-PC2-2xE, VFG0 (master)"
video9 zentrel board=4 switch=4 type=7 pci=0x802E config=0x0 fgbits=0x0 fg=1 master=0 bus="0000:04:00.0" name="ORV-PC2-2xE, VFG1 (slave)"
video10 zentrel board=5 switch=5 type=11 pci=0xA001 config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:05:00.0" name="ULO-PC2-CXP1, VFG0 (master)"
video11 zentrel board=6 switch=6 type=12 pci=0xB01E config=0x0 fgbits=0x0 fg=0 master=1 bus="0000:06:00.0" name="RWN-PC3-CXP1-E, VFG0 (master)"
)set";

// Splits a line into blank-separated tokens; double quotes keep blanks inside a value.
bool tokenize(const std::string &line, std::vector<std::string> &out)
{
	std::string cur;
	bool quoted = false, any = false;
	for (char ch : line) {
		if (quoted) {
			if (ch == '"')
				quoted = false;
			else
				cur += ch;
		} else if (ch == '"') {
			quoted = true;
			any = true;
		} else if (ch == '#') {
			break;
		} else if (std::isspace(static_cast<unsigned char>(ch))) {
			if (any || !cur.empty())
				out.push_back(cur);
			cur.clear();
			any = false;
		} else {
			cur += ch;
		}
	}
	if (quoted)
		return false;
	if (any || !cur.empty())
		out.push_back(cur);
	return true;
}

bool number(const std::string &text, uint64_t &value)
{
	if (text.empty())
		return false;
	errno = 0;
	char *end = nullptr;
	unsigned long long v = std::strtoull(text.c_str(), &end, 0);
	if (errno != 0 || *end != '\0' || text[0] == '-')
		return false;
	value = v;
	return true;
}

bool setName(char *field, size_t size, const std::string &text)
{
	if (text.size() >= size)
		return false;
	std::memset(field, 0, size);
	std::memcpy(field, text.data(), text.size());
	return true;
}

bool parseHoles(const std::string &text, tNodeConfig &cfg)
{
	cfg.holeCount = 0;
	std::stringstream in(text);
	std::string item;
	while (std::getline(in, item, ',')) {
		if (cfg.holeCount == kMaxHoles)
			return false;
		size_t dash = item.find('-');
		uint64_t a = 0, b = 0;
		if (!number(item.substr(0, dash), a))
			return false;
		b = a;
		if (dash != std::string::npos && !number(item.substr(dash + 1), b))
			return false;
		if (b < a || b >= kMaxRegisters)
			return false;
		cfg.holes[cfg.holeCount][0] = uint32_t(a);
		cfg.holes[cfg.holeCount][1] = uint32_t(b);
		cfg.holeCount++;
	}
	return true;
}

// Applies one key=value to a frame grabber's configuration.
bool applyKey(tNodeConfig &cfg, const std::string &key, const std::string &value, std::string &why)
{
	tZTstatusStatic &s = cfg.statics;
	if (key == "name")
		return setName(s.fgName, sizeof s.fgName, value) || (why = "name too long", false);
	if (key == "bus")
		return setName(s.busName, sizeof s.busName, value) ||
		       (why = "bus name too long", false);
	if (key == "driver")
		return setName(cfg.foreignDriver, sizeof cfg.foreignDriver, value) ||
		       (why = "driver name too long", false);
	if (key == "holes")
		return parseHoles(value, cfg) || (why = "bad holes", false);
	uint64_t v = 0;
	if (!number(value, v) || v > 0xFFFFFFFFu) {
		why = "bad number for " + key;
		return false;
	}
	uint32_t u = uint32_t(v);
	if (key == "board")
		cfg.board = u;
	else if (key == "type")
		s.boardType = u;
	else if (key == "pci")
		s.pciDeviceId = u;
	else if (key == "config")
		s.infoHi = u;
	else if (key == "fgbits")
		s.infoLo = u;
	else if (key == "fg")
		s.fgNumber = u;
	else if (key == "master")
		s.isMaster = u ? 1 : 0;
	else if (key == "numa")
		s.numaNode = u;
	else if (key == "registers") {
		if (u == 0 || u > kMaxRegisters) {
			why = "register count out of range";
			return false;
		}
		s.registerCount = u;
	} else if (key == "unit") {
		if (u < 64 || (u & (u - 1)) != 0) {
			why = "mapping unit must be a power of two of at least 64";
			return false;
		}
		s.mappingUnit = u;
	} else if (key == "version")
		cfg.version = u;
	else if (key == "switch")
		cfg.switchSetting = u;
	else if (key == "camera")
		cfg.camera = u ? 1 : 0;
	else if (key == "fwswitch") {
		cfg.hasFirmwareSwitch = 1;
		cfg.firmwareSwitch = u;
	}
	else if (key == "setup") {
		if (u > kSetupDMAConfigured) {
			why = "setup level above 6";
			return false;
		}
		cfg.setupLevel = u;
	} else if (key == "fps") {
		if (u == 0) {
			why = "fps must not be 0";
			return false;
		}
		cfg.framePeriodNs = 1000000000ull / u;
	} else {
		why = "unknown key " + key;
		return false;
	}
	return true;
}

bool parseText(const std::string &text, tNodeConfig *nodes, uint32_t &count, std::string &error)
{
	tNodeConfig defaults{};
	defaults.kind = kZentrel;
	defaults.version = kZTdriverIfaceVersion;
	defaults.setupLevel = kSetupInitialised;
	defaults.framePeriodNs = 10000000;
	defaults.statics.registerCount = 2048;
	defaults.statics.mappingUnit = 4096;
	for (uint32_t i = 0; i < kMaxNodes; i++)
		nodes[i] = tNodeConfig{};
	count = 0;
	std::stringstream in(text);
	std::string line;
	unsigned lineNo = 0;
	while (std::getline(in, line)) {
		lineNo++;
		std::vector<std::string> tok;
		auto fail = [&](const std::string &why) {
			error = "line " + std::to_string(lineNo) + ": " + why;
			return false;
		};
		if (!tokenize(line, tok))
			return fail("unbalanced quote");
		if (tok.empty())
			continue;
		size_t first = 1;
		tNodeConfig *target = &defaults;
		if (tok[0] != "defaults") {
			uint64_t n = 0;
			if (tok[0].rfind("video", 0) != 0 || !number(tok[0].substr(5), n))
				return fail("expected video<n> or defaults");
			if (n >= kMaxNodes)
				return fail("node number above " + std::to_string(kMaxNodes - 1));
			if (tok.size() < 2)
				return fail("missing node kind");
			target = &nodes[n];
			*target = defaults;
			target->statics.deviceIndex = uint32_t(n);
			if (tok[1] == "zentrel")
				target->kind = kZentrel;
			else if (tok[1] == "foreign") {
				target->kind = kForeign;
				setName(target->foreignDriver, sizeof target->foreignDriver,
				        "uvcvideo");
			} else if (tok[1] == "absent")
				target->kind = kAbsent;
			else
				return fail("unknown node kind " + tok[1]);
			first = 2;
			count = std::max(count, uint32_t(n + 1));
		}
		for (size_t i = first; i < tok.size(); i++) {
			size_t eq = tok[i].find('=');
			if (eq == std::string::npos)
				return fail("expected key=value, got " + tok[i]);
			std::string why;
			if (!applyKey(*target, tok[i].substr(0, eq), tok[i].substr(eq + 1), why))
				return fail(why);
		}
		if (target != &defaults)
			target->statics.deviceIndex = uint32_t(&*target - nodes);
	}
	if (count == 0) {
		error = "no nodes";
		return false;
	}
	return true;
}

// A board-set file is read only when it is a regular file of at most kMaxBoardSetBytes: a
// device (/dev/zero) or a FIFO would be read without end, or block the first open.
bool readSetFile(const std::string &path, std::string &text, std::string &error)
{
	const tZTfileOutcome read = ZTreadBoundedFile(path.c_str(), kMaxBoardSetBytes, text);
	if (read.unreadable())
		error = "cannot read (" + read.reason() + ")";
	else if (!read)
		error = read.reason();
	return bool(read);
}

} // namespace

bool splitLine(const std::string &line, std::vector<std::string> &out)
{
	return tokenize(line, out);
}

bool parseNumber(const std::string &text, uint64_t &value)
{
	return number(text, value);
}

const char *defaultBoardSetText()
{
	return kDefaultSet;
}

bool parseBoardSet(const std::string &spec, tNodeConfig *nodes, uint32_t &count, std::string &error)
{
	if (spec == "default" || spec == "1")
		return parseText(kDefaultSet, nodes, count, error);
	if (spec == "default-nocamera") {
		// The default set for what needs no camera, or attaches its own.
		if (!parseText(kDefaultSet, nodes, count, error))
			return false;
		for (uint32_t i = 0; i < count; i++)
			nodes[i].camera = 0;
		return true;
	}
	if (const char *preset = boardSetPreset(spec))
		return parseText(preset, nodes, count, error);
	std::string text;
	if (!readSetFile(spec, text, error)) {
		error = spec + ": " + error;
		return false;
	}
	if (!parseText(text, nodes, count, error)) {
		error = spec + ": " + error;
		return false;
	}
	return true;
}

} // namespace ZTsim
