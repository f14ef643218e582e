// The display: its thread, which owns the application and window, and the caller's side.
#include "module/DispModule/Disp.h"

#include "module/DispModule/dispDocs.h"

#include "ZTci.h"

#include <stdexcept>

namespace py = pybind11;
namespace docs = ZTdocs::disp;

namespace
{

// The window asks these on its own thread; the flags never change after construction, so it
// sees the acquisition set up and never running.
PTbool acqIsSetup(void *userData)
{
	return static_cast<UserData *>(userData)->acqThreadQuit == 0;
}

PTbool acqIsRunning(void *userData)
{
	const auto *u = static_cast<UserData *>(userData);
	return u->acqThreadQuit == 0 && u->acqStarted == 1;
}

// Bytes from the array's data address to the end of its last element, walking forward: what
// the window may read from that address.
uint64_t forwardExtent(const py::array &a)
{
	if (a.size() == 0)
		return 0;
	uint64_t extent = uint64_t(a.itemsize());
	for (py::ssize_t d = 0; d < a.ndim(); ++d)
		if (a.strides(d) > 0)
			extent += uint64_t(a.shape(d) - 1) * uint64_t(a.strides(d));
	return extent;
}

void fail(UserData &u, const char *text)
{
	std::lock_guard hold(u.handles);
	u.failure = text;
}

// The display thread: creates the application and window, runs the event loop until Close or
// the user ends it, then destroys both. A handle is cleared as soon as it is destroyed.
void runDisplay(std::shared_ptr<UserData> u)
{
	struct Ended {
		UserData &u;
		~Ended()
		{
			std::lock_guard hold(u.handles);
			u.running = false;
		}
	} ended{*u};

	char *noArguments[] = {nullptr};
	PTApp app = nullptr;
	if (PTAppCreate(0, noArguments, &app) != PT_OK) {
		fail(*u, docs::kAppNotCreated);
		return;
	}
	{
		std::lock_guard hold(u->handles);
		u->app = app;
		u->appOpen = 1;
	}

	PTWindow window = nullptr;
	if (PTWindowCreate(app, &window, u.get()) != PT_OK) {
		std::lock_guard hold(u->handles);
		PTAppDestroy(app);
		u->app = nullptr;
		u->appOpen = 0;
		u->failure = docs::kWindowNotCreated;
		return;
	}
	PTSetFeatureBV(window, PT_WINDOW_BV_IS_SETUP, acqIsSetup);
	PTSetFeatureBV(window, PT_WINDOW_BV_IS_RUNNING, acqIsRunning);
	PTSendSignal(window, PT_WINDOW_FEATURE_SET_CHANGE);
	PTSetPropBool(window, PT_WINDOW_ACQUISITION_FRAMES_LOCKED, 1);
	PTSetPropBool(window, PT_WINDOW_PREVIEW_FRAME_RATE, 1);
	PTSetPropBool(window, PT_WINDOW_VISIBLE, 1);

	// The window is handed out once its features are in place, so that no frame is drawn
	// without them. A Close that came before the application existed finds it here.
	bool closing;
	{
		std::lock_guard hold(u->handles);
		u->window = window;
		u->dispOpen = 1;
		closing = u->closing;
	}
	if (!closing)
		PTAppExec(app, nullptr);

	{
		std::lock_guard hold(u->handles);
		if (PTWindowDestroy(window) != PT_OK) {
			u->failure = docs::kWindowNotClosed;
			return;
		}
		u->dispOpen = 0;
		u->window = nullptr;
	}
	std::lock_guard hold(u->handles);
	if (PTAppDestroy(app) != PT_OK) {
		u->failure = docs::kAppNotExited;
		return;
	}
	u->appOpen = 0;
	u->app = nullptr;
}

} // namespace

Disp::Disp() : _userData(std::make_shared<UserData>())
{
	_userData->rawImage.userData = _userData.get();
}

