// Opening and closing of the CoaXPress register device.
#include "module/CXPRegModule/Device.h"

#include "module/utils/boardCall.h"

#include <stdexcept>

Device::Device() : _BufAq(std::make_unique<BufferedAcquisition>())
{
}

Device::Device(const BufferedAcquisition &acq)
    : _BufAq(std::make_unique<BufferedAcquisition>(acq)), _boardTakenOver(acq.isBoardOpen())
{
}

void Device::Open()
{
	if (_BufAq->isBoardOpen()) {
		openMethodCalledFlag = false;
	} else if (_boardTakenOver) {
		// Closed through the acquisition object it came from.
		throw std::runtime_error(ZTpy::kBoardNotOpen);
	} else {
		try {
			_BufAq->Open(false, OpenOptions::Initialize);
		} catch (const pybind11::error_already_set &) {
			throw; // Ctrl-C in the dialog stays a KeyboardInterrupt
		} catch (const std::exception &e) {
			// A board opened before the failure belongs to this object: Close closes
			// it.
			if (_BufAq->isBoardOpen())
				openMethodCalledFlag = true;
			throw std::runtime_error(e.what());
		}
		openMethodCalledFlag = true;
	}
	_BrdCXP = _BufAq->getProperties()._InterfaceType == InterfaceType::CXP;
	if (!_BrdCXP)
		throw std::runtime_error("Error creating CXP Device interface.");
}

void Device::Close()
{
	if (openMethodCalledFlag)
		_BufAq->Close();
}
