// Registration of the CXPReg submodule.
#pragma once

#include <pybind11/pybind11.h>

// Creates the submodule "CXPReg" on `module` and registers clsDevice; a failure throws.
void init_CXPRegModule(pybind11::module_ &module);
