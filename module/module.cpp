// ZTModule's start-up: the version gate, the multi-phase module definition and its exec body.
#include "module/BufAqModule/bufAqModule.h"
#include "module/CLCommModule/clCommModule.h"
#include "module/CXPRegModule/cxpRegModule.h"
#include "module/DispModule/dispModuleSimple.h"
#include "module/ZTGTLUtilitiesModule/ZTGTLUtilitiesModule.h"
#include "module/moduleDocs.h"
#include "module/versionGate.h"

#include <pybind11/pybind11.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace py = pybind11;

#ifndef ZT_MODULE_PYTHON_VERSION
#error "ZT_MODULE_PYTHON_VERSION names the Python version the module is built for"
#endif

namespace
{

#if PY_VERSION_HEX < 0x030C0000
// Below 3.12 the interpreter has no slot to refuse sub-interpreters: the module does it itself.
bool inSubInterpreter()
{
	return PyInterpreterState_Get() != PyInterpreterState_Main();
}
#endif

#ifdef ZT_MODULE_TEST_HOOKS
// Test builds only: ZT_MODULE_FAIL_REGISTRATION makes the registration after BufferAcquisition
// fail, with a Python error ("python") or another exception ("other").
void injectedRegistrationFailure()
{
	const char *kind = std::getenv("ZT_MODULE_FAIL_REGISTRATION");
	if (!kind)
		return;
	if (std::string(kind) == "python") {
		PyErr_SetString(PyExc_ValueError, "injected registration failure");
		throw py::error_already_set();
	}
	throw std::runtime_error("injected registration failure");
}
#endif

int pybind11_exec_ZTModule(PyObject *module)
{
#if PY_VERSION_HEX < 0x030C0000
	if (inSubInterpreter()) {
		PyErr_SetString(PyExc_ImportError,
		                "module ZTModule does not support loading in subinterpreters");
		return -1;
	}
#endif
	try {
		auto m = py::reinterpret_borrow<py::module_>(module);
		m.attr("__doc__") = py::str(ZTdocs::kModule);
		init_bufAqModule(m);
#ifdef ZT_MODULE_TEST_HOOKS
		injectedRegistrationFailure();
#endif
		init_ZTGTLUtilitiesModule(m);
		init_CLCommModule(m);
		init_CXPRegModule(m);
		init_DispSimpleModule(m);
		return 0;
	} catch (py::error_already_set &e) {
		py::raise_from(e, PyExc_ImportError, "initialization failed");
	} catch (const std::exception &e) {
		PyErr_SetString(PyExc_ImportError, e.what());
	}
	return -1;
}

PyModuleDef_Slot moduleSlots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(&pybind11_exec_ZTModule)},
#if PY_VERSION_HEX >= 0x030C0000
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "ZTModule",
    nullptr, // the exec body sets __doc__
    0,       // no per-module state
    nullptr,
    moduleSlots,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

extern "C" PYBIND11_EXPORT PyObject *PyInit_ZTModule()
{
	const std::string mismatch =
	    ZTpy::versionMismatch(ZT_MODULE_PYTHON_VERSION, Py_GetVersion());
	if (!mismatch.empty()) {
		PyErr_SetString(PyExc_ImportError, mismatch.c_str());
		return nullptr;
	}
#if PY_VERSION_HEX < 0x030C0000
	// pybind11 keeps one registry per process; a sub-interpreter is refused by the exec body
	// and must not be the one that creates it.
	if (!inSubInterpreter())
#endif
		py::detail::get_internals();
	return PyModuleDef_Init(&moduleDef);
}
