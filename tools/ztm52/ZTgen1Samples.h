// The first-generation sample files: camera files of the three families, board configuration
// files naming them, and the firmware files they and a board without a switch setting ask for.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/ZTfirmwareWriter.h"
#include "tools/ztm52/ZTm52Writer.h"

namespace ZTgen1Samples
{

// Field bits of the camera files' register values.
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kHawStart = 1u << 30, kVawStart = 1u << 31; // CON4
constexpr uint32_t kLoadOne = 1u << 6;                         // VCNT_LD, HCNT_LD = 1

struct tCamera {
	const char *file;
	const char *make;
	const char *model;
	uint32_t width, height, bits, format, pixelsPerClock;
	bool bothWindowStarts;
};

inline tZTm52File cameraFile(const tCamera &c)
{
	tZTm52File f;
	f.make = c.make;
	f.model = c.model;
	f.mode = "free run";
	f.owner = "Zentrel";
	f.revision = 1;
	f.aqTimeout = 1000;
	f.format = c.format;
	f.flashMux = "Base";
	f.pixBitDepth = c.bits;
	f.xSize = c.width;
	f.ySize = c.height;
	f.con[1] = {0x000001C0u, c.bothWindowStarts ? kLoadOne : 0}; // VCNT_LD
	f.con[2] = {0x000001C0u, c.bothWindowStarts ? kLoadOne : 0}; // HCNT_LD
	f.con[4] = {0xC0000000u, c.bothWindowStarts ? kHawStart | kVawStart : 0};
	// ACPL, FORMAT and PIX_DEPTH in CON10; ALPF in CON18.
	f.con[10] = {0x7C3FFFFFu, (c.width / c.pixelsPerClock) | c.format << 17 | c.bits << 26};
	f.con[18] = {0x0001FFFFu, c.height};
	// A start pulse at the first position of both tables.
	f.ctab = {{0, 0x0101}, {1, 0x0000}};
	f.comments = std::string(c.model) + ", " + std::to_string(c.width) + " x " +
	             std::to_string(c.height) + ", " + std::to_string(c.bits) + " bits";
	return f;
}

inline const std::vector<tCamera> &cameras()
{
	static const std::vector<tCamera> list = {
	    {"PilarArea640x480x8.m52", "Zentrel", "Pilar area 640 x 480", 640, 480, 8, 0, 1, false},
	    {"PilarDIF1024x768x10.pdif", "Zentrel", "PilarDIF area 1024 x 768", 1024, 768, 10, 0, 1,
	     false},
	    {"Tessel1280x1024x12.m52", "Zentrel", "Tessel area 1280 x 1024", 1280, 1024, 12, 1, 2,
	     true},
	};
	return list;
}

// Board configuration files {name, text}, named <stem>.<switch>.<frame grabber>: every board
// at switch 0, and each first-generation board of the default set at its own switch (Pilar 0,
// PilarDIF 1, Tessel 2 with its two frame grabbers).
inline std::vector<std::pair<std::string, std::string>> configFiles()
{
	auto text = [](const char *camera) {
		return "# Board configuration\nCameraFile " + std::string(camera) +
		       "\nDriverDebug 0\nFrameBuffers 4\n";
	};
	return {
	    {"cfgPilar.0.0", text("PilarArea640x480x8.m52")},
	    {"cfgPilarDIF.0.0", text("PilarDIF1024x768x10.pdif")},
	    {"cfgPilarDIF.1.0", text("PilarDIF1024x768x10.pdif")},
	    {"cfgTessel.0.0", text("Tessel1280x1024x12.m52")},
	    {"cfgTessel.0.1", text("Tessel1280x1024x12.m52")},
	    {"cfgTessel.2.0", text("Tessel1280x1024x12.m52")},
	    {"cfgTessel.2.1", text("Tessel1280x1024x12.m52")},
	};
}

// Firmware files {name, text}: the default firmware of a Pilar board without a switch setting
// and the firmware the sample camera files ask for.
inline std::vector<std::pair<std::string, std::string>> firmwareFiles()
{
	auto text = [](const char *product, const char *selector, uint8_t seed) {
		tFirmwareText fw;
		fw.header = {";FileFormat: 1", std::string(";Product: ") + product,
		             std::string(";Selector: ") + selector};
		fw.bytes.clear();
		for (unsigned i = 0; i < 64; ++i)
			fw.bytes.push_back(uint8_t(seed + i * 7));
		return fw.Build();
	};
	return {
	    {"PlrMux.fsh", text("Pilar", "Mux", 1)},
	    {"PlrBase.fsh", text("Pilar", "Base", 2)},
	    {"PlrDifBase.fsh", text("PilarDIF", "Base", 3)},
	    {"Tsl2DBase.fsh", text("Tessel", "Base", 4)},
	};
}

} // namespace ZTgen1Samples