Disp::Disp(const BufferedAcquisition &bufAq) : Disp()
{
	_bufAq = std::make_unique<BufferedAcquisition>(bufAq);
	UserData &u = *_userData;
	u.sCIp = _bufAq->boardHandle();
	u.rawImage.width = _bufAq->getBoardInfo(enumInquireParams::XSize);
	u.rawImage.height = _bufAq->getBoardInfo(enumInquireParams::YSize);
	const tCIU64 bits = _bufAq->getBoardInfo(enumInquireParams::BitsPerPix);
	// The second-generation engine's 30-bit pixels hold red highest.
	const bool gen2 = BufferedAcquisition::secondGenerationFamily(
	    tCIU32(_bufAq->getBoardInfo(enumInquireParams::Model)));
	u.rawImage.format = PTFormat(bits == 30 && gen2 ? PT_FMT_HI_COLOR30 : bits);
}

Disp::~Disp()
{
	UserData &u = *_userData;
	if (u.DispThread.joinable()) {
		// A refused exit is tried again; a thread that still cannot be ended keeps the
		// record alive on its own.
		bool ending = false;
		for (int attempt = 0; attempt < 3 && !ending; ++attempt) {
			std::lock_guard hold(u.handles);
			if (u.appOpen) {
				ending = PTAppExit(u.app, 0) == PT_OK;
			} else {
				u.closing = true;
				ending = true;
			}
		}
		if (ending)
			u.DispThread.join();
		else
			u.DispThread.detach();
	}
	// A window that was never destroyed may still read the array: it is left alive.
	if (u.window)
		_shownArray.release();
}

void Disp::Open()
{
	UserData &u = *_userData;
	if (u.DispThread.joinable() || _joining)
		throw std::runtime_error(docs::kAlreadyOpen);
	{
		std::lock_guard hold(u.handles);
		u.running = true;
		u.closing = false;
		u.failure.clear();
		// Handles a failed destroy left behind are the last thread's: until the new thread
		// hands out its own, they would show the display open and take a Close's exit. A
		// window never destroyed may still read its array: it is left alive.
		if (u.window)
			_shownArray.release();
		u.window = nullptr;
		u.dispOpen = 0;
		u.app = nullptr;
		u.appOpen = 0;
	}
	u.DispThread = std::thread(runDisplay, _userData);
}

PTbool Disp::isOpen()
{
	UserData &u = *_userData;
	std::lock_guard hold(u.handles);
	if (!u.running || !u.dispOpen)
		return 0;
	return PTWindowIsGood(u.window) ? 1 : 0;
}

uint64_t Disp::frameBytes() const
{
	const PTRawImage &f = _userData->rawImage;
	uint64_t pixels = 0, bytes = 0;
	// A geometry past 64 bits fits no array.
	if (__builtin_mul_overflow(f.width, f.height, &pixels) ||
	    __builtin_mul_overflow(pixels, uint64_t(PTFormatBytesPerPixel(f.format)), &bytes))
		return UINT64_MAX;
	return bytes;
}

template <class T> void Disp::updateDisplay(py::array_t<T> buf)
{
	if (forwardExtent(buf) < frameBytes())
		throw std::invalid_argument(docs::kArrayTooSmall);
	UserData &u = *_userData;
	std::lock_guard serial(m);
	PTRC rc;
	{
		std::lock_guard hold(u.handles);
		u.rawImage.buffer = buf.data();
		rc = PTWindowSetNextFrame(u.window, &u.rawImage);
	}
	if (rc != PT_OK)
		throw std::runtime_error(CiErrStr(rc));
	// Once the next frame is set the window no longer reads the previous array.
	_shownArray = std::move(buf);
}

template void Disp::updateDisplay<uint8_t>(py::array_t<uint8_t>);
template void Disp::updateDisplay<uint16_t>(py::array_t<uint16_t>);

void Disp::Close()
{
	UserData &u = *_userData;
	{
		std::lock_guard hold(u.handles);
		if (u.appOpen) {
			if (PTAppExit(u.app, 0) != PT_OK)
				throw std::runtime_error(docs::kAppNotExited);
		} else {
			u.closing = true;
		}
	}
	if (u.DispThread.joinable()) {
		// Taken out under the interpreter lock, so that one Close alone waits for it.
		std::thread thread = std::move(u.DispThread);
		_joining = true;
		{
			py::gil_scoped_release released; // the thread never needs the interpreter
			thread.join();
		}
		_joining = false;
	}
	std::string failure;
	{
		std::lock_guard hold(u.handles);
		failure.swap(u.failure);
	}
	if (!u.window)
		_shownArray = py::object();
	if (!failure.empty())
		throw std::runtime_error(failure);
}
