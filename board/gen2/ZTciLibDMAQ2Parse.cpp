// Camera-file parsing of the engine: the name split, the frame, the modes list and the readers.
#include "board/gen2/ZTciLibDMAQ2Parse.h"

#include <cstdio>
#include <cstring>

#include "ZTciTools.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/gen2/ZTciLibDMAQ2.h"

namespace
{

constexpr size_t kNameBytes = 1024; // each part of a camera-file name, and the path
// Longest stretch of a path shown when the file cannot be opened; ZTMore adds "..." when more was
// cut.
constexpr int kPathShown = 512;

// CiGetModes and the file tools reach the engine's own mode listing through the registry.
tCIRC engineModes(cZTVFG *board, char *path, tCItypedData **modes)
{
	// A board of another class casts to null and answers kCIEnotImplemented. The null document
	// makes DoGetModes open `path` itself; with a null path as well it hands out the engine's own
	// list, which the caller must not free.
	auto *engine = dynamic_cast<cZTVFGDMAQ2 *>(board);
	return engine ? engine->DoGetModes(nullptr, path, modes) : tCIRC(kCIEnotImplemented);
}

// Its constructor runs during static initialization and registers engineModes for kinds 7 to 10,
// so nothing has to call it.
const struct cEngineModes {
	cEngineModes()
	{
		for (unsigned kind = 7; kind <= 10; ++kind)
			ZTciSetEngineModes(kind, engineModes);
	}
} sEngineModes;

// Copies `length` characters of text and ends them.
void copyPart(char *to, const char *text, size_t length)
{
	// Nothing is checked here: `to` needs length + 1 bytes, which DoStripMode ensures by refusing
	// names of kNameBytes or more.
	std::memcpy(to, text, length);
	to[length] = '\0';
}

} // namespace

const tCIU32 cZTVFGDMAQ2::kZTML_autoParamVal32 = 0xFFFFFFFFu;

tCIRC cZTVFGDMAQ2::DoStripMode(char *name, char *directory, char *mode, char *file)
{
	if (!name || !directory || !mode || !file)
		return kCIEnullArg;
	const size_t length = std::strlen(name);
	// Every part and the joined path must fit their buffers.
	if (length == 0 || length >= kNameBytes)
		return kCIEinvalidArg;
	directory[0] = mode[0] = file[0] = '\0';

	const char *at = std::strchr(name, '@');
	const char *slash = std::strchr(name, '/');
	const bool modeFirst = at && slash && at < slash;
	if (modeFirst) {
		copyPart(mode, name, size_t(at - name));
		const char *rest = at + 1;
		// Cannot be null, since the first '/' is known to lie behind the '@'.
		const char *last = std::strrchr(rest, '/');
		std::strcpy(file, last + 1);
		// A file in the root directory keeps its "/".
		copyPart(directory, rest, last == rest ? 1 : size_t(last - rest));
	} else {
		const char *last = std::strrchr(name, '/');
		const char *part = last ? last + 1 : name;
		if (last)
			copyPart(directory, name, last == name ? 1 : size_t(last - name));
		if (const char *partAt = std::strchr(part, '@')) {
			copyPart(mode, part, size_t(partAt - part));
			// A run of '@' counts as one separator, so "Fast@@a.cam" still gives the file "a.cam".
			while (*partAt == '@')
				++partAt;
			std::strcpy(file, partAt);
		} else {
			std::strcpy(mode, "Default");
			std::strcpy(file, part);
		}
	}
	Report("cZTVFGDMAQ2::DoStripMode: '%s' gives '%s'/'%s'/'%s' (%d)", name, directory, mode,
	       file, modeFirst ? 1 : 0);
	return kCIEnoErr;
}

