// BufferedAcquisition: the Python program's hold on one board (Python clsBufferedAcquisition).
#pragma once

#include "module/BufAqModule/BoardProperties.h"
#include "module/BufAqModule/ExposureControl.h"
#include "module/BufAqModule/bufAqEnums.h"
#include "module/BufAqModule/structAcqStatus.h"
#include "module/utils/boardRecord.h"

#include "ZTciTypes.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

class BufferedAcquisition
{
public:
	BufferedAcquisition();

	// Console dialog: lists the boards (CoaXPress ones too unless CLonly), opens the choice.
	void Open(bool CLonly, OpenOptions modeFlags);
	// Opens /dev/video<sNdx> and initialises it from its default configuration.
	void Open(int sNdx, OpenOptions modeFlags);
	// Opens /dev/video<sNdx> and configures it from the camera file.
	void Open(int sNdx, const std::string &camFileName, OpenOptions modeFlags);
	void Close();

	bool isBoardOpen() const { return _board->open; }
	// The open board's handle, null when none is open.
	tCIp boardHandle() const { return _board->handle; }
	// The record of the board, whose lock every call into the C interface on it takes.
	const ZTpy::ZTboardRef &boardRecord() const { return _board; }
	bool isBoardSetup() const { return _BrdSetup; }
	bool isAqSetup() const { return _aqSetup; }
	void AqSetupFlag(bool val) { _aqSetup = val; }
	tCIU32 getBoardNumber() const { return _devNdx; }
	bool isGen2();
	// Answers in 64 bits: a frame size can pass 4 GiB.
	tCIU64 getBoardInfo(enumInquireParams brdInqVariable);
	BoardProperties getProperties() const { return _BrdProp; }
	structAcqStatus getAcqStatus();
	// [frames captured, frames not yet delivered]; 0 where the board does not answer.
	std::vector<tCIU32> getCaptureStatus();

	// Buffers in the driver's memory, one numpy view over each (none for 4 or 5 bytes a pixel).
	pybind11::list BufferSetup(int numBuffers, tCIU32 xoffset, tCIU32 yoffset, tCIU32 xsize,
	                           tCIU32 ysize);
	// Buffers in the caller's array, used in place: it must be C-contiguous and writable (else
	// TypeError), and it is kept alive while the board may write into it, whether or not this
	// object lives (module/README.md). The views, the files and the zeroing work on the caller's
	// frames, where the board writes them. What the board would refuse for the board's open, the
	// count or the array's size is refused before the buffers in use go.
	template <class T>
	pybind11::list BufferSetupUser(pybind11::array_t<T, pybind11::array::c_style> bufArray,
	                               int numBuffers, tCIU32 xoffset, tCIU32 yoffset, tCIU32 xsize,
	                               tCIU32 ysize);
	// Views of driver buffers read zeros after this, after Close and after the next set-up;
	// views of the caller's array stay views of it. An acquisition into the caller's array is
	// aborted first, so that the board writes there no more.
	void BufferCleanup();
	void GPUDBufferSetup(pybind11::array_t<tCIU32, pybind11::array::c_style> BufArr,
	                     int numBuffers, tCIU32 bytesPerBufPtr, tCIU32 xoffset, tCIU32 yoffset,
	                     tCIU32 xsize, tCIU32 ysize);
	// Zeroes each mapped buffer's frame; nothing on buffers mapped without write access.
	void ClearBuffers();
	tCIU32 getNumBuffers() const { return _numBuffers; }
	// Raises std::out_of_range past the buffers mapped.
	tCIU8 *getBuffer(tCIU32 index) const;
	tCIU8 **getBufArray() const { return _uPtrs; }

	// Trigger mode 5 is refused before the board is touched; a polarity other than 0 or 1 is
	// refused after the mode is set.
	void SetTriggerMode(int triggerMode, int triggerPolarity);
	// A set-up that matches no mode answers Unknown.
	TriggerModes GetTriggerMode();
	TriggerPolarity GetTriggerPolarity();
	// One pulse of the software trigger; needs buffers.
	void IssueSoftwareTrigger();
	ExposureControl GetExposureControl();
	void SetExposureControl(ExposureControl exp);

	// TIFF files of the buffers.
	void WriteBuffer(const std::string &fileName, tCIU32 bufferNumber, tCIU32 writeOptions);
	void WriteBuffers(const std::string &fileName, tCIU32 StartNum, tCIU32 NumBuffers,
	                  tCIU32 writeOptions);
	void ReadImageFiles(const std::string &fileName, tCIU32 NumImages);

	// The status flags of a board state word, as GetAcqStatus answers them.
	static structAcqStatus statusOf(tCIU32 state, bool aqSetup);
	// Families 6 to 9 have the second-generation engine and I/O (the trait kCIVTT_Gn2 is
	// false on Orvik, so the family decides).
	static bool secondGenerationFamily(tCIU32 brdType);

	// Fields of the family's register-field table: a "register ID" is a field index.
	std::string RegName(tCIU32 RegID);
	// All ones for an index the table lacks.
	tCIU32 RegFieldWidth(tCIU32 regId);
	int RegId(const std::string &name);
	tCIU32 RegPeek(tCIU32 RegID);
	void RegPoke(tCIU32 RegID, tCIU32 value);

