// The walk a camera-file parser makes over a loaded file: every element, its value text, its
// attributes, its children by iterator, as the benchmark and the allocation test run it.
#pragma once

#include <cstddef>

#include "ZTML/ZTML_CamFile.h"

// Answers the number of elements met.
inline size_t ZTcamWalk(ZTML::CamProperty &property)
{
	size_t elements = 1;
	const char *text = nullptr;
	property.get(text);
	for (size_t a = 0; a < property.attribute_count(); a++)
		if (const char *name = property.attribute(a))
			property.get(name, text);
	// Children by name, as an engine looks up the features of a category.
	for (auto it = property.begin("Feature"); it != property.end("Feature"); ++it)
		text = it->get();
	for (auto it = property.begin(); it != property.end(); ++it)
		if (it->is(ZTML::CamProperty::XmlElement))
			elements += ZTcamWalk(*it);
	for (auto it = property.cbegin(); it != property.cend(); ++it)
		text = it->get();
	return elements;
}
