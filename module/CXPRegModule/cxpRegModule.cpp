// The CXPReg submodule: clsDevice, its constructors and methods in registration order.
#include "module/CXPRegModule/cxpRegModule.h"

#include "module/CXPRegModule/Device.h"
#include "module/CXPRegModule/cxpRegDocs.h"

#include <pybind11/stl.h>

namespace py = pybind11;
namespace docs = ZTdocs::cxpReg;

// Registers the class with both constructors and every register method. The constructor from an
// acquisition object needs BufferedAcquisition to be registered with pybind11 by the time a script
// calls it; otherwise that call raises TypeError.
void init_CXPRegModule(py::module_ &module)
{
	// The class is registered on m, so scripts reach it as CXPReg.clsDevice.
	py::module_ m = module.def_submodule("CXPReg", docs::kSubmodule);
	using tBytes = std::vector<tCIU8>;
	// Overloads of one name differ in argument count: CXPWriteReg with two arguments is address
	// and value, with three the link comes first. Each py::arg list must follow the C++ parameter
	// order, as names bind by position. The data writes rely on pybind11/stl.h to turn a Python
	// list into a vector; without it they would raise TypeError.
	py::class_<Device>(m, "clsDevice", docs::kDevice)
	    .def(py::init<>())
	    .def(py::init<const BufferedAcquisition &>())
	    .def("Open", &Device::Open, docs::kOpen)
	    .def("Close", &Device::Close, docs::kClose)
	    .def("isCXP", &Device::isCXP, docs::kIsCXP)
	    .def("CXPReadReg", py::overload_cast<tCIU32>(&Device::CXPReadReg), py::arg("address"),
	         docs::kCXPReadReg)
	    .def("CXPReadReg", py::overload_cast<tCIU32, tCIU32>(&Device::CXPReadReg),
	         py::arg("link"), py::arg("address"), docs::kCXPReadRegLink)
	    .def("CXPReadData", py::overload_cast<tCIU32, tCIU32>(&Device::CXPReadData),
	         py::arg("address"), py::arg("bytes"), docs::kCXPReadData)
	    .def("CXPReadData", py::overload_cast<tCIU32, tCIU32, tCIU32>(&Device::CXPReadData),
	         py::arg("link"), py::arg("address"), py::arg("bytes"), docs::kCXPReadDataLink)
	    .def("CXPWriteReg", py::overload_cast<tCIU32, tCIU32>(&Device::CXPWriteReg),
	         py::arg("address"), py::arg("value"), docs::kCXPWriteReg)
	    .def("CXPWriteReg", py::overload_cast<tCIU32, tCIU32, tCIU32>(&Device::CXPWriteReg),
	         py::arg("link"), py::arg("address"), py::arg("value"), docs::kCXPWriteRegLink)
	    .def("CXPWriteData", py::overload_cast<tCIU32, tBytes>(&Device::CXPWriteData),
	         py::arg("address"), py::arg("data"), docs::kCXPWriteData)
	    .def("CXPWriteData", py::overload_cast<tCIU32, tCIU32, tBytes>(&Device::CXPWriteData),
	         py::arg("link"), py::arg("address"), py::arg("data"), docs::kCXPWriteDataLink);
}
