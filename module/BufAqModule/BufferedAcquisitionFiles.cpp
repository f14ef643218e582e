// TIFF files of the acquisition object's buffers: one buffer, a run of buffers, numbered files
// back.
#include "module/BufAqModule/BufferedAcquisition.h"

#include "module/utils/boardCall.h"
#include "module/utils/diskIO.h"
#include "module/utils/frameFileNames.h"

#include <stdexcept>

using namespace ZTpy;

namespace
{

constexpr char kUnsupportedExtension[] =
    "Unsupported Image file extension. Currently supported formats: TIFF.";

// Turns the writer's result into an exception that pybind11 hands to Python as RuntimeError; IO_OK
// simply returns.
void checkSaved(ZTIORC rc)
{
	switch (rc) {
	case IO_OK:
		return;
	case IO_FILE_ERR:
		throw std::runtime_error("Error opening file.");
	case IO_SAVE_ERR:
		throw std::runtime_error("Error while saving image.");
	default:
		throw std::runtime_error("Unknown error.");
	}
}

// An unsupported format or a size mismatch raises invalid_argument, which Python sees as
// ValueError; a file that can't be opened raises RuntimeError.
void checkRead(ZTIORC rc)
{
	switch (rc) {
	case IO_OK:
		return;
	case IO_FILE_ERR:
		throw std::runtime_error("Unable to open TIFF file.");
	case IO_FILE_FORMAT_ERR:
		throw std::invalid_argument(kUnsupportedExtension);
	case IO_IMG_DIM_ERR:
		throw std::invalid_argument(
		    "Image file dimensions don't match the Buffer dimensions");
	default:
		throw std::runtime_error("Unknown error.");
	}
}

} // namespace

void BufferedAcquisition::WriteBuffer(const std::string &fileName, tCIU32 bufferNumber,
                                      tCIU32 writeOptions)
{
	// One hold spans the checks, the frame address and the save, so the buffer that was checked is
	// the one written.
	ZTboardHold hold(_board);
	requireBuffers("Buffers not setup.");
	if (bufferNumber >= usableFrames())
		throw std::runtime_error("Buffer number out of range.");
	if (!hasTiffExtensionAnyCase(fileName))
		throw std::invalid_argument(kUnsupportedExtension);
	tCIU8 *frame = frameAt(bufferNumber);
	checkSaved(onOpenBoard(
	    _board, [&](tCIp h) { return SaveOneTIFF(h, frame, fileName, writeOptions); }));
}

void BufferedAcquisition::WriteBuffers(const std::string &fileName, tCIU32 StartNum,
                                       tCIU32 NumBuffers, tCIU32 writeOptions)
{
	ZTboardHold hold(_board);
	requireBuffers("Buffers not setup.");
	if (NumBuffers == 0)
		throw std::invalid_argument("The number of buffers must be greater than zero.");
	// Summed in 64 bits: StartNum 1 with NumBuffers 4294967295 gives 4294967296, where 32 bits
	// would wrap to 0 and pass the range test.
	const tCIU64 end = tCIU64(StartNum) + NumBuffers;
	if (StartNum >= usableFrames() || end > usableFrames())
		throw std::invalid_argument(
		    "Start buffer Index and/or number of buffers out of range.");
	if (!hasTiffExtensionAnyCase(fileName))
		throw std::invalid_argument(kUnsupportedExtension);
	// The index picks both the buffer and the file number: StartNum 5 with NumBuffers 2 writes
	// buffers 5 and 6 under names numbered 5 and 6. A failed save ends the loop, and the files
	// already written stay.
	for (tCIU32 i = StartNum; i < end; i++) {
		const std::string name = numberedFileName(fileName, i);
		tCIU8 *frame = frameAt(i);
		checkSaved(onOpenBoard(
		    _board, [&](tCIp h) { return SaveOneTIFF(h, frame, name, writeOptions); }));
	}
}

void BufferedAcquisition::ReadImageFiles(const std::string &fileName, tCIU32 NumImages)
{
	ZTboardHold hold(_board);
	requireBuffers("Buffers not allocated.");
	if (NumImages > usableFrames())
		throw std::invalid_argument(
		    "Number of images to be read is greater than the number of buffers allocated.");
	// Buffers mapped without write access are read only.
	if (NumImages && !_writeMapped && !_userBuffers)
		throw std::runtime_error("Buffers not writable.");
	// All names are worked out before the first read. Name k fills buffer k, counting from buffer
	// 0 whatever number the first file carries; a failed read leaves the earlier buffers already
	// overwritten.
	const std::vector<std::string> names = followingFileNames(fileName, NumImages);
	for (tCIU32 k = 0; k < NumImages; k++) {
		tCIU8 *frame = frameAt(k);
		checkRead(
		    onOpenBoard(_board, [&](tCIp h) { return ReadOneTIFF(h, frame, names[k]); }));
	}
}
