// The documentation text of the module itself.
#pragma once

namespace ZTdocs
{

inline constexpr char kModule[] =
    "\n"
    "      ZTModule\n"
    "      ==========\n"
    "\n"
    "      The :py:mod:`ZTModule` module consists of several sub-modules which provide "
    "interfaces for image acquisition, GenICam device control, CoaXPress register access, and "
    "CameraLink serial communication among others.\n"
    "            \n"
    "      ";

} // namespace ZTdocs
