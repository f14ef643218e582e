// Opening, closing and the identity and status queries of the acquisition object.
#include "module/BufAqModule/BufferedAcquisition.h"

#include "module/utils/boardCall.h"
#include "module/utils/consoleDialog.h"

#include "ZTci.h"

#include <cstring>

namespace py = pybind11;
using namespace ZTpy;

namespace
{

// Family codes by interface: Camera Link 1, 2, 3 and 7; CoaXPress 6, 8 and 9.
constexpr tCIU32 kCameraLinkFamilies = 0x8E;
constexpr tCIU32 kCoaXPressFamilies = 0x340;
constexpr tCIU32 kFirstGenerationFamilies = 0x0E;
constexpr tCIU32 kSecondGenerationFamilies = 0x3C0;

bool inFamilies(tCIU32 mask, tCIU32 brdType)
{
	return (mask >> (brdType & kCICT_VFGmask)) & 1;
}

tCIU32 bytesPerPixel(tCIU32 bits)
{
	return bits == 36 ? 6 : (bits + 7) / 8;
}

tCIU32 boardCount()
{
	tCIU32 count = 0;
	check(unlocked([&] { return CiSysVFGenum(&count); }));
	return count;
}

} // namespace

// One board as enumeration reports it.
struct BufferedAcquisition::tIdentity {
	tCIU32 type = 0, swDIP = 0, devNdx = 0;
	char busName[64] = {}, name[64] = {};

	tCIRC read(tCIU32 ordinal)
	{
		tCIU32 infoHi = 0, infoLo = 0, numa = 0;
		return unlocked([&] {
			return CiSysVFGinfo2(int(ordinal), &type, &swDIP, &devNdx, busName, &infoHi,
			                     &infoLo, name, &numa);
		});
	}
	std::string nameText() const { return std::string(name, strnlen(name, sizeof name)); }
};

BufferedAcquisition::BufferedAcquisition()
    : _board(std::make_shared<ZTboardRecord>()), dummyDataOwner(py::str(""))
{
}

void BufferedAcquisition::openDevice(tCIU32 deviceIndex, OpenOptions modeFlags)
{
	// Under the hold of the whole Open: a call on another thread sees the old board or the
	// new one, never the object between them. A second Open must not leave the first board
	// open and unreachable, with its claim.
	closeBoard(_board);
	// The buffers and the acquisition set up went with that board: none are set up on the next
	// one.
	_BrdSetup = _aqSetup = _userBuffers = false;
	dropFrames();
	tCIp handle = nullptr;
	check(unlocked([&] { return CiVFGopen(deviceIndex, tCIU32(modeFlags), &handle); }));
	// A record of its own (copies made before keep the closed one), with the object's lock.
	auto board = std::make_shared<ZTboardRecord>(_board->lockOwner);
	board->handle = handle;
	board->openFlags = tCIU32(modeFlags);
	board->open = true;
	_board = std::move(board);
}

void BufferedAcquisition::adopt(const tIdentity &id)
{
	_brdType = id.type;
	_swDIP = id.swDIP;
	_devNdx = id.devNdx;
	std::memcpy(_busName, id.busName, sizeof _busName);
	std::memcpy(_VFGname, id.name, sizeof _VFGname);
}

void BufferedAcquisition::openByIndex(int sNdx, OpenOptions modeFlags)
{
	openDevice(tCIU32(sNdx), modeFlags);
	// The board opened by device index is the enumerated one with that index: ordinals and
	// device indices differ wherever the numbering has gaps. Past the last ordinal the entry
	// reads its presets.
	const tCIU32 count = boardCount();
	tIdentity id;
	for (tCIU32 i = 0; i <= count; i++)
		if (id.read(i) == kCIEnoErr && id.devNdx == tCIU32(sNdx))
			break;
	adopt(id);
	setProperties();
}

void BufferedAcquisition::setProperties()
{
	_BrdProp._InterfaceType = inFamilies(kCoaXPressFamilies, _brdType) ? InterfaceType::CXP
	                          : inFamilies(kCameraLinkFamilies, _brdType)
	                              ? InterfaceType::CL
	                              : InterfaceType::Other;
	_BrdProp._ModelName.assign(_VFGname, strnlen(_VFGname, sizeof _VFGname));
	_BrdProp._FamilyName = inFamilies(kFirstGenerationFamilies, _brdType) ? "M52" : "GN2";
}

void BufferedAcquisition::Open(int sNdx, OpenOptions modeFlags)
{
	ZTboardHold hold(_board);
	openByIndex(sNdx, modeFlags);
	check(onOpenBoard(_board, [](tCIp h) { return CiVFGinitialize(h, nullptr); }));
}

void BufferedAcquisition::Open(int sNdx, const std::string &camFileName, OpenOptions modeFlags)
{
	ZTboardHold hold(_board);
	openByIndex(sNdx, modeFlags);
	std::string name = camFileName;
	check(onOpenBoard(_board, [&](tCIp h) { return CiVFGapplyCameraFile(h, name.data()); }));
}

