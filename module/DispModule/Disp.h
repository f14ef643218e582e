// Disp: a window that shows the frames it is handed by address (Python clsDisp).
#pragma once

#include "module/BufAqModule/BufferedAcquisition.h"

#include "standin/Pictora/Pictora.h"

#include "ZTciTypes.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The record shared with the display library's callbacks and with the display thread. It lives
// on the heap and the thread holds it too, so a thread that cannot be ended never meets freed
// memory.
struct UserData {
	std::atomic<PTApp> app{nullptr};
	std::atomic<PTWindow> window{nullptr};
	PTRawImage rawImage{};
	tCIp sCIp = nullptr;
	PTbool acqThreadQuit = 0;
	PTbool acqStarted = 0;
	std::thread DispThread;

	std::atomic<PTbool> dispOpen{0};
	std::atomic<PTbool> appOpen{0};
	// Taken around every use of the handles from either thread, and by the display thread
	// while it destroys them: no caller ever hands the library a handle being destroyed.
	std::mutex handles;
	bool running = false; // the display thread has not ended
	bool closing = false; // Close came while no application existed
	std::string failure;  // the display thread's failure, raised by the next Close
};
using UserDataStruct = UserData;

class Disp
{
public:
	// No board: geometry 0 x 0 and format 0.
	Disp();
	// The board, geometry and pixel format of an acquisition object, through a copy that
	// shares its board; the board must be open.
	explicit Disp(const BufferedAcquisition &bufAq);
	// Ends the display thread as Close does.
	~Disp();
	Disp(const Disp &) = delete;
	Disp &operator=(const Disp &) = delete;

	// Starts the display thread; "Display already open." while an earlier one is not closed.
	void Open();
	// 1 while the window is up and usable.
	PTbool isOpen();
	// Hands the window the array's own memory, no copy; the array is kept alive until the
	// next Update or Close. Refused when it holds less than one frame.
	template <class T> void updateDisplay(pybind11::array_t<T> buf);
	// Ends the display thread and waits for it; raises a failure the thread met.
	void Close();

private:
	// Bytes of one frame of the display's geometry and format.
	uint64_t frameBytes() const;

	std::shared_ptr<UserData> _userData;
	tCIU32 _xsize = 0, _ysize = 0, _pixDepthDisplay = 0, _pixDepthImage = 0;
	std::mutex m; // serialises Update
	// A Close waits for the thread outside the interpreter lock; meanwhile another Open is
	// refused and another Close has nothing to wait for.
	bool _joining = false;
	std::unique_ptr<BufferedAcquisition> _bufAq; // shares the board record, keeps nothing open
	pybind11::object _shownArray;                // the memory the window reads
};
