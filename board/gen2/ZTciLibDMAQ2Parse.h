// Pieces shared by the camera-file parsers of the engine: owned camera-file handles, texts.
#pragma once

#include <cstring>
#include <type_traits>

#include "ZTML_C_Interface.h"
#include "board/core/ZTciLibBase.h"

// One camera-file handle made by an Init entry and freed on every path.
template <typename tHandle> class tZTMLOwned
{
public:
	tZTMLOwned() = default;
	~tZTMLOwned()
	{
		if (mHandle)
			ZTMLHFree(mHandle);
	}
	tZTMLOwned(const tZTMLOwned &) = delete;
	tZTMLOwned &operator=(const tZTMLOwned &) = delete;

	// True when the handle could be made.
	bool Init()
	{
		if constexpr (std::is_same_v<tHandle, ZTMLProp>)
			return ZTMLPropInit(&mHandle) == ZTMLErr_NoError && mHandle;
		else
			return ZTMLIterInit(&mHandle) == ZTMLErr_NoError && mHandle;
	}
	tHandle *Out() { return &mHandle; }
	operator tHandle() const { return mHandle; }

private:
	tHandle mHandle = nullptr;
};

// Every text of a camera file is read into this many bytes.
constexpr size_t kZTMLtextBytes = 256;
constexpr char kZTtitleParser[] = "PARS_LDB Message";

// "..." behind a text shown cut at `shown` characters.
inline const char *ZTMore(const char *text, size_t shown)
{
	return std::strlen(text) > shown ? "..." : "";
}

// A value's text with tabs, line feeds and carriage returns turned into blanks.
inline void ZTBlankControls(char *text)
{
	for (; *text; ++text)
		if (*text == '\t' || *text == '\n' || *text == '\r')
			*text = ' ';
}

// The text of an attribute into a kZTMLtextBytes buffer: false when it is missing or longer.
inline bool ZTAttrText(ZTMLProp prop, const char *attribute, char *text)
{
	ZTMLSizeT length = kZTMLtextBytes;
	return ZTMLPropGetAttrStr(prop, attribute, text, &length) == ZTMLErr_NoError;
}

// The element text of prop into a kZTMLtextBytes buffer: false when there is none or longer.
inline bool ZTElementText(ZTMLProp prop, char *text)
{
	ZTMLSizeT length = kZTMLtextBytes;
	return ZTMLPropGetStr(prop, text, &length) == ZTMLErr_NoError;
}

// A camera-file word and the code it stands for.
struct tZTnameCode {
	const char *name;
	tCIU32 code;
};

constexpr tZTnameCode kZTyesNo[] = {{"yes", 1}, {"no", 0}};
constexpr tZTnameCode kZTbitDepthOptions[] = {
    {"Normal", 0}, {"RGBSwap", 1}, {"FormatIgnore", 4}, {"FormatIgnoreRGBSwap", 5}};

// The code of a name ignoring case; false when the table has none.
template <size_t N> bool ZTcodeOf(const tZTnameCode (&table)[N], const char *name, tCIU32 *code)
{
	for (const tZTnameCode &row : table)
		if (cZTVFG::StrIcmp(row.name, name) == 0) {
			*code = row.code;
			return true;
		}
	return false;
}
