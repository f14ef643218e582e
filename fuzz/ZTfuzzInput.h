// What the fuzz targets share: inputs as text, as a file, as little-endian words.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The input as a NUL-terminated text (a NUL inside ends it early, as for any C caller).
inline std::string ZTfuzzText(const uint8_t *data, size_t size)
{
	return std::string(reinterpret_cast<const char *>(data), size);
}

// The input in a file of this process, removed when the object goes.
class cZTfuzzFile
{
public:
	cZTfuzzFile(const uint8_t *data, size_t size, const char *suffix)
	{
		mPath = "/tmp/zt-fuzz-" + std::to_string(getpid()) + suffix;
		if (FILE *f = std::fopen(mPath.c_str(), "wb")) {
			std::fwrite(data, 1, size, f);
			std::fclose(f);
		}
	}
	~cZTfuzzFile() { unlink(mPath.c_str()); }
	char *path() { return mPath.data(); }

private:
	std::string mPath;
};

// Reads little-endian words off the input; zeros once it runs out.
class cZTfuzzWords
{
public:
	cZTfuzzWords(const uint8_t *data, size_t size) : mData(data), mSize(size) {}
	uint32_t next()
	{
		uint32_t w = 0;
		for (int b = 0; b < 4 && mAt < mSize; b++)
			w |= uint32_t(mData[mAt++]) << (8 * b);
		return w;
	}

private:
	const uint8_t *mData;
	size_t mSize, mAt = 0;
};