	// The camera's register and data space over the CoaXPress control channel, on the camera's
	// master link unless a link is named. Each call waits for the camera's acknowledgement.
	tCIU32 CXPReadReg(tCIU32 address);
	tCIU32 CXPReadReg(tCIU32 link, tCIU32 address);
	void CXPWriteReg(tCIU32 address, tCIU32 value);
	void CXPWriteReg(tCIU32 link, tCIU32 address, tCIU32 value);
	// `bytes` must be a multiple of 4; answers the bytes read as a list of ints.
	pybind11::list CXPReadData(tCIU32 address, tCIU32 bytes);
	pybind11::list CXPReadData(tCIU32 link, tCIU32 address, tCIU32 bytes);
	// Sends the bytes as given, any number of them.
	void CXPWriteData(tCIU32 address, std::vector<tCIU8> data);
	void CXPWriteData(tCIU32 link, tCIU32 address, std::vector<tCIU8> data);

protected:
	// Board open, then buffers set up ("Board not open.", else `notSetUp`).
	void requireBuffers(const char *notSetUp) const;
	// The buffers the views, the files and the zeroing may use, 0 to usableFrames() - 1, and
	// where buffer i starts: in the caller's array for user buffers, else in the mapping.
	tCIU32 usableFrames() const;
	tCIU8 *frameAt(tCIU32 i) const;

	// Handle, open flag and lock, shared with every copy of this object.
	ZTpy::ZTboardRef _board;
	tCIU32 _brdType = 0; // family code in the low five bits, plus kCICT_isMaster
	tCIU32 _swDIP = 0;
	tCIU32 _devNdx = 0xFFFFFFFFu;
	char _busName[64] = {};
	char _VFGname[64] = {};
	tCIU32 _numBuffers = 0;
	tCIU32 _nPtrs = 0;
	tCIU8 **_uPtrs = nullptr; // belongs to the board object
	bool _BrdSetup = false;
	bool _aqSetup = false;
	bool _userBuffers = false;
	bool _writeMapped = false; // the mapping has write access
	// The caller's frames: the first at the array's start, each a whole number of the driver's
	// mapping units after the one before, as many as the board counts and the array holds.
	tCIU8 *_userFrames = nullptr;
	size_t _userSpacing = 0;
	tCIU32 _userCount = 0;
	BoardProperties _BrdProp;
	// The empty string of the object; each set-up's views have an empty string of their own as
	// their base, which holds what they read (viewOwner).
	pybind11::str dummyDataOwner;

private:
	struct tIdentity;
	struct tViewGeometry;

	// Configures with `configure(handle)`, into the caller's `memory` (`bytes` at `data`) when
	// there is one, then maps: the common steps of every set-up, run under a hold of the board.
	template <class Configure>
	void configureAndMap(Configure &&configure, tCIU32 writeAccess, pybind11::object memory,
	                     const void *data, tCIU64 bytes);
	// Refuses, as the board would once the buffers in use went, user memory on a board opened
	// without Exclusive, a count of 0, and `bytes` at `data` short of `numBuffers` frames of
	// `xsize` × `ysize` (0: the camera file's) by the board's own rule, `unit` the driver's
	// mapping unit.
	void requireUserMemory(const tCIU8 *data, tCIU64 bytes, int numBuffers, tCIU32 xsize,
	                       tCIU32 ysize, tCIU64 unit);
	// The buffers of the set-up go: an acquisition into the caller's memory ends first (without
	// buffers it could neither be stopped nor go on into memory the caller may free), the board
	// unmaps them, which also lets user memory go, and their views read zeros from here on. A
	// refusal of the unmap raises and leaves them as they were.
	void releaseBuffers();
	// Keeps of the caller's arrays only the one the board's set-up writes into now (all of them
	// when the driver does not say).
	void keepWhatTheBoardHolds();
	// Forgets the frames of the last set-up: the board's table and the caller's frames.
	void dropFrames();
	// Where the caller's frames lie in `data`, `bytes` long, once the board took it with
	// geometry `g`, frames `unit` (the driver's mapping unit) apart at least.
	void placeUserFrames(tCIU8 *data, size_t bytes, const tViewGeometry &g, size_t unit);
	// The range of the first `count` mapped buffers, `viewBytes` from each; null for none. The
	// board record holds it until the buffers go.
	std::shared_ptr<ZTpy::ZTviewRange> viewRange(size_t viewBytes, tCIU32 count);
	tViewGeometry viewGeometry();

	// Closes the board the object holds, then opens the device into a record of its own that
	// keeps the object's lock. Called under a hold of the board.
	void openDevice(tCIU32 deviceIndex, OpenOptions modeFlags);
	// The common steps of both Open forms by device index, up to the configuration.
	void openByIndex(int sNdx, OpenOptions modeFlags);
	void adopt(const tIdentity &id);
	// Interface type and family name from the family code; model name from the board name.
	void setProperties();
};
