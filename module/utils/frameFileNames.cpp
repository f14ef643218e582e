// Names of the numbered frame files, built as a path library splits stem and extension.
#include "module/utils/frameFileNames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ZTpy
{

namespace
{

std::string padded(unsigned long long value, size_t width)
{
	std::string digits = std::to_string(value);
	// The width is a minimum: a longer number keeps all its digits, so index 123456789 at width 8
	// gives nine.
	if (digits.size() < width)
		digits.insert(0, width - digits.size(), '0');
	return digits;
}

// The generated names go where the given name points, for writer and reader alike.
std::string inDirectoryOf(const fs::path &given, const std::string &leaf)
{
	// A bare file name has an empty parent path, and the result is then the leaf alone.
	return (given.parent_path() / leaf).string();
}

} // namespace

std::string numberedFileName(const std::string &fileName, unsigned long long index)
{
	const fs::path given(fileName);
	return inDirectoryOf(given,
	                     given.stem().string() + padded(index, 8) + given.extension().string());
}

std::vector<std::string> followingFileNames(const std::string &fileName, unsigned count)
{
	const fs::path given(fileName);
	const std::string stem = given.stem().string(), ext = given.extension().string();
	// The cast matters: isdigit is undefined for negative char values, which non-ASCII bytes can
	// be.
	const auto first = std::find_if(stem.begin(), stem.end(),
	                                [](unsigned char c) { return std::isdigit(c) != 0; });
	if (first == stem.end())
		throw std::out_of_range("No number in the image file name.");
	const std::string prefix(stem.begin(), first), number(first, stem.end());
	unsigned long long start = 0;
	// Digits stop at the first other character, yet the padding counts the whole rest:
	// cam2_0005.tif gives start 2, width 6 and first name cam000002.tif.
	for (auto c = number.begin(); c != number.end() && std::isdigit((unsigned char)*c); ++c) {
		start = start * 10 + unsigned(*c - '0');
		// Tested after each digit, so a long digit run throws before the 64-bit value can wrap.
		if (start > 2147483647ull)
			throw std::out_of_range("Image file number out of range.");
	}
	std::vector<std::string> names;
	for (unsigned k = 0; k < count; k++)
		names.push_back(
		    inDirectoryOf(given, prefix + padded(start + k, number.size()) + ext));
	return names;
}

bool hasTiffExtensionAnyCase(const std::string &fileName)
{
	// The extension includes its dot; a file named just .tif has none and answers false.
	std::string ext = fs::path(fileName).extension().string();
	std::transform(ext.begin(), ext.end(), ext.begin(),
	               [](unsigned char c) { return char(std::toupper(c)); });
	return ext == ".TIF" || ext == ".TIFF";
}

} // namespace ZTpy
