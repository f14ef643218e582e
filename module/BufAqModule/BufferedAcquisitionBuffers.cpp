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

} // namespace

// What a view may cover: the board's frame geometry, never past a row's stride.
struct BufferedAcquisition::tViewGeometry {
	tCIU32 width = 0, height = 0, stride = 0, bytesPerPixel = 0;
	bool known = false;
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

template <class Configure, class Adopt>
void BufferedAcquisition::configureAndMap(Configure &&configure, tCIU32 writeAccess, Adopt &&adopt)
{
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
	for (int i = 0; i < numBuffers && tCIU32(i) < _nPtrs; i++) {
		void *data = _uPtrs[i];
		switch (g.bytesPerPixel) {
		case 1:
			views.append(py::array(py::dtype::of<uint8_t>(), {H, W},
			                       {S, py::ssize_t(1)}, data, dummyDataOwner));
			break;
		case 3:
			views.append(py::array(py::dtype::of<uint8_t>(), {H, W, py::ssize_t(3)},
			                       {S, py::ssize_t(3), py::ssize_t(1)}, data,
			                       dummyDataOwner));
			break;
		case 2:
			views.append(py::array(py::dtype::of<uint16_t>(), {H, W},
			                       {S, py::ssize_t(2)}, data, dummyDataOwner));
			break;
		case 6:
			views.append(py::array(py::dtype::of<uint16_t>(), {H, W, py::ssize_t(3)},
			                       {S, py::ssize_t(6), py::ssize_t(2)}, data,
			                       dummyDataOwner));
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
	if (g.known && B >= 1) {
		const py::ssize_t H = g.height, W = g.width, S = g.stride, item = sizeof(T);
		for (int i = 0; i < numBuffers && tCIU32(i) < _nPtrs; i++) {
			void *frame = _uPtrs[i];
			if (B <= 2)
				views.append(py::array(py::dtype::of<T>(), {H, W},
				                       {S, py::ssize_t(B)}, frame, dummyDataOwner));
			else
				views.append(py::array(py::dtype::of<T>(), {H, W, py::ssize_t(3)},
				                       {S, py::ssize_t(B), item}, frame,
				                       dummyDataOwner));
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
		check(onOpenBoard(_board, [](tCIp h) { return CiUnmapFrameBuffers(h); }));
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
	if (!g.known || g.height == 0)
		return;
	// The frame as the board lays it out: full strides, the last row only as wide as a row.
	const size_t bytes = size_t(g.height - 1) * g.stride + size_t(g.width) * g.bytesPerPixel;
	for (tCIU32 i = 0; i < _numBuffers && i < _nPtrs; i++)
		std::memset(_uPtrs[i], 0, bytes);
}

tCIU8 *BufferedAcquisition::getBuffer(tCIU32 index) const
{
	if (!_uPtrs || index >= _nPtrs)
		throw std::out_of_range("Buffer number out of range.");
	return _uPtrs[index];
}
