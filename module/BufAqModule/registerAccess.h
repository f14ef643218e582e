// Registration of the acquisition object's register-field and CoaXPress camera methods.
#pragma once

#include "module/BufAqModule/BufferedAcquisition.h"

#include <pybind11/pybind11.h>

// Adds CXPReadReg, CXPReadData, CXPWriteReg, CXPWriteData (each without and with a link),
// RegName, RegFieldWidth, RegId, RegPeek and RegPoke to the class, in that order.
void addRegisterAccess(pybind11::class_<BufferedAcquisition> &c);
