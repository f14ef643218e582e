// Frame buffers of the acquisition object: set-up, numpy views over them, clean-up, zeroing.
#include "module/BufAqModule/BufferedAcquisition.h"

#include "module/utils/boardCall.h"

#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"

#include "ZTci.h"
#include "ZTciIface.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace py = pybind11;
using namespace ZTpy;

namespace
{

constexpr char kBuffersNotSetup[] = "Buffers not setup.";

// A count the board would take as about four thousand million buffers.
void requireCount(int numBuffers)
{
	if (numBuffers < 0)
		throw py::value_error("The number of buffers must not be negative.");
}

// The base object of one set-up's views: an empty string, as it always was, that also holds
// what the views read (the address range of driver buffers, the caller's array) until the last
// view, and every view made from one, is gone.
py::object viewOwner(py::object held)
{
	// Made once, with the interpreter lock held, and kept for the process's life.
	static py::object *type = new py::object(py::module_::import("builtins").attr("type")(
	    "FrameViewOwner",
	    py::make_tuple(py::reinterpret_borrow<py::object>(
	        reinterpret_cast<PyObject *>(&PyUnicode_Type))),
	    py::dict(py::arg("__module__") = "ZTModule.BufferAcquisition")));
	py::object owner = (*type)("");
	owner.attr("_held") = std::move(held);
	return owner;
}

py::object viewOwner(const std::shared_ptr<ZTviewRange> &range)
{
	return viewOwner(py::capsule(new std::shared_ptr<ZTviewRange>(range), [](void *p) {
		delete static_cast<std::shared_ptr<ZTviewRange> *>(p);
	}));
}

// The driver's mapping unit, from its static status: the board spaces the frames of user memory
// by the frame size rounded up to it. 0 when the driver does not answer.
size_t mappingUnit(tCIp h)
{
	int fd = -1;
	tZTstatusStatic status{};
	if (CiVFGfileDescriptor(h, &fd) != kCIEnoErr || fd < 0 ||
	    ZTdevice().ioctl(fd, ZT_GET_STATUS_STATIC, &status) != 0)
		return 0;
	return status.mappingUnit;
}

// Where the board's DMA set-up puts frames in the caller's memory: the driver's user buffer, 0
// for none; false when the driver does not answer.
bool boardUserBuffer(tCIp h, uint64_t &address)
{
	int fd = -1;
	tZTstatusDynamic status{};
	if (CiVFGfileDescriptor(h, &fd) != kCIEnoErr || fd < 0 ||
	    ZTdevice().ioctl(fd, ZT_GET_STATUS_DYNAMIC, &status) != 0)
		return false;
	address = status.userBuffer;
	return true;
}

// What the board answers a user set-up of no frames.
constexpr tCIRC kNoUserFrames = EINVAL;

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

tCIU32 BufferedAcquisition::usableFrames() const
{
	if (_userBuffers)
		return _userCount;
	if (!_uPtrs)
		return 0;
	return _numBuffers < _nPtrs ? _numBuffers : _nPtrs;
}

tCIU8 *BufferedAcquisition::frameAt(tCIU32 i) const
{
	return _userBuffers ? _userFrames + size_t(i) * _userSpacing : _uPtrs[i];
}

void BufferedAcquisition::dropFrames()
{
	_writeMapped = false;
	_uPtrs = nullptr;
	_nPtrs = 0;
	_userFrames = nullptr;
	_userSpacing = 0;
	_userCount = 0;
}

void BufferedAcquisition::releaseBuffers()
{
	if (!_board->userMemory.empty())
		onOpenBoard(_board, [](tCIp h) { return endWritesIntoUserMemory(h); });
	if (_uPtrs)
		check(onOpenBoard(_board, [](tCIp h) { return CiUnmapFrameBuffers(h); }));
	_board->dropViews();
	dropFrames();
	keepWhatTheBoardHolds();
}

void BufferedAcquisition::keepWhatTheBoardHolds()
{
	uint64_t address = 0;
	if (onOpenBoard(_board, [&](tCIp h) { return boardUserBuffer(h, address); }))
		dropUserMemory(_board->letGoUserMemoryBut(address));
}

void BufferedAcquisition::placeUserFrames(tCIU8 *data, size_t bytes, const tViewGeometry &g,
                                          size_t unit)
{
	// The mapping aims every frame pointer of user memory at one frame of the library's own.
	// The board puts frame i of the caller's memory i frame sizes, each rounded up to the
	// driver's mapping unit, after its start.
	const size_t frame = size_t(g.height) * g.stride;
	if (!g.known || frame == 0 || unit == 0)
		return;
	_userFrames = data;
	_userSpacing = (frame + unit - 1) / unit * unit;
	// Never a frame that would reach past the array, whatever the board accepted.
	const tCIU32 wanted = _numBuffers < _nPtrs ? _numBuffers : _nPtrs;
	while (_userCount < wanted && size_t(_userCount) * _userSpacing + frame <= bytes)
		_userCount++;
}

void BufferedAcquisition::requireUserMemory(const tCIU8 *data, tCIU64 bytes, int numBuffers,
                                            tCIU32 xsize, tCIU32 ysize, tCIU64 unit)
{
	if (!(_board->openFlags & tCIU32(OpenOptions::Exclusive)))
		check(kCIEexclusiveFail);
	if (numBuffers == 0)
		check(kNoUserFrames);
	const tCIU64 width = xsize ? xsize : getBoardInfo(enumInquireParams::XSize);
	const tCIU64 height = ysize ? ysize : getBoardInfo(enumInquireParams::YSize);
	const tCIU64 bits = getBoardInfo(enumInquireParams::BitsPerPix);
	// A row as the board stores it: whole bytes a pixel (2 for 10 and 12 bits), or packed bits
	// on a second-generation board whose camera file packs them.
	const tCIU32 packed = tCIU32(getBoardInfo(enumInquireParams::PackedPixels));
	const bool packedRows = secondGenerationFamily(_brdType) && packed != 0 && packed != ~0u;
	// Each frame rounded up to the mapping unit, and the memory's offset into its first unit.
	tCIU64 row = 0, frame = 0, need = 0;
	bool over = packedRows ? __builtin_mul_overflow(width, bits, &row)
	                       : __builtin_mul_overflow(width,
	                                                getBoardInfo(enumInquireParams::BytesPerPix),
	                                                &row);
	if (packedRows)
		row /= 8;
	over = over || __builtin_mul_overflow(row, height, &frame);
	if (unit) {
		over = over || __builtin_add_overflow(frame, unit - 1, &frame);
		frame -= frame % unit;
	}
	over = over || __builtin_mul_overflow(frame, tCIU64(numBuffers), &need);
	if (need && unit)
		over = over || __builtin_add_overflow(need, reinterpret_cast<uintptr_t>(data) % unit,
		                                      &need);
	if (over || need > bytes)
		check(kCIEinvalidArg);
}

std::shared_ptr<ZTviewRange> BufferedAcquisition::viewRange(size_t viewBytes, tCIU32 count)
{
	tCIU8 *first = nullptr, *last = nullptr;
	for (tCIU32 i = 0; i < count && i < usableFrames(); i++) {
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

template <class Configure>
void BufferedAcquisition::configureAndMap(Configure &&configure, tCIU32 writeAccess,
                                          py::object memory, const void *data, tCIU64 bytes)
{
	// The board refuses a new set-up while the old buffers are mapped: they go first, and
	// the old views read zeros from here on. The arguments were checked before.
	const bool letGo = _board->mapped;
	if (letGo)
		releaseBuffers();
	// A refusal after the old buffers went leaves no set-up: none can be reached any more.
	auto checkStep = [&](tCIRC rc) {
		if (rc != kCIEnoErr && letGo)
			_BrdSetup = false;
		check(rc);
	};
	// Held before the board has it: the board may take it and refuse a later step. Whatever
	// the answer, an array stays held only while the board's set-up names it.
	if (memory)
		_board->holdUserMemory(memory.ptr(), data, bytes);
	const tCIRC configured = onOpenBoard(_board, configure);
	keepWhatTheBoardHolds();
	checkStep(configured);
	_BrdSetup = true;
	_userBuffers = bool(memory);
	dropFrames();
	// No buffers, nothing to map: the board library refuses a map of none.
	if (_numBuffers == 0)
		return;
	tCIU32 count = 0;
	tCIU8 **table = nullptr;
	checkStep(onOpenBoard(
	    _board, [&](tCIp h) { return CiMapFrameBuffers(h, writeAccess, &count, &table); }));
	_board->mapped = true;
	_nPtrs = count;
	_uPtrs = table;
	_writeMapped = writeAccess != 0;
}

py::list BufferedAcquisition::BufferSetup(int numBuffers, tCIU32 xoffset, tCIU32 yoffset,
                                          tCIU32 xsize, tCIU32 ysize)
{
	py::list views;
	ZTboardHold hold(_board);
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	requireCount(numBuffers);
	_numBuffers = tCIU32(numBuffers);
	configureAndMap(
	    [&](tCIp h) {
		    return CiDrvrBuffConfigure(h, tCIU32(numBuffers), xoffset, xsize, yoffset,
		                               ysize);
	    },
	    1, py::object(), nullptr, 0);

	const tViewGeometry g = viewGeometry();
	const py::ssize_t H = g.height, W = g.width, S = g.stride;
	const tCIU32 B = g.bytesPerPixel;
	if (B == 4 || B == 5 || B > 6)
		return views; // no view for this depth; the buffers are set up all the same
	const std::shared_ptr<ZTviewRange> range = viewRange(g.bytes(), tCIU32(numBuffers));
	if (!range)
		return views;
	const py::object owner = viewOwner(range);
	for (tCIU32 i = 0; i < usableFrames(); i++) {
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
	ZTboardHold hold(_board);
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	// The board writes into the array itself: a copy would be freed under it.
	if (!bufArray.writeable())
		throw py::type_error("bufArray must be a writable array.");
	const tCIU32 B = tCIU32(getBoardInfo(enumInquireParams::BytesPerPix));
	// A uint16 view of 1, 3, 4 or 5 bytes a pixel would reach past the end of its frame.
	if (sizeof(T) == 2 && B != 2 && B < 6)
		throw py::value_error("A uint16 array needs 2 or at least 6 bytes per pixel.");
	requireCount(numBuffers);
	tCIU8 *data = reinterpret_cast<tCIU8 *>(bufArray.mutable_data());
	const tCIU64 bytes = tCIU64(bufArray.size()) * sizeof(T);
	// The driver's granule: it checks the array and places the frames.
	const size_t unit = onOpenBoard(_board, [](tCIp h) { return mappingUnit(h); });
	requireUserMemory(data, bytes, numBuffers, xsize, ysize, unit);
	_numBuffers = tCIU32(numBuffers);
	configureAndMap(
	    [&](tCIp h) {
		    return CiUserBuffConfigure(h, tCIU32(numBuffers), data, bytes, xoffset, xsize,
		                               yoffset, ysize);
	    },
	    1, bufArray, data, bytes);

	const tViewGeometry g = viewGeometry();
	placeUserFrames(data, size_t(bytes), g, unit);
	if (g.known && B >= 1 && _userCount) {
		const py::object owner = viewOwner(bufArray);
		const py::ssize_t H = g.height, W = g.width, S = g.stride, item = sizeof(T);
		for (tCIU32 i = 0; i < _userCount; i++) {
			void *frame = frameAt(i);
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
	ZTboardHold hold(_board);
	requireBuffers(kBuffersNotSetup);
	releaseBuffers();
	_BrdSetup = false;
}

void BufferedAcquisition::GPUDBufferSetup(py::array_t<tCIU32, py::array::c_style> BufArr,
                                          int numBuffers, tCIU32 bytesPerBufPtr, tCIU32 xoffset,
                                          tCIU32 yoffset, tCIU32 xsize, tCIU32 ysize)
{
	ZTboardHold hold(_board);
	if (!_board->open)
		throw std::runtime_error(kBoardNotOpen);
	requireCount(numBuffers);
	_numBuffers = tCIU32(numBuffers);
	auto *table = reinterpret_cast<tCIU8 **>(BufArr.mutable_data());
	configureAndMap(
	    [&](tCIp h) {
		    return CiGPUDbuffConfigure(h, tCIU32(numBuffers), table, bytesPerBufPtr,
		                               xoffset, xsize, yoffset, ysize);
	    },
	    0, py::object(), nullptr, 0);
}

void BufferedAcquisition::ClearBuffers()
{
	ZTboardHold hold(_board);
	requireBuffers("Buffers not allocated.");
	if (!_writeMapped && !_userBuffers)
		return;
	const tViewGeometry g = viewGeometry();
	const size_t bytes = g.bytes();
	if (bytes == 0)
		return;
	for (tCIU32 i = 0; i < usableFrames(); i++)
		std::memset(frameAt(i), 0, bytes);
}

tCIU8 *BufferedAcquisition::getBuffer(tCIU32 index) const
{
	if (index >= usableFrames())
		throw std::out_of_range("Buffer number out of range.");
	return frameAt(index);
}
