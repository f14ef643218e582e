// The camera-level features of a camera file: standard, geometry, time-outs, link and power.
#include <cmath>
#include <cstring>

#include "board/gen2/ZTciLibDMAQ2.h"
#include "board/gen2/ZTciLibDMAQ2Parse.h"

namespace
{

constexpr char kFeatures[] = "zentrel_config/camera/features";
constexpr char kPowerLinks[] = "zentrel_config/camera/features/power_links";
constexpr char kPoCL[] = "zentrel_config/camera/features/pocl";
constexpr tCIU32 kCamTimeoutDefault = 1000;
constexpr tCIU32 kPoCLall = 15;

constexpr tZTnameCode kOnOff[] = {{"on", 1}, {"yes", 1}, {"off", 0}, {"no", 0}};
constexpr tZTnameCode kCXPversions[] = {{"1.0", 0x10000}, {"1.1", 0x10001}, {"2.0", 0x20000}};

// The link speed code of a speed in Gb/s (its whole part), or -1.
int speedCode(double speed)
{
	// The index is the whole part of the speed and -1 marks speeds without a code: 6.25 gives
	// index 6 and code 5, 12.5 gives code 7, and 4 is refused.
	constexpr int kCodes[] = {0, 1, 2, 3, -1, 4, 5, -1, -1, -1, 6, -1, 7};
	// Written as a negation so that a NaN is refused too; converting one to int would be
	// undefined.
	if (!(speed >= 0.0) || speed >= double(std::size(kCodes)))
		return -1;
	return kCodes[int(speed)];
}

} // namespace

