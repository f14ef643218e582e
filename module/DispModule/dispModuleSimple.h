// Registration of the Display submodule.
#pragma once

#include <pybind11/pybind11.h>

// Creates the submodule "Display" on `module` and registers clsDisp; a failure throws.
void init_DispSimpleModule(pybind11::module_ &module);
