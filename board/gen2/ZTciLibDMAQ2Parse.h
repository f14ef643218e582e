// Pieces shared by the camera-file parsers of the engine: owned camera-file handles, texts.
#pragma once

#include <cstring>
#include <type_traits>

#include "ZTML_C_Interface.h"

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
