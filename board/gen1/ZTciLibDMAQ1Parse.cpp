// The M52 camera-file parser of the first-generation boards.
#include "board/gen1/ZTciLibDMAQ1.h"

#include <cstring>

namespace
{

constexpr uint32_t kPair = ZTCNFDATA_PAIR | ZTCNFDATA_ZTU32;
constexpr uint32_t kList = ZTCNFDATA_LIST | ZTCNFDATA_PAIR | ZTCNFDATA_ZTU32;
// List counts from this on, and the bytes of a carriage return and line feed read as a
// count, stand for an empty list: stored files rely on how the cursor moves past them.
constexpr uint32_t kEmptyCount = 4096;
constexpr uint32_t kCRLFcount = 0x0A0D;
constexpr size_t kTextMax = ZTCNF_OWNER_MAXCOM; // the widest text field a table may give

uint32_t u32At(const tCIU8 *p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t u16At(const tCIU8 *p)
{
	return uint16_t(p[0] | p[1] << 8);
}

} // namespace

tCIRC cZTVFGDMAQ1::DoParseCamFile(char *fileName, tCItypedData **list)
{
	if (!fileName || !*fileName || !list)
		return kCIEnullArg;
	*list = nullptr;
	Report("cZTVFGDMAQ1::DoParseCamFile: entry for '%s'", fileName);
	tCIU32 size = 0;
	tCIU8 *data = nullptr;
	if (tCIRC rc = GetFile(fileName, &size, &data, kZTcameraFileBytes); rc != kCIEnoErr) {
		Report("cZTVFGDMAQ1::DoParseCamFile: cannot get '%s'", fileName);
		return mLastStatus = rc;
	}
	tCIRC rc = ParseM52(data, size, list);
	Free(data);
	if (rc == kCIEnoErr && *list && mStrOpt[kZTsoOverrideCamFN])
		rc = OverrideCamFile(list);
	mLastStatus = rc;
	if (rc != kCIEnoErr)
		return rc;
	return cZTVFG::DoParseCamFile(fileName, list);
}

tCIRC cZTVFGDMAQ1::OverrideCamFile(tCItypedData **list)
{
	const char *path = mStrOpt[kZTsoOverrideCamFN];
	FreeTDP(*list);
	*list = CiFileToTDP(path);
	if (!*list) {
		Report(kZTlogError, kZTtitleError,
		       "cZTVFGDMAQ1::DoParseCamFile(ERR:) override to '%s' failed", path);
		return kCIEfileError;
	}
	Report("cZTVFGDMAQ1::DoParseCamFile override is '%s'", path);
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ1::ParseM52(const tCIU8 *data, tCIU32 size, tCItypedData **list)
{
	constexpr char kWho[] = "cZTVFGDMAQ1::DoParseCamFile(PARS)";
	if (size < ZT_M52_HEADER_BYTES)
		return kCIEbadFileFormat;
	for (int k = 0; k < 4; ++k) {
		if (data[k] != tCIU8(ZT_M52_SIGNATURE[k])) {
			ParserTrace("%s: camSig %d is off", kWho, k);
			return kCIEbadFileFormat;
		}
	}
	ParserTrace("%s: sig ok", kWho);
	if (const uint16_t end16 = u16At(data + 4); end16 != ZTCNF_END16) {
		ParserTrace("%s: end16 is 0x%04X, not 0x%04X", kWho, end16, unsigned(ZTCNF_END16));
		return kCIEbadFileFormat;
	}
	ParserTrace("%s: end16 ok", kWho);
	if (const uint32_t end32 = u32At(data + 6); end32 != ZTCNF_END32) {
		ParserTrace("%s: end32 is 0x%08X, not 0x%08X", kWho, end32, unsigned(ZTCNF_END32));
		return kCIEbadFileFormat;
	}
	ParserTrace("%s: end32 ok", kWho);
	if (const uint16_t revision = u16At(data + 10); revision != ZTCNF_CAMREV) {
		ParserTrace("%s: camRev is 0x%04X, not 0x%04X", kWho, revision,
		            unsigned(ZTCNF_CAMREV));
		return kCIEbadFileFormat;
	}
	ParserTrace("%s: camRev ok", kWho);
	if (const uint32_t declared = u32At(data + 12); declared != size) {
		ParserTrace("%s: %d size, %d xsize", kWho, int(size), int(declared));
		return kCIEbadFileFormat;
	}
	const uint16_t stored = u16At(data + 16);
	const uint16_t computed =
	    CRCcompute(data + ZT_M52_HEADER_BYTES, size - ZT_M52_HEADER_BYTES, 0);
	if (computed != stored) {
		ParserTrace("%s: 0x%04X 0x%04X badCRC", kWho, computed, stored);
		return kCIEbadCRC;
	}
	ParserTrace("%s: crc ok", kWho);
	tCIRC rc = ParseM52body(data, size, list);
	if (rc != kCIEnoErr) {
		FreeTDP(*list);
		*list = nullptr;
	}
	return rc;
}

tCIRC cZTVFGDMAQ1::ParseM52body(const tCIU8 *data, tCIU32 size, tCItypedData **list)
{
	const tZTm52entry *row = mCamEntries;
	if (!row) {
		Error("cZTVFGDMAQ1::DoParseCamFile(ERR:): no camera-file entry table");
		return kCIEfailureErr;
	}
	// Every field is checked against the bytes left before it is read.
	size_t pos = ZT_M52_HEADER_BYTES;
	auto left = [&] { return size_t(size) - pos; };
	for (; row->id != 0; ++row) {
		ParserTrace("cZTVFGDMAQ1::DoParseCamFile(PARS): now on %d (%s)", int(row->id),
		            row->name);
		tCIU32 valueType = 0;
		const void *value = data + pos;
		size_t step = 0;
		char text[kTextMax + 1];
		switch (row->type) {
		case ZTCNFDATA_ZTU32:
			valueType = kCItdpU32;
			step = 4;
			break;
		case kPair:
			valueType = kCItdpU32pair;
			step = 8;
			break;
		case ZTCNFDATA_STRINGSZX:
			if (row->length > kTextMax)
				return kCIEbadFileFormat;
			valueType = kCItdpStrz;
			step = row->length;
			if (step <= left()) {
				std::memcpy(text, data + pos, step);
				text[step] = '\0';
				value = text;
			}
			break;
		case kList: {
			valueType = kCItdpU32listPair;
			if (left() < 4)
				return kCIEbadFileFormat;
			const uint32_t count = u32At(data + pos);
			if (count >= kEmptyCount) {
				Report("cZTVFGDMAQ1::DoParseCamFile: '%s' mt (0x%08X)", row->name,
				       count);
				step = 0;
			} else if (count == kCRLFcount) {
				Report("cZTVFGDMAQ1::DoParseCamFile: '%s' (almost) mt (0x%08X)",
				       row->name, count);
				step = 2;
			} else {
				step = 4 + 8 * size_t(count);
			}
			break;
		}
		case ZTCNFDATA_STRING:
			// The buffer holds NUL bytes after the data: the text ends inside it.
			valueType = kCItdpStrz;
			step = strnlen(reinterpret_cast<const char *>(data + pos), left());
			break;
		default:
			ParserTrace("cZTVFGDMAQ1::DoParseCamFile(PARS): eptr->Type is %d",
			            int(row->type));
			return kCIEbadFileFormat;
		}
		if (step > left())
			return kCIEbadFileFormat;
		if (tCIRC rc = AddTDP(list, valueType, row->id, row->name, value);
		    rc != kCIEnoErr) {
			ParserTrace("cZTVFGDMAQ1::DoParseCamFile(PARS): failed to add '%s' (%s)",
			            row->name, ErrStr(rc));
			return rc;
		}
		pos += step;
	}
	if (pos != size) {
		Report("cZTVFGDMAQ1::DoParseCamFile: %d size, %d diff", int(size), int(pos));
		return kCIEbadFileFormat;
	}
	return kCIEnoErr;
}
