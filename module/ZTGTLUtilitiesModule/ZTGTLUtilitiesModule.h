// The ZTGTLUtils submodule: the GenTL device, its nodes and the typed nodes.
#pragma once

#include <pybind11/pybind11.h>

void init_ZTGTLUtilitiesModule(pybind11::module_ &module);
