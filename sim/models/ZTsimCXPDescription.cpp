// Camera description files of the simulated CoaXPress cameras, and the built-in camera.
#include "sim/models/ZTsimCXP.h"

#include "base/ZTboundedFile.h"
#include "sim/ZTsimState.h"

#include <sstream>

namespace ZTsim::cxp
{

namespace
{

// The built-in camera's description: its features in the registers the camera keeps (Width,
// Height, AcquisitionMode, AcquisitionStart, AcquisitionStop and PixelFormat at the pointer
// targets, the rest in its vendor space).
const char kBuiltInXml[] =
    R"xml(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="ZTsimCXP" VendorName="Zentrel" StandardNameSpace="None"
  SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
  MajorVersion="1" MinorVersion="0" SubMinorVersion="0" ToolTip="Simulated CoaXPress camera">
  <Category Name="Root">
    <pFeature>ImageFormatControl</pFeature>
    <pFeature>AcquisitionControl</pFeature>
    <pFeature>DeviceControl</pFeature>
  </Category>
  <Category Name="ImageFormatControl">
    <pFeature>Width</pFeature>
    <pFeature>Height</pFeature>
    <pFeature>PixelFormat</pFeature>
    <pFeature>ReverseX</pFeature>
    <pFeature>LUTValues</pFeature>
  </Category>
  <Integer Name="Width">
    <ToolTip>Width of the image in pixels.</ToolTip>
    <pValue>WidthReg</pValue>
    <Min>16</Min>
    <pMax>WidthMax</pMax>
    <Inc>16</Inc>
  </Integer>
  <IntReg Name="WidthReg">
    <Address>0x15F00</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="WidthMax">
    <AccessMode>RO</AccessMode>
    <Value>4096</Value>
  </Integer>
  <Integer Name="Height">
    <pValue>HeightReg</pValue>
    <Min>1</Min>
    <Max>4096</Max>
  </Integer>
  <IntReg Name="HeightReg">
    <Address>0x15F04</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="PixelFormat">
    <EnumEntry Name="PixelFormat_Mono8"><Symbolic>Mono8</Symbolic><Value>0x0101</Value></EnumEntry>
    <EnumEntry Name="PixelFormat_Mono10"><Symbolic>Mono10</Symbolic><Value>0x0102</Value></EnumEntry>
    <EnumEntry Name="PixelFormat_Mono12"><Symbolic>Mono12</Symbolic><Value>0x0103</Value></EnumEntry>
    <EnumEntry Name="PixelFormat_Mono16"><Symbolic>Mono16</Symbolic><Value>0x0105</Value></EnumEntry>
    <pValue>PixelFormatReg</pValue>
  </Enumeration>
  <IntReg Name="PixelFormatReg">
    <Address>0x15F14</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Boolean Name="ReverseX">
    <pValue>ReverseXReg</pValue>
  </Boolean>
  <MaskedIntReg Name="ReverseXReg">
    <Address>0x15E04</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><LSB>31</LSB><MSB>31</MSB><Endianess>BigEndian</Endianess>
  </MaskedIntReg>
  <Register Name="LUTValues">
    <Address>0x15E10</Address><Length>16</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
  </Register>
  <Category Name="AcquisitionControl">
    <pFeature>AcquisitionMode</pFeature>
    <pFeature>AcquisitionStart</pFeature>
    <pFeature>AcquisitionStop</pFeature>
    <pFeature>ExposureTime</pFeature>
  </Category>
  <Enumeration Name="AcquisitionMode">
    <EnumEntry Name="AcquisitionMode_Continuous"><Symbolic>Continuous</Symbolic><Value>0</Value></EnumEntry>
    <EnumEntry Name="AcquisitionMode_SingleFrame"><Symbolic>SingleFrame</Symbolic><Value>1</Value></EnumEntry>
    <pValue>AcquisitionModeReg</pValue>
  </Enumeration>
  <IntReg Name="AcquisitionModeReg">
    <Address>0x15F08</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStart">
    <pValue>AcquisitionStartReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStartReg">
    <Address>0x15F0C</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStop">
    <pValue>AcquisitionStopReg</pValue>
    <CommandValue>0x5</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStopReg">
    <Address>0x15F10</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Float Name="ExposureTime">
    <pValue>ExposureTimeReg</pValue>
    <Min>10</Min>
    <Max>1000000</Max>
  </Float>
  <FloatReg Name="ExposureTimeReg">
    <Address>0x15E00</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Endianess>BigEndian</Endianess>
  </FloatReg>
  <Category Name="DeviceControl">
    <pFeature>DeviceVendorName</pFeature>
    <pFeature>DeviceUserID</pFeature>
  </Category>
  <StringReg Name="DeviceVendorName">
    <Address>0x2000</Address><Length>32</Length><AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>
  <StringReg Name="DeviceUserID">
    <Address>0x20C0</Address><Length>16</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
  </StringReg>
  <Port Name="Device"/>
</RegisterDescription>
)xml";

// "1.2.3" as major << 16 | minor << 8 | subminor.
bool dotted(const std::string &text, uint32_t &out)
{
	// Shifts each part in from the right: "1.2.3" goes through 0x1 and 0x102 to 0x10203. "1.2" has
	// too few parts and is refused, as is "1.300.0", since 300 does not fit its byte.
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
	// Written only on success, so a bad value leaves the field as it was.
	out = v;
	return true;
}

// One text key of a description file: the field it fills and the most bytes it may have. A new
// text key needs just a row in kStrings, since applyKey walks the table.
struct tStringKey {
	const char *key;
	std::string tDescription::*field;
	size_t size;
};
// The limits count bytes without a terminator, so a vendor of exactly 32 characters is accepted.
// For vendor and userid they equal the Length of DeviceVendorName and DeviceUserID in the built-in
// XML.
const tStringKey kStrings[] = {
    {"vendor", &tDescription::vendor, 32},
    {"model", &tDescription::model, 32},
    {"manufacturer", &tDescription::manufacturer, 48},
    {"version", &tDescription::version, 32},
    {"id", &tDescription::id, 16},
    {"userid", &tDescription::userId, 16},
};

// One 32-bit number key with its field and its range; both bounds are allowed values.
struct tNumberKey {
	const char *key;
	uint32_t tDescription::*field;
	uint32_t low, high;
};
// connections starts at 1 because attachCamera accepts only connection numbers below it. speed
// stops at 0xFFFF because the link configuration word keeps the speed code in its lower half, with
// the connection count above it.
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

// A description and the device description it names, read by name as every file is.
bool readFile(const std::string &path, uint64_t bound, std::string &out, std::string &why)
{
	// The outcome object converts to true on success and otherwise carries the reason. `why`
	// already names the file, so callers need not add the path for this error.
	const tZTfileOutcome read = ZTreadBoundedFile(path.c_str(), bound, out);
	if (!read)
		why = "cannot read " + path + " (" + read.reason() + ")";
	return bool(read);
}

// Applies one key=value pair. Text keys come first, then xml, xmlname and the dotted versions;
// whatever is left must be a number. A failure returns false with `why` filled in, mostly through
// a comma expression that sets the text and yields false.
bool applyKey(tDescription &d, const std::string &key, const std::string &value,
              const std::string &folder, std::string &why)
{
	for (const tStringKey &s : kStrings)
		if (key == s.key) {
			// Too long a value is refused, not cut, so a description never loads with a shortened
			// name.
			if (value.size() > s.size)
				return why = key + " longer than " + std::to_string(s.size), false;
			d.*s.field = value;
			return true;
		}
	if (key == "xml") {
		// A relative path starts from the description's own folder, not the working directory:
		// with folder "cams/", xml=a.xml reads cams/a.xml. An empty value stays empty, so it does
		// not turn into the folder itself.
		std::string path = value.empty() || value[0] == '/' ? value : folder + value, text;
		if (!readFile(path, kXmlMax, text, why))
			return false;
		// A read can succeed and still give no text; a camera without a device description is
		// refused here.
		if (text.empty())
			return why =
			           "xml file empty or above " + std::to_string(kXmlMax) + " bytes",
			       false;
		d.xml.assign(text.begin(), text.end());
		// An explicit xmlname wins whichever of the two keys comes first: given before, it is not
		// empty here; given after, it overwrites this default. For a path without a slash, rfind
		// gives npos, and npos + 1 is 0, which takes the whole path.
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
	// Both keys share one parser; the right side of || runs only when it fails, to set the message
	// and return false.
	if (key == "xmlversion" || key == "schema")
		return dotted(value, key == "schema" ? d.xmlSchema : d.xmlVersion) ||
		       (why = "expected major.minor.subminor for " + key, false);
	// Parsed as 64 bits so that a value above 32 bits is noticed instead of wrapping. As this
	// comes before the key is looked up, an unknown key with a text value is reported as a bad
	// number, and one with a numeric value as unknown.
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
	// The position in kPointed is the index into d.pointed, so "height" fills pointed[1].
	// Reordering the names would move values to other pointer registers.
	for (uint32_t i = 0; i < 8; i++)
		if (key == kPointed[i]) {
			d.pointed[i] = uint32_t(v);
			return true;
		}
	if (key == "latency") {
		// The file gives microseconds: latency=250 becomes 250000 ns. The product is formed in 64
		// bits, where even the largest 32-bit value times 1000 fits.
		d.latencyNs = v * 1000u;
		return true;
	}
	return why = "unknown key " + key, false;
}

// Applies the file line by line, straight into d, and stops at the first error. Pairs before the
// error have then already changed d, so a caller must not use it after a failure.
bool parse(const std::string &text, const std::string &folder, tDescription &d, std::string &error)
{
	std::stringstream in(text);
	std::string line;
	// Counts from 1 and includes lines that hold no pairs, so the number in the message matches a
	// text editor's.
	for (unsigned lineNo = 1; std::getline(in, line); lineNo++) {
		std::vector<std::string> tok;
		std::string why;
		if (!splitLine(line, tok))
			why = "unbalanced quote";
		// `why` doubles as the stop flag: an unbalanced quote keeps the line's tokens from being
		// applied at all, and a failing pair ends the loop. That is why applyKey's return value is
		// not looked at.
		for (size_t i = 0; why.empty() && i < tok.size(); i++) {
			// Splits at the first '=', so a value may contain more of them: model=a=b gives the
			// key "model" and the value "a=b".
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
	// Starts from the defaults, so keys a file leaves out do not keep values of an earlier
	// description.
	out = tDescription{};
	if (!path) {
		out.vendor = "Zentrel";
		out.model = "ZTsim CXP camera";
		out.version = "1.0";
		out.id = "ZTSIM0001";
		out.xmlName = "ZTsimCXP.xml";
		// The -1 leaves out the string literal's terminating zero, which is not part of the XML.
		out.xml.assign(kBuiltInXml, kBuiltInXml + sizeof kBuiltInXml - 1);
		return true;
	}
	std::string text, p = path;
	if (!readFile(p, kZTtextFileBytes, text, error))
		return false;
	// Keeps the trailing slash, so names can be appended directly: "cams/a.txt" gives "cams/", and
	// "a.txt" gives an empty folder.
	std::string folder = p.find('/') == std::string::npos ? "" : p.substr(0, p.rfind('/') + 1);
	if (!parse(text, folder, out, error)) {
		error = p + ": " + error;
		return false;
	}
	return true;
}

} // namespace ZTsim::cxp
