// Walks a loaded camera file as a camera-file parser of the engine would: names, values,
// attributes and children, to a bounded depth.
#pragma once

#include <string>

#include "ZTML/ZTML_CamFile.h"

inline void ZTfuzzWalk(const ZTML::CamProperty &property, int depth)
{
	if (depth > 64)
		return;
	std::string text;
	property.get(text);
	int number = 0;
	property.get(number);
	for (size_t a = 0; a < property.attribute_count() && a < 32; a++) {
		const char *name = property.attribute(a);
		unsigned value = 0;
		if (name)
			property.get(name, value);
	}
	size_t children = 0;
	for (auto it = property.cbegin(); it != property.cend() && children < 4096;
	     ++it, ++children)
		ZTfuzzWalk(it->property(), depth + 1);
}

inline void ZTfuzzWalkFile(ZTML::CamFile &file)
{
	ZTfuzzWalk(file.root(), 0);
	size_t size = 0;
	file.write(nullptr, size);
}
