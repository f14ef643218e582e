// The CLComm submodule: the port-setting enums and clsCLAllSerial in registration order.
#include "module/CLCommModule/clCommModule.h"

#include "module/CLCommModule/CLAllSerial.h"
#include "module/CLCommModule/clCommDocs.h"

namespace py = pybind11;
namespace docs = ZTdocs::clComm;

// Creates the submodule first, then the three enums, then the class. The order matters: pybind11
// turns a default argument such as Parity::None into a Python object while the method is being
// registered, so an enum registered after the class would make the import fail.
void init_CLCommModule(py::module_ &module)
{
	// Everything below is registered on m, so scripts find it as CLComm.Parity,
	// CLComm.clsCLAllSerial and so on.
	py::module_ m = module.def_submodule("CLComm", docs::kSubmodule);

	// "None" is a Python keyword: the member is reached with getattr only.
	py::enum_<Parity>(m, "Parity", docs::kParity)
	    .value("None", Parity::None, docs::kParityNone)
	    .value("Odd", Parity::Odd, docs::kParityOdd)
	    .value("Even", Parity::Even, docs::kParityEven);

	// A plain int is not converted to an enum: SerialInit(0, baudRate=9600) raises TypeError,
	// while BaudRates.CLBaudRate9600 is accepted.
	py::enum_<BaudRates>(m, "BaudRates", docs::kBaudRates)
	    .value("CLBaudRate9600", BaudRates::CLBaudRate9600, "9600")
	    .value("CLBaudRate19200", BaudRates::CLBaudRate19200, "19200")
	    .value("CLBaudRate38400", BaudRates::CLBaudRate38400, "38400")
	    .value("CLBaudRate57600", BaudRates::CLBaudRate57600, "57600")
	    .value("CLBaudRate115200", BaudRates::CLBaudRate115200, "115200")
	    .value("CLBaudRate230400", BaudRates::CLBaudRate230400, "230400")
	    .value("CLBaudRate460800", BaudRates::CLBaudRate460800, "460800")
	    .value("CLBaudRate921600", BaudRates::CLBaudRate921600, "921600")
	    .value("CLBaudRateAutoMax", BaudRates::CLBaudRateAutoMax, docs::kAutoMax);

	// The Python names drop the first underscore of the C++ ones: SB_1_5 becomes SB1_5.
	py::enum_<StopBits>(m, "StopBits", docs::kStopBits)
	    .value("SB1", StopBits::SB_1, docs::kSB1)
	    .value("SB2", StopBits::SB_2, docs::kSB2)
	    .value("SB1_5", StopBits::SB_1_5, docs::kSB1_5);

	using Console = void (CLAllSerial::*)(Parity, StopBits, BaudRates, tCIU32);
	using ByIndex = void (CLAllSerial::*)(int, Parity, StopBits, BaudRates, tCIU32);
	// The casts pick one SerialInit overload each. pybind11 tries them in this order: SerialInit()
	// and SerialInit(Parity.Odd) match the console form, SerialInit(0) fails there and falls to
	// the form with an index. Names in py::arg bind by position, and dataBits comes last in
	// SerialInit but first in SerialSettings.
	py::class_<CLAllSerial>(m, "clsCLAllSerial", docs::kSerial)
	    .def(py::init<>())
	    .def("SerialInit", static_cast<Console>(&CLAllSerial::SerialInit),
	         py::arg("parity") = Parity::None, py::arg("stopBits") = StopBits::SB_1,
	         py::arg("baudRate") = BaudRates::CLBaudRate9600, py::arg("dataBits") = 8,
	         docs::kSerialInitConsole)
	    .def("SerialInit", static_cast<ByIndex>(&CLAllSerial::SerialInit), py::arg("sNdx"),
	         py::arg("parity") = Parity::None, py::arg("stopBits") = StopBits::SB_1,
	         py::arg("baudRate") = BaudRates::CLBaudRate9600, py::arg("dataBits") = 8,
	         docs::kSerialInitIndex)
	    .def("SerialClose", &CLAllSerial::SerialClose, docs::kSerialClose)
	    .def("SetBaudRate", &CLAllSerial::SetBaudRate, py::arg("baudRate"), docs::kSetBaudRate)
	    .def("SerialSettings", &CLAllSerial::SerialSettings, py::arg("dataBits"),
	         py::arg("parity"), py::arg("stopBits"), py::arg("baudRate"), docs::kSerialSettings)
	    .def("SerialWrite", &CLAllSerial::SerialWrite, py::arg("message"), docs::kSerialWrite)
	    .def("SerialRead", &CLAllSerial::SerialRead, py::arg("NumBytesToRead"),
	         py::arg("SerialTimeout"), docs::kSerialRead)
	    .def("GetNumBytesAvailable", &CLAllSerial::GetNumBytesAvailable,
	         docs::kGetNumBytesAvailable);
}