// Reads the features in a fixed order and appends each as a numbered item to the list. cxp and cl
// count the votes for each standard, one from the text and one from the board, and later decide
// which link section is read. A failure stops the parse, with the items added so far left in the
// list.
tCIRC cZTVFGDMAQ2::DoParseZTMLcamFeats(const void *document, tCItypedData **list, tCIU32 *id,
                                       tCIU8 *cxp, tCIU8 *cl, const tCIU32 **autoValue)
{
	constexpr char kWho[] = "cZTVFGDMAQ2::DoParseZTMLcamFeats";
	ZTMLCam camera = static_cast<ZTMLCam>(document);
	ParsTrace("cZTVFGDMAQ2::DoParseZTMLcamFeats(PARS): entry");
	*cxp = *cl = 0;
	*autoValue = nullptr;

	// at stays on the branch being read, while work is handed to each read for the single element.
	tZTMLOwned<ZTMLProp> at, work;
	if (ZTMLCamPropInit(camera, at.Out()) != ZTMLErr_NoError || !ZTMLProp(at) || !work.Init()) {
		Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): cam feature init failure");
		return mLastStatus = kCIEfailureErr;
	}
	if (ZTMLPropDescendent(at, at, kFeatures) != ZTMLErr_NoError) {
		Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): cam has no '%s'", kFeatures);
		return mLastStatus = kCIEfailureErr;
	}

	auto add = [&](tCIU32 type, const char *name, const void *value) {
		// The running number belongs to the caller and goes on from the value passed in, so the
		// order of the add calls sets the numbering.
		return mLastStatus = AddTDP(list, type, (*id)++, name, value);
	};
	auto addU32 = [&](const char *name, tCIU32 value) { return add(kCItdpU32, name, &value); };
	// An element of a name from a table of names: kCIEbadFileFormat for another text.
	auto keyed = [&](const char *element, const auto &table, bool required) -> tCIRC {
		char text[kZTMLtextBytes];
		// A missing element fails only when it is required, but one that is present with an
		// unknown text fails either way.
		if (DoGetStr(at, work, element, text) != kCIEnoErr)
			return required ? mLastStatus = kCIEbadFileFormat : kCIEnoErr;
		tCIU32 code = 0;
		if (!ZTcodeOf(table, text, &code)) {
			Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): %s has unknown key '%s'",
			      element, text);
			return mLastStatus = kCIEbadFileFormat;
		}
		return addU32(element, code);
	};
	// Back from the document node to a branch element below the features.
	auto moveTo = [&](const char *path, bool *found) -> tCIRC {
		// The paths start at the document node, so at has to be reset before each descent. A
		// missing branch is told through found, not as an error. Elements directly under the
		// features must be read before this is called.
		if (ZTMLCamProp(camera, at) != ZTMLErr_NoError) {
			Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): get cam prop failed");
			return mLastStatus = kCIEfailureErr;
		}
		*found = ZTMLPropDescendent(at, at, path) == ZTMLErr_NoError;
		return kCIEnoErr;
	};

	char text[kZTMLtextBytes];
	tCIU32 value = 0;
	if (const int32_t delay = mIntOpt[kZTioCXPioDelay];
	    delay != 0 && addU32("cxpIOdelay", tCIU32(delay)))
		return mLastStatus;

	// The standard against the board; a device-less object takes it from the text alone.
	char standard[kZTMLtextBytes];
	bool noStandard = DoGetStr(at, work, "standard", standard) != kCIEnoErr;
	if (noStandard) {
		ParsTrace("cZTVFGDMAQ2::DoParseZTMLcamFeats(PARS): no '%s'", "standard");
	} else {
		if (add(kCItdpStrz, "standard", standard))
			return mLastStatus;
		// An empty text counts as no standard, just like a missing element.
		noStandard = standard[0] == '\0';
		if (StrIcmp(standard, "coaxpress") == 0)
			++*cxp;
		else if (StrIcmp(standard, "cameralink") == 0)
			++*cl;
	}
	const unsigned long kind = (unsigned long)(mHandle.kind);
	// Text and board must agree. On a CoaXPress board, "coaxpress" makes 2 votes and so does a
	// missing standard, while "cameralink" leaves one vote on each side and is refused. A Camera
	// Link board needs the text, as it adds only one vote itself.
	if (mIndex != -1) {
		if (kind >= 7 && kind <= 9)
			*cxp += noStandard ? 2 : 1;
		else if (kind == 10)
			++*cl;
		else {
			Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): %lu classIndex", kind);
			return mLastStatus = kCIEbadFileFormat;
		}
		ParsTrace("cZTVFGDMAQ2::DoParseZTMLcamFeats(PARS): '%s' is OK std", standard);
		if (!((*cxp >= 2 && *cl == 0) || (*cl >= 2 && *cxp == 0))) {
			Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): '%s' is bad std (%d %d %d) "
			      "for %lu",
			      noStandard ? "" : standard, noStandard ? 1 : 0, int(*cxp), int(*cl),
			      kind);
			return mLastStatus = kCIEbadFileFormat;
		}
		// Only a CoaXPress board passes this value to the reads of size, depth and link count;
		// otherwise those get a null pointer.
		if (*cxp)
			*autoValue = &kZTML_autoParamVal32;
	}

	// The common elements.
	for (const char *element : {"make", "model"})
		if (DoGetStr(at, work, element, text) != kCIEnoErr)
			return mLastStatus = kCIEbadFileFormat;
		else if (add(kCItdpStrz, element, text))
			return mLastStatus;
	for (const char *element : {"xsize", "ysize"})
		if (DoGetUInt(at, work, element, &value, *autoValue) != kCIEnoErr)
			return mLastStatus = kCIEbadFileFormat;
		else if (addU32(element, value))
			return mLastStatus;
	ParsTrace("%s(PARS): X/Y_SIZE OK", kWho);
	for (const char *element : {"xoffset", "yoffset"})
		if (DoGetUInt(at, work, element, &value, nullptr) == kCIEnoErr &&
		    addU32(element, value))
			return mLastStatus;
	if (DoGetUInt(at, work, "bitdepth", &value, *autoValue) != kCIEnoErr)
		return mLastStatus = kCIEbadFileFormat;
	if (addU32("bitdepth", value))
		return mLastStatus;
	// The attributes belong to the bitdepth element, which work still holds from the read above.
	// Another element read in between would make these two look in the wrong place.
	if (ZTAttrText(work, "bitdepth_option", text)) {
		if (!ZTcodeOf(kZTbitDepthOptions, text, &value)) {
			Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): unknown option '%s'", text);
			return mLastStatus = kCIEbadFileFormat;
		}
		if (addU32("bitdepth_option", value))
			return mLastStatus;
	}
	if (ZTAttrText(work, "packed", text)) {
		if (!ZTcodeOf(kZTyesNo, text, &value)) {
			Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): unknown packing value '%s'",
			      text);
			return mLastStatus = kCIEbadFileFormat;
		}
		if (addU32("packed", value))
			return mLastStatus;
	}
	if (DoGetStr(at, work, "acquisition_timeout", text) != kCIEnoErr)
		return mLastStatus = kCIEbadFileFormat;
	// The text is tried first because "infinite" is not a number; it is stored as the largest
	// 32-bit value.
	if (StrIcmp(text, "infinite") == 0)
		value = 0xFFFFFFFFu;
	else if (DoGetUInt(at, work, "acquisition_timeout", &value, nullptr) != kCIEnoErr)
		return mLastStatus = kCIEbadFileFormat;
	if (addU32("acquisition_timeout", value))
		return mLastStatus;
	for (const char *element : {"format", "scan_type"})
		if (DoGetStr(at, work, element, text) != kCIEnoErr)
			return mLastStatus = kCIEbadFileFormat;
		else if (add(kCItdpStrz, element, text))
			return mLastStatus;

	if (*cxp) {
		// CAMTIMEOUT is added in either case, with 1000 when the file gives no time-out, whereas
		// the cxp_timeout item appears only if the file has it.
		tCIU32 timeout = kCamTimeoutDefault;
		if (DoGetUInt(at, work, "cxp_timeout", &value, nullptr) == kCIEnoErr) {
			if (addU32("cxp_timeout", value))
				return mLastStatus;
			timeout = value;
		}
		if (addU32("CAMTIMEOUT", timeout))
			return mLastStatus;
		ParsTrace("%s(PARS): %s OK (%d)", kWho, "CAMTIMEOUT", int(timeout));
		if (DoGetStr(at, work, "cxp_discovery", text) == kCIEnoErr &&
		    add(kCItdpStrz, "cxp_discovery", text))
			return mLastStatus;
		// Unlike the keyed elements, an unknown version is passed over without an error. "1.1"
		// becomes 0x10001.
		if (DoGetStr(at, work, "max_cxp_version", text) == kCIEnoErr &&
		    ZTcodeOf(kCXPversions, text, &value) && addU32("max_cxp_version", value))
			return mLastStatus;
		for (const char *element : {"aq_off_when_closing", "requires_tlparamslocked"})
			if (keyed(element, kOnOff, false))
				return mLastStatus;
		if (DoGetUInt(at, work, "num_links", &value, *autoValue) != kCIEnoErr)
			return mLastStatus = kCIEbadFileFormat;
		// One value goes in under two names, and both items are needed by whoever looks up either.
		if (addU32("num_links", value) || addU32("NUMLINKS", value))
			return mLastStatus;

		double speed = 0.0;
		// "Default" is not parsed as a number; speed stays 0.0, which speedCode turns into code 0.
		if (DoGetStr(at, work, "link_speed", text) != kCIEnoErr ||
		    (StrIcmp(text, "Default") != 0 &&
		     DoGetDouble(at, work, "link_speed", &speed) != kCIEnoErr))
			return mLastStatus = kCIEbadFileFormat;
		const int code = speedCode(speed);
		if (code < 0) {
			Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): speed is %.3lf", speed);
			return mLastStatus = kCIEbadFileFormat;
		}
		if (add(kCItdpDouble, "link_speed", &speed) || addU32("LINKSPEED", tCIU32(code)))
			return mLastStatus;
		if (DoGetStr(at, work, "sync_mode", text) == kCIEnoErr &&
		    add(kCItdpStrz, "sync_mode", text))
			return mLastStatus;

		bool found = false;
		if (moveTo(kPowerLinks, &found))
			return mLastStatus;
		// The branch itself is required, though each element read from it below is optional.
		if (!found)
			return mLastStatus = kCIEbadFileFormat;
		// The second "cxp_discovery" is never found by name: the text item comes first.
		for (const char *element : {"stream_packet_data_size", "control_packet_data_size",
		                            "control_packet_response_timeout", "cxp_discovery"})
			if (DoGetUInt(at, work, element, &value, nullptr) == kCIEnoErr &&
			    addU32(element, value))
				return mLastStatus;
		// Sets the status afresh, so that a missing optional element does not count as a failure
		// of the parse.
		return mLastStatus = kCIEnoErr;
	}

	if (*cl) {
		if (DoGetUInt(at, work, "pocl_timeout", &value, nullptr) == kCIEnoErr &&
		    addU32("pocl_timeout", value))
			return mLastStatus;
		if (DoGetStr(at, work, "cl_ini_file", text) != kCIEnoErr)
			std::strcpy(text, "CLConfigDefault.ini");
		if (add(kCItdpStrz, "cl_ini_file", text))
			return mLastStatus;

		bool found = false;
		if (moveTo(kPoCL, &found))
			return mLastStatus;
		// Without the branch all four bits are set, whichever channel this is. With it, base gives
		// bit 0 and med_full bit 1, so both on "default" make 3, and 12 on the second channel.
		tCIU32 mask = kPoCLall;
		if (found) {
			mask = 0;
			for (const char *element : {"base", "med_full"}) {
				if (DoGetStr(at, work, element, text) != kCIEnoErr)
					return mLastStatus = kCIEbadFileFormat;
				if (add(kCItdpStrz, element, text))
					return mLastStatus;
				const tCIU32 bit = std::strcmp(element, "base") == 0 ? 1 : 2;
				if (StrIcmp(text, "default") == 0)
					mask |= bit;
				else if (StrIcmp(text, "disable") != 0) {
					Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): %s has "
					      "unknown key '%s'",
					      element, text);
					return mLastStatus = kCIEbadFileFormat;
				}
			}
			// The second acquisition channel of a board has bits 2 and 3.
			if (BoardVFG() != 0)
				mask <<= 2;
		}
		return addU32("EnablePoCL", mask);
	}

	// Reached only without a device, when the text names neither standard; with a board the vote
	// above has already settled it.
	Error("cZTVFGDMAQ2::DoParseZTMLcamFeats(ERR:): %lu classIndex", kind);
	return mLastStatus = kCIEbadFileFormat;
}
