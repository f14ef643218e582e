// The pixel container's list queries.
#include "PRD/pixelcontainer.h"

#include "PRD/pixel.h"

namespace prd
{

// route stores a pixel's position in its tap's list as the tap address, so that list must keep its
// creation order.
int PixelContainer::indexOf(const Pixel *pixel) const
{
	for (size_t i = 0; i < _pixels.size(); i++) {
		if (_pixels[i] == pixel)
			return static_cast<int>(i);
	}
	return -1;
}

Pixel *PixelContainer::oldestUnrouted() const
{
	for (Pixel *p : _pixels) {
		if (!p->routed())
			return p;
	}
	return nullptr;
}

} // namespace prd
