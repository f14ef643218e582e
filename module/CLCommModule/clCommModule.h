// Registration of the CLComm submodule.
#pragma once

#include <pybind11/pybind11.h>

// Creates the submodule "CLComm" on `module` with its enums and clsCLAllSerial; a failure throws.
void init_CLCommModule(pybind11::module_ &module);