// Splits the name, opens the file, refreshes mModes, then lets the two parsers build one list,
// which an override file may replace before the base class gets it. The old parse is dropped
// first, even when the call then fails.
tCIRC cZTVFGDMAQ2::DoParseCamFile(char *name, tCItypedData **out)
{
	DoClearOldParse();
	tCItypedData *list = nullptr;
	tCIU32 id = 0;
	tCIU8 cxp = 0, cl = 0;
	const tCIU32 *autoValue = nullptr;
	if (!out)
		return kCIEnullArg;
	*out = nullptr;

	char directory[kNameBytes], mode[kNameBytes], file[kNameBytes], path[kNameBytes];
	if ((mLastStatus = DoStripMode(name, directory, mode, file)) != kCIEnoErr)
		return mLastStatus;
	const size_t dirLength = std::strlen(directory);
	// Keeps a root directory from getting a second slash: "/" and "a" join to "/a", "cams" and "a"
	// to "cams/a", and an empty directory leaves the bare file name.
	const bool joint = dirLength && directory[dirLength - 1] != '/';
	const int pathLength =
	    std::snprintf(path, sizeof path, "%s%s%s", directory, joint ? "/" : "", file);
	// snprintf returns the length it needed, so a value of sizeof path or more means the path was
	// cut.
	if (pathLength < 0 || size_t(pathLength) >= sizeof path)
		return mLastStatus = kCIEinvalidArg;

	ZTMLCam camera = nullptr;
	if (ZTMLCamInitFile(&camera, path) != ZTMLErr_NoError) {
		// A failed init may still have stored a handle, which must be freed.
		if (camera)
			ZTMLHFree(camera);
		Error("cZTVFGDMAQ2::DoParseCamFile(ERR:): ZTMLCamInitFile '%.*s%s' failed",
		      kPathShown, path, ZTMore(path, kPathShown));
		return kCIEfileError;
	}
	if (!camera)
		return kCIEfailureErr;
	ParsTrace("cZTVFGDMAQ2::DoParseCamFile(PARS): ZTMLCamInitFile OK");

	// The member is nulled with the free, so it cannot point at a freed list if DoGetModes returns
	// before storing a new one.
	FreeTDP(mModes);
	mModes = nullptr;
	*out = nullptr;
	// The first failing step ends the chain and leaves its code in mLastStatus. The feature parser
	// fills list, id, cxp, cl and autoValue, and the mode parser carries on from them, so the
	// order is fixed.
	if ((mLastStatus = DoGetModes(camera, path, &mModes)) == kCIEnoErr &&
	    (mLastStatus = DoParseZTMLcamFeats(camera, &list, &id, &cxp, &cl, &autoValue)) ==
	        kCIEnoErr &&
	    (mLastStatus = DoParseZTMLmode(camera, &list, &id, mode, cxp, cl, autoValue)) ==
	        kCIEnoErr) {
		ZTMLHFree(camera);
		*out = list;
	} else {
		// The list may be half built when a step fails; it is freed here and the caller gets null.
		FreeTDP(list);
		ZTMLHFree(camera);
		*out = nullptr;
		return mLastStatus;
	}

	// An override file replaces the whole result; an empty option counts as unset.
	const char *override = mStrOpt[kZTsoOverrideCamFN];
	// The camera file has been parsed in full by now, so a bad one fails even when an override is
	// set, and mModes still describes the camera file.
	if (override && *override) {
		FreeTDP(*out);
		*out = CiFileToTDP(override);
		if (!*out) {
			Error("cZTVFGDMAQ2::DoParseCamFile(ERR:): override to '%s' failed",
			      override);
			return mLastStatus = kCIEfileError;
		}
		Report("cZTVFGDMAQ2::DoParseCamFile: override is '%s'", override);
	}
	return cZTVFG::DoParseCamFile(name, out);
}

