// Opening and closing a GenTL device, and its node names and nodes.
#include "module/ZTGTLUtilitiesModule/ZTGTLDevice.h"

#include "module/ZTGTLUtilitiesModule/BaseNode.h"
#include "module/ZTGTLUtilitiesModule/gtlReads.h"
#include "module/utils/boardCall.h"

#include <stdexcept>

namespace
{

constexpr char kNameEmpty[] = "Node name argument empty.";

} // namespace

ZTGTLUtilBd GTLAcquisition::boardHandle() const
{
	return ZTpy::onBoard(_board, [](tCIp handle) { return handle; });
}

ZTGTLDevice::ZTGTLDevice()
{
	// The acquisition object is built after this field: take its number once it exists.
	_BrdNum = _aqObj.getBoardNumber();
}

void ZTGTLDevice::openLibraryDevice(const char *refusal)
{
	_hBoard = _aqObj.boardHandle();
	_BrdNum = _aqObj.getBoardNumber();
	ZTGTLDev device = nullptr;
	const ZTGTLUtilBd board = _hBoard;
	if (onBoard([&] { return ZTGTLDevOpen(board, &device); }) != ZTGTL_SUCCESS)
		throw std::runtime_error(refusal);
	_hZTGTLDevice = device;
	_Open = 1;
	_deviceOpen = std::make_shared<std::atomic<bool>>(true);
}

void ZTGTLDevice::Open()
{
	if (_Open)
		Close();
	_aqObj.Open(false, OpenOptions::Initialize);
	openLibraryDevice("Error opening ZTGTL device..");
}

void ZTGTLDevice::Open(ZTGTLUtilU32 boardNumber)
{
	if (_Open)
		Close();
	_aqObj.Open(int(boardNumber), OpenOptions::Initialize);
	openLibraryDevice("Error opening ZTGTL device.");
}

void ZTGTLDevice::Close()
{
	const ZTGTLDev device = _hZTGTLDevice;
	const std::shared_ptr<std::atomic<bool>> open = _deviceOpen;
	if (onBoard([&] {
		    const ZTGTLUtilStatus rc = ZTGTLDevClose(device);
		    // Its nodes reach nothing from here on: they refuse instead.
		    if (rc == ZTGTL_SUCCESS && open)
			    *open = false;
		    return rc;
	    }) != ZTGTL_SUCCESS)
		throw std::runtime_error("Error closing ZTGTL device.");
	// The library's device is gone: a board close that fails below must not leave a handle
	// that every later Close and Open would trip over.
	_Open = 0;
	_hZTGTLDevice = nullptr;
	_aqObj.Close();
}

std::vector<std::string> ZTGTLDevice::GetNodeNames() const
{
	const ZTGTLDev device = _hZTGTLDevice;
	return onBoard([&] {
		ZTGTLUtilU64 count = 0;
		if (ZTGTLDevNodeEnum(device, &count) != ZTGTL_SUCCESS)
			throw std::runtime_error("Error getting number of nodes.");
		std::vector<std::string> names;
		for (ZTGTLUtilU64 i = 0; i < count; i++) {
			std::string name;
			ZTgtl::readNodeName(device, i, name); // a refused name reads ""
			names.push_back(std::move(name));
		}
		return names;
	});
}

ZTGTLUtilBool ZTGTLDevice::nodeExists(const std::string &name) const
{
	if (name.empty())
		throw std::invalid_argument(kNameEmpty);
	const ZTGTLDev device = _hZTGTLDevice;
	return onBoard([&] { return ZTGTLDevNodeExists(device, name.c_str()); });
}

BaseNode ZTGTLDevice::getNode(const std::string &name) const
{
	if (name.empty())
		throw std::invalid_argument(kNameEmpty);
	ZTGTLNode node = nullptr;
	const ZTGTLDev device = _hZTGTLDevice;
	if (onBoard([&] { return ZTGTLNodeOpen(device, name.c_str(), &node); }) != ZTGTL_SUCCESS)
		throw std::runtime_error("Error opening node.");
	return BaseNode(_hBoard, *this, node);
}
