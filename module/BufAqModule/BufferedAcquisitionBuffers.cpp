// Frame buffers of the acquisition object: set-up, numpy views over them, clean-up, zeroing.
#include "module/BufAqModule/BufferedAcquisition.h"

#include "module/utils/boardCall.h"

#include "ZTci.h"

#include <cstring>
#include <stdexcept>

namespace py = pybind11;
using namespace ZTpy;

namespace
{

constexpr char kBuffersNotSetup[] = "Buffers not setup.";

// The base object of one set-up's views: an empty string, as it always was, that also holds the
// views' address range until the last view, and every view made from one, is gone.
py::object viewOwner(const std::shared_ptr<ZTviewRange> &range)
{
	// Made once, with the interpreter lock held, and kept for the process's life.
	static py::object *type = new py::object(py::module_::import("builtins").attr("type")(
	    "FrameViewOwner",
	    py::make_tuple(py::reinterpret_borrow<py::object>(
	        reinterpret_cast<PyObject *>(&PyUnicode_Type))),
	    py::dict(py::arg("__module__") = "ZTModule.BufferAcquisition")));
	py::object owner = (*type)("");
	owner.attr("_range") = py::capsule(new std::shared_ptr<ZTviewRange>(range), [](void *p) {
		delete static_cast<std::shared_ptr<ZTviewRange> *>(p);
	});
	return owner;
}

} // namespace

// What a view may cover: the board's frame geometry, never past a row's stride.
struct BufferedAcquisition::tViewGeometry {
	tCIU32 width = 0, height = 0, stride = 0, bytesPerPixel = 0;
	bool known = false;

	// The frame as the board lays it out: full strides, the last row only as wide as a row.
	size_t bytes() const
	{
		if (!known || height == 0)
			return 0;
		return size_t(height - 1) * stride + size_t(width) * bytesPerPixel;
	}
};

void BufferedAcquisition::requireBuffers(const char *notSetUp) const
{
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	if (!_BrdSetup)
		throw std::runtime_error(notSetUp);
}

BufferedAcquisition::tViewGeometry BufferedAcquisition::viewGeometry()
{
	tViewGeometry g;
	g.bytesPerPixel = tCIU32(getBoardInfo(enumInquireParams::BytesPerPix));
	tCIU32 frames = 0, bpp = 0, xOffset = 0, yOffset = 0;
	g.known = onOpenBoard(_board, [&](tCIp h) {
		return CiBufferInterrogate(h, &frames, &bpp, &xOffset, &g.width, &yOffset,
		                           &g.height, &g.stride) == kCIEnoErr;
	});
	if (!g.known || g.bytesPerPixel == 0)
		return tViewGeometry{};
	// A row of the view stays inside the row the board gives each line.
	if (tCIU64(g.width) * g.bytesPerPixel > g.stride)
		g.width = g.stride / g.bytesPerPixel;
	return g;
}

void BufferedAcquisition::unmapBuffers()
{
	check(onOpenBoard(_board, [](tCIp h) { return CiUnmapFrameBuffers(h); }));
	_board->dropViews();
	_writeMapped = false;
	_uPtrs = nullptr;
}

std::shared_ptr<ZTviewRange> BufferedAcquisition::viewRange(size_t viewBytes, tCIU32 count)
{
	tCIU8 *first = nullptr, *last = nullptr;
	for (tCIU32 i = 0; i < count && i < _nPtrs; i++) {
		if (!first || _uPtrs[i] < first)
			first = _uPtrs[i];
		if (!last || _uPtrs[i] > last)
			last = _uPtrs[i];
	}
	if (!first || viewBytes == 0)
		return nullptr;
	_board->views = ZTviewRange::over(first, size_t(last - first) + viewBytes);
	return _board->views;
}

template <class Configure, class Adopt>
void BufferedAcquisition::configureAndMap(Configure &&configure, tCIU32 writeAccess, Adopt &&adopt)
{
	// The board refuses a new set-up while the old buffers are mapped: they go first, and
	// the old views read zeros from here on.
	if (_board->mapped)
		unmapBuffers();
	check(onOpenBoard(_board, configure));
	_BrdSetup = true;
	adopt();
	_writeMapped = false;
	_uPtrs = nullptr;
	_nPtrs = 0;
	// No buffers, nothing to map: the board library refuses a map of none.
	if (_numBuffers == 0)
		return;
	tCIU32 count = 0;
	tCIU8 **table = nullptr;
	const tCIRC rc = onOpenBoard(
	    _board, [&](tCIp h) { return CiMapFrameBuffers(h, writeAccess, &count, &table); });
	check(rc);
	_board->mapped = true;
	_nPtrs = count;
	_uPtrs = table;
	_writeMapped = writeAccess != 0;
}

