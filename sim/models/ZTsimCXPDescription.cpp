// Camera description files of the simulated CoaXPress cameras, and the built-in camera.
#include "sim/models/ZTsimCXP.h"

#include "sim/ZTsimState.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace ZTsim::cxp
{

namespace
{

const char kBuiltInXml[] =
    R"xml(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="ZTsimCXP" VendorName="Zentrel" StandardNameSpace="None"
  SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
  MajorVersion="1" MinorVersion="0" SubMinorVersion="0" ToolTip="Simulated CoaXPress camera">
  <Category Name="Root"><pFeature>Width</pFeature><pFeature>Height</pFeature></Category>
  <Integer Name="Width"><pValue>WidthReg</pValue></Integer>
  <IntReg Name="WidthReg"><Address>0x15F00</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Integer Name="Height"><pValue>HeightReg</pValue></Integer>
  <IntReg Name="HeightReg"><Address>0x15F04</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
  <Port Name="Device"/>
</RegisterDescription>
)xml";

// "1.2.3" as major << 16 | minor << 8 | subminor.
bool dotted(const std::string &text, uint32_t &out)
{
	std::stringstream in(text);
	std::string part;
	uint32_t v = 0;
	int parts = 0;
	while (std::getline(in, part, '.')) {
		uint64_t n = 0;
		if (++parts > 3 || !parseNumber(part, n) || n > 0xFF)
			return false;
		v = v << 8 | uint32_t(n);
	}
	if (parts != 3)
		return false;
	out = v;
	return true;
}

struct tStringKey {
	const char *key;
	std::string tDescription::*field;
	size_t size;
};
const tStringKey kStrings[] = {
    {"vendor", &tDescription::vendor, 32},
    {"model", &tDescription::model, 32},
    {"manufacturer", &tDescription::manufacturer, 48},
    {"version", &tDescription::version, 32},
    {"id", &tDescription::id, 16},
    {"userid", &tDescription::userId, 16},
};

struct tNumberKey {
	const char *key;
	uint32_t tDescription::*field;
	uint32_t low, high;
};
const tNumberKey kNumbers[] = {
    {"revision", &tDescription::revision, 0, 0xFFFFFFFFu},
    {"versions", &tDescription::versionsSupported, 0, 0xFFFFFFFFu},
    {"versionused", &tDescription::versionUsed, 0, 0xFFFFFFFFu},
    {"connections", &tDescription::connections, 1, kLinks},
    {"speed", &tDescription::speedCode, 0, 0xFFFF},
    {"packetsize", &tDescription::controlPacketSize, 0, 0xFFFFFFFFu},
    {"streamsize", &tDescription::streamPacketSize, 0, 0xFFFFFFFFu},
    {"capability", &tDescription::capability, 0, 0xFFFFFFFFu},
    {"feature", &tDescription::featureControl, 0, 0xFFFFFFFFu},
};

// Values at the pointer targets, in the order of the pointer registers.
const char *const kPointed[8] = {"width",   "height",      "acqmode",     "acqstart",
                                 "acqstop", "pixelformat", "tapgeometry", "image1stream"};

bool readFile(const std::string &path, std::string &out)
{
	std::ifstream f(path, std::ios::binary);
	if (!f)
		return false;
	out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	return !f.bad();
}

bool applyKey(tDescription &d, const std::string &key, const std::string &value,
              const std::string &folder, std::string &why)
{
	for (const tStringKey &s : kStrings)
		if (key == s.key) {
			if (value.size() > s.size)
				return why = key + " longer than " + std::to_string(s.size), false;
			d.*s.field = value;
			return true;
		}
	if (key == "xml") {
		std::string path = value.empty() || value[0] == '/' ? value : folder + value, text;
		if (!readFile(path, text))
			return why = "cannot read " + path, false;
		if (text.empty() || text.size() > kXmlMax)
			return why =
			           "xml file empty or above " + std::to_string(kXmlMax) + " bytes",
			       false;
		d.xml.assign(text.begin(), text.end());
		if (d.xmlName.empty())
			d.xmlName = path.substr(path.rfind('/') + 1);
		return true;
	}
	if (key == "xmlname") {
		if (value.empty() || value.size() > 128 || value.find(';') != std::string::npos)
			return why = "bad xmlname", false;
		d.xmlName = value;
		return true;
	}
	if (key == "xmlversion" || key == "schema")
		return dotted(value, key == "schema" ? d.xmlSchema : d.xmlVersion) ||
		       (why = "expected major.minor.subminor for " + key, false);
	uint64_t v = 0;
	if (!parseNumber(value, v) || v > 0xFFFFFFFFu)
		return why = "bad number for " + key, false;
	for (const tNumberKey &n : kNumbers)
		if (key == n.key) {
			if (v < n.low || v > n.high)
				return why = key + " out of range", false;
			d.*n.field = uint32_t(v);
			return true;
		}
	for (uint32_t i = 0; i < 8; i++)
		if (key == kPointed[i]) {
			d.pointed[i] = uint32_t(v);
			return true;
		}
	if (key == "latency") {
		d.latencyNs = v * 1000u;
		return true;
	}
	return why = "unknown key " + key, false;
}

bool parse(const std::string &text, const std::string &folder, tDescription &d, std::string &error)
{
	std::stringstream in(text);
	std::string line;
	for (unsigned lineNo = 1; std::getline(in, line); lineNo++) {
		std::vector<std::string> tok;
		std::string why;
		if (!splitLine(line, tok))
			why = "unbalanced quote";
		for (size_t i = 0; why.empty() && i < tok.size(); i++) {
			size_t eq = tok[i].find('=');
			if (eq == std::string::npos)
				why = "expected key=value, got " + tok[i];
			else
				applyKey(d, tok[i].substr(0, eq), tok[i].substr(eq + 1), folder,
				         why);
		}
		if (!why.empty()) {
			error = "line " + std::to_string(lineNo) + ": " + why;
			return false;
		}
	}
	return true;
}

} // namespace

bool readDescription(const char *path, tDescription &out, std::string &error)
{
	out = tDescription{};
	if (!path) {
		out.vendor = "Zentrel";
		out.model = "ZTsim CXP camera";
		out.version = "1.0";
		out.id = "ZTSIM0001";
		out.xmlName = "ZTsimCXP.xml";
		out.xml.assign(kBuiltInXml, kBuiltInXml + sizeof kBuiltInXml - 1);
		return true;
	}
	std::string text, p = path;
	if (!readFile(p, text)) {
		error = "cannot read " + p;
		return false;
	}
	std::string folder = p.find('/') == std::string::npos ? "" : p.substr(0, p.rfind('/') + 1);
	if (!parse(text, folder, out, error)) {
		error = p + ": " + error;
		return false;
	}
	return true;
}

} // namespace ZTsim::cxp
