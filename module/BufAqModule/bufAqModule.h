// Registration of the BufferAcquisition submodule.
#pragma once

#include <pybind11/pybind11.h>

// Creates the submodule "BufferAcquisition" on `module` and registers its enums, records and
// acquisition classes; a failure throws.
void init_bufAqModule(pybind11::module_ &module);
