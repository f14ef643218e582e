// The identity check of a CoaXPress firmware file.
#include "board/cxp/ZTciCXPfirmwareCheck.h"
#include "board/cxp/ZTciLibCXP1.h"

#include <cstdio>

namespace
{

// A missing keyword and one whose item is not a string both give null, so the caller reports
// either as missing; otherwise the result points at the item's own value, not a copy.
const char *keywordText(tCItypedData *list, const char *name)
{
	const tCItdpEntry *item = cZTVFG::FindInTDP(list, name);
	return item && item->type == kCItdpStrz ? static_cast<const char *>(item->value) : nullptr;
}

} // namespace

// The tests run in order and the first failure returns, so the selector is looked up only once the
// product has matched.
tCXPfirmwareVerdict CXPcheckFirmware(const tCXPfirmwareRule &rule, tCItypedData *firmware,
                                     tCIU32 pciDeviceId, tCIU32 revision)
{
	tCXPfirmwareVerdict v{kCIEnoErr, {}};
	// Formats into the verdict's own 256 bytes, cutting longer text, so the message no longer
	// needs the list's strings.
	auto say = [&](tCIRC code, const char *format, auto... args) {
		v.code = code;
		std::snprintf(v.text, sizeof v.text, format, args...);
		return v;
	};
	if (revision == 0)
		return say(kCIEfailureErr, "%s::ValidateFirmware(ERR:): failed to determine board revision",
		           rule.className);
	const char *product = keywordText(firmware, ";Product:");
	if (!product)
		return say(kCIEparseErr, "%s::ValidateFirmware(ERR:): failed to get Product",
		           rule.keywordTag);
	if (cZTVFG::StrIcmp(product, rule.product) != 0)
		return say(kCIEbadFileFormat, "%s::ValidateFirmware(ERR:): '%s' is incorrect Product",
		           rule.className, product);
	const char *selector = keywordText(firmware, ";Selector:");
	if (!selector)
		return say(kCIEparseErr, "%s::ValidateFirmware(ERR:): failed to get Selector",
		           rule.keywordTag);
	// Stays null when no row has the device id. Revision 2 takes markII if the row has one;
	// revision 1, or a null markII, takes markI.
	const char *expected = nullptr;
	for (int i = 0; i < rule.selectorCount; ++i)
		if (rule.selectors[i].pciDeviceId == pciDeviceId)
			expected = revision > 1 && rule.selectors[i].markII ? rule.selectors[i].markII
			                                                    : rule.selectors[i].markI;
	if (!expected)
		return rule.decimalDevId
		           ? say(kCIEnotSupported, "%s::ValidateFirmware(ERR:): %d unkown devID",
		                 rule.className, int(pciDeviceId))
		           : say(kCIEnotSupported, "%s::ValidateFirmware(ERR:): 0x%04X is unknown devID",
		                 rule.className, unsigned(pciDeviceId));
	if (cZTVFG::StrIcmp(selector, expected) != 0)
		return say(kCIEbadFileFormat, "%s::ValidateFirmware(ERR:): '%s' is not '%s' Selector",
		           rule.className, selector, expected);
	return say(kCIEnoErr, "%s::ValidateFirmware: we validate", rule.className);
}

tCIRC cZTVFGCXP1::CXPreportFirmware(const tCXPfirmwareVerdict &verdict)
{
	// The text may quote the file's product or selector, so it goes through "%s": a percent sign
	// in it must not act as a format.
	if (verdict.code != kCIEnoErr)
		Error("%s", verdict.text);
	else
		Report("%s", verdict.text);
	return verdict.code;
}
