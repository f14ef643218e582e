// The walk a camera-file parser makes over a loaded file: every element once, with its name, its
// value text and its attributes, children by iterator. The benchmark and the allocation test
// run it.
#pragma once

#include <cstddef>

#include "ZTML/ZTML_CamFile.h"

// Answers the number of elements met.
inline size_t ZTcamWalk(ZTML::CamProperty &property)
{
	size_t elements = 1;
	const char *text = property.name();
	property.get(text);
	for (size_t a = 0; a < property.attribute_count(); a++)
		if (const char *name = property.attribute(a))
			property.get(name, text);
	for (auto it = property.begin(); it != property.end(); ++it)
		if (it->is(ZTML::CamProperty::XmlElement))
			elements += ZTcamWalk(*it);
	return elements;
}
