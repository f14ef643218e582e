// Names of the numbered frame files that the multi-file methods write and read.
#pragma once

#include <string>
#include <vector>

namespace ZTpy
{

// Stem + index in eight or more zero-padded digits + extension, in the name's directory:
// img.tif and 3 give img00000003.tif.
std::string numberedFileName(const std::string &fileName, unsigned long long index);

// The `count` names that follow on from `fileName`: its stem splits at its first digit into a
// prefix and a number part, whose leading digits give the first number and whose length the
// padding; the directory of `fileName` is kept. Raises std::out_of_range when the stem has no
// digit or the first number passes 2147483647.
std::vector<std::string> followingFileNames(const std::string &fileName, unsigned count);

// Whether the name's extension is .tif or .tiff in any case.
bool hasTiffExtensionAnyCase(const std::string &fileName);

} // namespace ZTpy
