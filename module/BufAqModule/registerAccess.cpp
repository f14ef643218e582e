// The acquisition object's register-field and CoaXPress camera methods, in registration order.
#include "module/BufAqModule/registerAccess.h"

#include "module/BufAqModule/registerAccessDocs.h"

#include <pybind11/stl.h>

namespace py = pybind11;
namespace docs = ZTdocs::bufAq;

// Binds member functions of BufferedAcquisition to Python names on the class object it is given,
// pairing each with its docstring. The CoaXPress names are bound twice, and pybind11 picks the
// form at call time by the arguments; the two forms of a name differ in argument count, so neither
// can hide the other. The stl.h include is what lets a Python list arrive as the byte vector of
// CXPWriteData.
void addRegisterAccess(py::class_<BufferedAcquisition> &c)
{
	using BA = BufferedAcquisition;
	using tBytes = std::vector<tCIU8>;
	// Where a link is taken it comes first, so position matters: CXPReadReg(1, 4096) reads address
	// 4096 on link 1, while CXPReadData(4096, 8) reads 8 bytes from address 4096 on the master
	// link.
	c.def("CXPReadReg", py::overload_cast<tCIU32>(&BA::CXPReadReg), py::arg("address"),
	      docs::kCXPReadReg)
	    .def("CXPReadReg", py::overload_cast<tCIU32, tCIU32>(&BA::CXPReadReg), py::arg("link"),
	         py::arg("address"), docs::kCXPReadRegLink)
	    .def("CXPReadData", py::overload_cast<tCIU32, tCIU32>(&BA::CXPReadData),
	         py::arg("address"), py::arg("bytes"), docs::kCXPReadData)
	    .def("CXPReadData", py::overload_cast<tCIU32, tCIU32, tCIU32>(&BA::CXPReadData),
	         py::arg("link"), py::arg("address"), py::arg("bytes"), docs::kCXPReadDataLink)
	    .def("CXPWriteReg", py::overload_cast<tCIU32, tCIU32>(&BA::CXPWriteReg),
	         py::arg("address"), py::arg("value"), docs::kCXPWriteReg)
	    .def("CXPWriteReg", py::overload_cast<tCIU32, tCIU32, tCIU32>(&BA::CXPWriteReg),
	         py::arg("link"), py::arg("address"), py::arg("value"), docs::kCXPWriteRegLink)
	    .def("CXPWriteData", py::overload_cast<tCIU32, tBytes>(&BA::CXPWriteData),
	         py::arg("address"), py::arg("data"), docs::kCXPWriteData)
	    .def("CXPWriteData", py::overload_cast<tCIU32, tCIU32, tBytes>(&BA::CXPWriteData),
	         py::arg("link"), py::arg("address"), py::arg("data"), docs::kCXPWriteDataLink)
	    .def("RegName", &BA::RegName, py::arg("RegId"), docs::kRegName)
	    // Positional only.
	    .def("RegFieldWidth", &BA::RegFieldWidth, docs::kRegFieldWidth)
	    .def("RegId", &BA::RegId, py::arg("RegName"), docs::kRegId)
	    .def("RegPeek", &BA::RegPeek, py::arg("RegId"), docs::kRegPeek)
	    .def("RegPoke", &BA::RegPoke, py::arg("RegId"), py::arg("Value"), docs::kRegPoke);
}