void BufferedAcquisition::Open(bool CLonly, OpenOptions modeFlags)
{
	const tCIU32 count = boardCount();
	for (tCIU32 i = 0; i < count; i++) {
		tIdentity id;
		check(id.read(i));
		if (CLonly && !inFamilies(kCameraLinkFamilies, id.type))
			continue;
		consoleLine("Bd(" + std::to_string(i) + ") - " + id.nameText() + " - video" +
		            std::to_string(id.devNdx));
	}
	const tCIU32 choice = askBoardChoice(count);

	// The object takes the chosen board's identity only now: an interrupted dialog leaves it
	// as it was. Other threads wait only from here.
	ZTboardHold hold(_board);
	tIdentity id;
	id.read(choice);
	adopt(id);
	openDevice(_devNdx, modeFlags);
	setProperties();
	check(onOpenBoard(_board, [](tCIp h) { return CiVFGinitialize(h, nullptr); }));
}

void BufferedAcquisition::Close()
{
	ZTboardHold hold(_board);
	if (!closeBoard(_board))
		throw std::runtime_error(kBoardNotOpen);
	// The board is gone, and with it its frame table; the flags stay as they were.
	dropFrames();
}

bool BufferedAcquisition::isGen2()
{
	return onOpenBoard(_board, [](tCIp h) { return CiVFGtest(h, kCIVTT_Gn2, 0) != 0; });
}

tCIU64 BufferedAcquisition::getBoardInfo(enumInquireParams brdInqVariable)
{
	// The object's fields are read here, with the interpreter lock held.
	const tCIU32 family = _brdType & kCICT_VFGmask, swDIP = _swDIP;
	return onOpenBoard(_board, [&](tCIp h) -> tCIU64 {
		// The status is not checked: a value the board does not supply reads 0.
		auto ask = [h](tCIU32 key) {
			tCIU32 value = 0;
			CiCamFileInquire(h, key, &value);
			return tCIU64(value);
		};
		switch (brdInqVariable) {
		case enumInquireParams::Model:
			return family;
		case enumInquireParams::IDReg:
			return swDIP;
		case enumInquireParams::LUT:
			return 0; // no board of this system reports its LUT
		case enumInquireParams::XSize:
			return ask(kCIcamFile_hROIsize);
		case enumInquireParams::YSize:
			return ask(kCIcamFile_vROIsize);
		case enumInquireParams::Format:
			return ask(kCIcamFile_format);
		case enumInquireParams::BitsPerPix:
			return ask(kCIcamFile_bitsPerPix);
		case enumInquireParams::BytesPerPix:
			return bytesPerPixel(tCIU32(ask(kCIcamFile_bitsPerPix)));
		case enumInquireParams::AqTimeout:
			return ask(kCIcamFile_acqTimeout);
		case enumInquireParams::FrameSize: {
			const tCIU64 width = ask(kCIcamFile_hROIsize), height = ask(kCIcamFile_vROIsize);
			return width * height * bytesPerPixel(tCIU32(ask(kCIcamFile_bitsPerPix)));
		}
		case enumInquireParams::FrameWidth: {
			// The width in bytes, as documented: horizontal size times bytes per pixel.
			const tCIU64 width = ask(kCIcamFile_hROIsize);
			return width * bytesPerPixel(tCIU32(ask(kCIcamFile_bitsPerPix)));
		}
		case enumInquireParams::PackedPixels:
			return ask(kCIcamFile_packed);
		}
		return 0;
	});
}

bool BufferedAcquisition::secondGenerationFamily(tCIU32 brdType)
{
	return inFamilies(kSecondGenerationFamilies, brdType);
}

structAcqStatus BufferedAcquisition::statusOf(tCIU32 state, bool aqSetup)
{
	structAcqStatus status;
	switch (state & kCIAQSstateMask) {
	case kCIAQSidle:
	case kCIAQSsnapShotDone:
	case kCIAQScontinuousDone:
		status.Abort = (state & (kCIAQSaqUnderrun | kCIAQSaqAbort)) != 0;
		status.Stop = !status.Abort;
		break;
	case kCIAQSsnapShotInProcess:
	case kCIAQScontinuousInProcess:
		status.Start = true;
		break;
	default:
		status.Unknown = true;
	}
	status.Cleanup = !aqSetup;
	return status;
}

structAcqStatus BufferedAcquisition::getAcqStatus()
{
	tCIU32 state = 0, frames = 0, errors = 0;
	// Not refused when closed: the state then reads 0, which is Unknown.
	onBoard(_board, [&](tCIp h) { return CiAqGetStatus(h, &state, &frames, &errors); });
	return statusOf(state, _aqSetup);
}

std::vector<tCIU32> BufferedAcquisition::getCaptureStatus()
{
	tCIU32 state = 0, captured = 0, errors = 0, pending = 0;
	onBoard(_board, [&](tCIp h) {
		CiAqGetStatus(h, &state, &captured, &errors);
		return CiGetUndeliveredCount(h, &pending);
	});
	return {captured, pending};
}
