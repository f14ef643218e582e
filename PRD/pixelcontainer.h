// The pixel container: the list and routing state that taps, banks and the router share.
#pragma once

#include <vector>

namespace prd
{

class Pixel;

class PixelContainer
{
public:
	explicit PixelContainer(int index) : _index(index) {}
	// Frees the list only; the router owns the pixels.
	virtual ~PixelContainer() = default;

	PixelContainer(const PixelContainer &) = delete;
	PixelContainer &operator=(const PixelContainer &) = delete;

	bool busy() const { return _busy; }
	void setBusy() { _busy = true; }
	void clearBusy() { _busy = false; }
	int index() const { return _index; }
	const std::vector<Pixel *> &pixels() const { return _pixels; }
	Pixel *pixel(int idx) const { return _pixels[idx]; }
	int size() const { return static_cast<int>(_pixels.size()); }
	int numUnrouted() const { return _numUnrouted; }
	void setNumUnrouted(int n) { _numUnrouted = n; }
	void addReference(Pixel *pixel) { _pixels.push_back(pixel); }
	// Position in the list, -1 when absent.
	int indexOf(const Pixel *pixel) const;
	void clear() { _pixels.clear(); }
	// The first pixel of the list not yet routed, NULL when none.
	Pixel *oldestUnrouted() const;

protected:
	std::vector<Pixel *> _pixels;
	bool _busy = false;
	int _index;
	int _numUnrouted = 0;
};

} // namespace prd