py::list BufferedAcquisition::BufferSetup(int numBuffers, tCIU32 xoffset, tCIU32 yoffset,
                                          tCIU32 xsize, tCIU32 ysize)
{
	py::list views;
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	_numBuffers = tCIU32(numBuffers);
	configureAndMap(
	    [&](tCIp h) {
		    return CiDrvrBuffConfigure(h, tCIU32(numBuffers), xoffset, xsize, yoffset,
		                               ysize);
	    },
	    1,
	    [&] {
		    // The driver's memory replaces the caller's array.
		    _userBuffers = false;
		    _userArray = py::object();
	    });

	const tViewGeometry g = viewGeometry();
	const py::ssize_t H = g.height, W = g.width, S = g.stride;
	const tCIU32 B = g.bytesPerPixel;
	if (B == 4 || B == 5 || B > 6)
		return views; // no view for this depth; the buffers are set up all the same
	const std::shared_ptr<ZTviewRange> range = viewRange(g.bytes(), tCIU32(numBuffers));
	if (!range)
		return views;
	const py::object owner = viewOwner(range);
	for (int i = 0; i < numBuffers && tCIU32(i) < _nPtrs; i++) {
		void *data = range->at(_uPtrs[i]);
		switch (B) {
		case 1:
			views.append(py::array(py::dtype::of<uint8_t>(), {H, W},
			                       {S, py::ssize_t(1)}, data, owner));
			break;
		case 3:
			views.append(py::array(py::dtype::of<uint8_t>(), {H, W, py::ssize_t(3)},
			                       {S, py::ssize_t(3), py::ssize_t(1)}, data,
			                       owner));
			break;
		case 2:
			views.append(py::array(py::dtype::of<uint16_t>(), {H, W},
			                       {S, py::ssize_t(2)}, data, owner));
			break;
		case 6:
			views.append(py::array(py::dtype::of<uint16_t>(), {H, W, py::ssize_t(3)},
			                       {S, py::ssize_t(6), py::ssize_t(2)}, data,
			                       owner));
			break;
		default:
			return views; // no view for this depth; the buffers are set up all the same
		}
	}
	return views;
}

template <class T>
py::list BufferedAcquisition::BufferSetupUser(py::array_t<T, py::array::c_style> bufArray,
                                              int numBuffers, tCIU32 xoffset, tCIU32 yoffset,
                                              tCIU32 xsize, tCIU32 ysize)
{
	py::list views;
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	// The board writes into the array itself: a copy would be freed under it.
	if (!bufArray.writeable())
		throw py::type_error("bufArray must be a writable array.");
	const tCIU32 B = tCIU32(getBoardInfo(enumInquireParams::BytesPerPix));
	// A uint16 view of 1, 3, 4 or 5 bytes a pixel would reach past the end of its frame.
	if (sizeof(T) == 2 && B != 2 && B < 6)
		throw py::value_error("A uint16 array needs 2 or at least 6 bytes per pixel.");
	_numBuffers = tCIU32(numBuffers);
	tCIU8 *data = reinterpret_cast<tCIU8 *>(bufArray.mutable_data());
	const tCIU64 bytes = tCIU64(bufArray.size()) * sizeof(T);
	configureAndMap(
	    [&](tCIp h) {
		    return CiUserBuffConfigure(h, tCIU32(numBuffers), data, bytes, xoffset, xsize,
		                               yoffset, ysize);
	    },
	    1,
	    [&] {
		    // Kept from here on: the board now writes into it, even if the mapping fails.
		    _userBuffers = true;
		    _userArray = bufArray;
	    });

	tViewGeometry g = viewGeometry();
	const std::shared_ptr<ZTviewRange> range =
	    g.known && B >= 1 ? viewRange(g.bytes(), tCIU32(numBuffers)) : nullptr;
	if (range) {
		const py::object owner = viewOwner(range);
		const py::ssize_t H = g.height, W = g.width, S = g.stride, item = sizeof(T);
		for (int i = 0; i < numBuffers && tCIU32(i) < _nPtrs; i++) {
			void *frame = range->at(_uPtrs[i]);
			if (B <= 2)
				views.append(py::array(py::dtype::of<T>(), {H, W},
				                       {S, py::ssize_t(B)}, frame, owner));
			else
				views.append(py::array(py::dtype::of<T>(), {H, W, py::ssize_t(3)},
				                       {S, py::ssize_t(B), item}, frame, owner));
		}
	}
	return views;
}

template py::list
BufferedAcquisition::BufferSetupUser<uint8_t>(py::array_t<uint8_t, py::array::c_style>, int, tCIU32,
                                              tCIU32, tCIU32, tCIU32);
template py::list
BufferedAcquisition::BufferSetupUser<uint16_t>(py::array_t<uint16_t, py::array::c_style>, int,
                                               tCIU32, tCIU32, tCIU32, tCIU32);

void BufferedAcquisition::BufferCleanup()
{
	requireBuffers(kBuffersNotSetup);
	if (_uPtrs)
		unmapBuffers();
	_board->dropViews();
	_BrdSetup = false;
	_writeMapped = false;
	_uPtrs = nullptr;
	_userArray = py::object();
}

void BufferedAcquisition::GPUDBufferSetup(py::array_t<tCIU32, py::array::c_style> BufArr,
                                          int numBuffers, tCIU32 bytesPerBufPtr, tCIU32 xoffset,
                                          tCIU32 yoffset, tCIU32 xsize, tCIU32 ysize)
{
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	_numBuffers = tCIU32(numBuffers);
	auto *table = reinterpret_cast<tCIU8 **>(BufArr.mutable_data());
	configureAndMap(
	    [&](tCIp h) {
		    return CiGPUDbuffConfigure(h, tCIU32(numBuffers), table, bytesPerBufPtr,
		                               xoffset, xsize, yoffset, ysize);
	    },
	    0,
	    [&] {
		    _userBuffers = false;
		    _userArray = py::object();
	    });
}

void BufferedAcquisition::ClearBuffers()
{
	requireBuffers("Buffers not allocated.");
	if (!_writeMapped || !_uPtrs)
		return;
	const tViewGeometry g = viewGeometry();
	const size_t bytes = g.bytes();
	if (bytes == 0)
		return;
	for (tCIU32 i = 0; i < _numBuffers && i < _nPtrs; i++)
		std::memset(_uPtrs[i], 0, bytes);
}

tCIU8 *BufferedAcquisition::getBuffer(tCIU32 index) const
{
	if (!_uPtrs || index >= _nPtrs)
		throw std::out_of_range("Buffer number out of range.");
	return _uPtrs[index];
}