// Works in three ways: with neither document nor path it lends out mModes, not a copy; with a
// document it reads that handle and leaves it open; with a path alone it opens the file and closes
// it again. A document still needs a non-empty path.
tCIRC cZTVFGDMAQ2::DoGetModes(const void *document, char *path, tCItypedData **out)
{
	if (!out)
		return kCIEnullArg;
	if (!document && !path) {
		*out = mModes;
		return kCIEnoErr;
	}
	if (!path || !*path)
		return kCIEinvalidArg;
	*out = nullptr;

	ZTMLCam camera = static_cast<ZTMLCam>(document);
	// Set only for a handle opened here, which is how the end of the method knows whether to free
	// it.
	ZTMLCam opened = nullptr;
	if (!camera) {
		if (ZTMLCamInitFile(&opened, path) != ZTMLErr_NoError) {
			Error("cZTVFGDMAQ2::DoGetModes(ERR:): failed to even init file '%s' (%p)",
			      path, static_cast<const void *>(opened));
			if (opened)
				ZTMLHFree(opened);
			return kCIEfileError;
		}
		if (!opened) {
			Error("cZTVFGDMAQ2::DoGetModes(ERR:): null cam from file '%s'", path);
			return kCIEfailureErr;
		}
		ParsTrace("cZTVFGDMAQ2::DoGetModes(PARS): begin init for '%s'", path);
		camera = opened;
	}

	tCItypedData *list = nullptr;
	// The lambda gives all failures one exit: its property and iterator handles are freed on
	// return, before the camera they came from, and the cleanup below sees a single status.
	tCIRC rc = [&]() -> tCIRC {
		tZTMLOwned<ZTMLProp> root, modes;
		tZTMLOwned<ZTMLIter> at, end;
		if (!root.Init() || !modes.Init() || !at.Init() || !end.Init())
			return kCIEfailureErr;
		if (ZTMLCamRootProp(camera, root) != ZTMLErr_NoError ||
		    ZTMLPropDescendent(root, modes, "camera/modes") != ZTMLErr_NoError)
			return kCIEbadFileFormat;
		const size_t count = ZTMLPropChildCount(modes, "mode");
		ZTMLpDiffT distance = -1;
		// The iterator range must be as long as the child count, so the loop below can trust
		// `count`.
		if (ZTMLPropBegin(modes, at, "mode") != ZTMLErr_NoError ||
		    ZTMLIterEnd(at, end) != ZTMLErr_NoError ||
		    ZTMLIterDist(at, end, &distance) != ZTMLErr_NoError ||
		    distance != ZTMLpDiffT(count))
			return kCIEbadFileFormat;
		ParsTrace("cZTVFGDMAQ2::DoGetModes(PARS): %zu count of cam cfg",
		          ZTMLPropChildCount(root, "camera"));
		ParsTrace("cZTVFGDMAQ2::DoGetModes(PARS): %zu modeCount", count);
		Report("cZTVFGDMAQ2::DoGetModes: we see %zu modes", count);

		for (size_t i = 0; i < count; ++i) {
			char modeName[kZTMLtextBytes] = "", comment[kZTMLtextBytes] = "";
			if (ZTMLIterEqual(at, end))
				return kCIEbadFileFormat;
			ZTMLProp mode = ZTMLIterPropLcl(at);
			// `modes` is reused to hold the comments child; the count and the iterators were
			// already taken from it.
			if (!mode || !ZTAttrText(mode, "name", modeName) ||
			    ZTMLPropChild(mode, modes, "comments", 0) != ZTMLErr_NoError ||
			    !ZTElementText(modes, comment))
				return kCIEbadFileFormat;
			ZTBlankControls(comment);
			Report("cZTVFGDMAQ2::DoGetModes: adding '%s'/'%s'", modeName, comment);
			// Name and comment are added under the same id, the mode's position, which is what
			// pairs them in the list.
			if (tCIRC added =
			        AddTDP(&list, kCItdpStrz, tCIU32(i), "modeName", modeName))
				return added;
			if (tCIRC added =
			        AddTDP(&list, kCItdpStrz, tCIU32(i), "modeComment", comment))
				return added;
			ParsTrace("cZTVFGDMAQ2::DoGetModes(PARS): '%s' (%s)", modeName, comment);
			if (ZTMLIterInc(at) != ZTMLErr_NoError)
				return kCIEbadFileFormat;
		}
		return kCIEnoErr;
	}();

	if (opened)
		ZTMLHFree(opened);
	if (rc != kCIEnoErr) {
		FreeTDP(list);
		list = nullptr;
	}
	*out = list;
	return mLastStatus = rc;
}

