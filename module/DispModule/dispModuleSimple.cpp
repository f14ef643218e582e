// The Display submodule: clsDisp, its constructors and methods in registration order.
#include "module/DispModule/dispModuleSimple.h"

#include "module/DispModule/Disp.h"
#include "module/DispModule/dispDocs.h"

namespace py = pybind11;
namespace docs = ZTdocs::disp;

void init_DispSimpleModule(py::module_ &module)
{
	py::module_ m = module.def_submodule("Display", docs::kSubmodule);
	// Each Update overload takes arrays of its own element type only: a converted copy would
	// be freed while the window still reads it.
	py::class_<Disp>(m, "clsDisp", docs::kDisp)
	    .def(py::init<>())
	    .def(py::init<const BufferedAcquisition &>(), py::arg("bufAq"), docs::kInit)
	    .def("Open", &Disp::Open, docs::kOpen)
	    .def_property_readonly(
	        "isOpen", [](Disp &d) { return int(d.isOpen()); }, docs::kIsOpen)
	    .def("Update", &Disp::updateDisplay<uint8_t>, py::arg("buf").noconvert(), docs::kUpdate)
	    .def("Update", &Disp::updateDisplay<uint16_t>, py::arg("buf").noconvert(),
	         docs::kUpdate)
	    .def("Close", &Disp::Close, docs::kClose);
}