// Leaves `child` on the element found. `text` must hold kZTMLtextBytes. A missing element is only
// traced while an unreadable one is logged as an error, yet both return the same code.
tCIRC cZTVFGDMAQ2::DoGetStr(ZTMLProp parent, ZTMLProp child, const char *element, char *text)
{
	text[0] = '\0';
	if (ZTMLPropChild(parent, child, element, 0) != ZTMLErr_NoError) {
		ParsTrace("cZTVFGDMAQ2::DoGetStr(PARS:): found no '%s'", element);
		return kCIEbadFileFormat;
	}
	if (!ZTElementText(child, text)) {
		Error("cZTVFGDMAQ2::DoGetStr(ERR:): no str on '%s'", element);
		return kCIEbadFileFormat;
	}
	return kCIEnoErr;
}

// The return value is the read status, not the comparison; `*comparison` is written only on
// success, with 0 for a match.
tCIRC cZTVFGDMAQ2::DoStrCmp(ZTMLProp parent, ZTMLProp child, const char *element, char *text,
                            const char *reference, int *comparison)
{
	if (tCIRC rc = DoGetStr(parent, child, element, text))
		return rc;
	*comparison = StrIcmp(text, reference);
	return kCIEnoErr;
}

// With `autoValue` given, the word "Default" in any case yields that value; with null, the text
// must be a number. A missing element leaves 0.
tCIRC cZTVFGDMAQ2::DoGetUInt(ZTMLProp parent, ZTMLProp child, const char *element, tCIU32 *value,
                             const tCIU32 *autoValue)
{
	*value = 0;
	if (ZTMLPropChild(parent, child, element, 0) != ZTMLErr_NoError) {
		ParsTrace("cZTVFGDMAQ2::DoGetUInt(PARS:): found no '%s'", element);
		return kCIEbadFileFormat;
	}
	if (autoValue) {
		char text[kZTMLtextBytes];
		if (!ZTElementText(child, text)) {
			Error("cZTVFGDMAQ2::DoGetUInt(ERR:): no str on '%s'", element);
			return kCIEbadFileFormat;
		}
		if (StrIcmp(text, "Default") == 0) {
			*value = *autoValue;
			return kCIEnoErr;
		}
	}
	if (ZTMLPropGetUInt32(child, value) != ZTMLErr_NoError) {
		Error("cZTVFGDMAQ2::DoGetUInt(ERR:): no uint on '%s'", element);
		return kCIEbadFileFormat;
	}
	return kCIEnoErr;
}

tCIRC cZTVFGDMAQ2::DoGetDouble(ZTMLProp parent, ZTMLProp child, const char *element, double *value)
{
	*value = 0.0;
	if (ZTMLPropChild(parent, child, element, 0) != ZTMLErr_NoError) {
		ParsTrace("cZTVFGDMAQ2::DoGetDouble(PARS:): found no '%s'", element);
		return kCIEbadFileFormat;
	}
	if (ZTMLPropGetDouble(child, value) != ZTMLErr_NoError) {
		Error("cZTVFGDMAQ2::DoGetDouble(ERR:): no dbl on '%s'", element);
		return kCIEbadFileFormat;
	}
	return kCIEnoErr;
}

// The table must end with a null pointer. The first match wins, and -1 stands for no match or a
// null argument.
int cZTVFGDMAQ2::DoGetStrNdx(const char *const *table, const char *name)
{
	if (!table || !name)
		return -1;
	for (int i = 0; table[i]; ++i)
		if (StrIcmp(table[i], name) == 0)
			return i;
	return -1;
}

// Puts "F_" before names that start with "0_" to "3_": "2_GAIN" becomes "F_2_GAIN". The result is
// either the caller's pointer or mFieldName, which the next such call overwrites; null means it
// did not fit.
const char *cZTVFGDMAQ2::DoFixFieldName(const char *name)
{
	if (!name || name[0] < '0' || name[0] > '3' || name[1] != '_')
		return name;
	const int length = std::snprintf(mFieldName, sizeof mFieldName, "F_%s", name);
	return length > 0 && size_t(length) < sizeof mFieldName ? mFieldName : nullptr;
}
