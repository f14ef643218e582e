// Every text of the Display submodule: its documentation, the class's and the methods'.
#pragma once

namespace ZTdocs::disp
{

inline constexpr char kSubmodule[] =
    "\n    **Display**\n    --------------\n\n"
    "    Cross-platform graphical user interface (GUI) library for live display and control of "
    "image acquisition streams.\n\n   ";
inline constexpr char kDisp[] = "\n    A GUI widget used to display bitmap images.\n\n    ";
// Goes with the constructor that takes an acquisition object; the one without arguments has no
// text.
inline constexpr char kInit[] =
    "\n        :param BufferAcquisition bufAq: Acquisition object\n\n        ";
// Open only starts the thread: a failure to create the window is raised by Close, not here.
inline constexpr char kOpen[] = "\n        Open a display surface.\n"
                                "        :raises RuntimeError: Error opening display surface.\n\n"
                                "        ";
// Registered as a property, so scripts read it without parentheses.
inline constexpr char kIsOpen[] = "\n        Check if the display is open.\n\n"
                                  "        :rtype: bool\n"
                                  "        :retruns: True if display is open, False otherwise.\n"
                                  "        ";
// Shared by the 8-bit and 16-bit overloads.
inline constexpr char kUpdate[] =
    "\n        Update the display surface.\t\n\n"
    "        :param numpy.array buf: The buffer to display\n"
    "        :rtype: void\n"
    "        :raises RuntimeError: Error updating Pictora display.\n\n"
    "        ";
// Also covers failures the display thread met earlier.
inline constexpr char kClose[] =
    "\n        Close the display surface.\n\n"
    "        :raises RuntimeError: Error closing the display surface.\n"
    "        ";

// Texts of the display's own refusals and of the failures of its thread.
inline constexpr char kAlreadyOpen[] = "Display already open.";
// Thrown as std::invalid_argument, a ValueError in Python, before the window is touched.
inline constexpr char kArrayTooSmall[] = "Array smaller than one display frame.";
// Stored by the thread and raised by the next Close, unless another Open clears it first.
inline constexpr char kAppNotCreated[] = "Failure to create the Pictora application.";
// Stored after the application has been destroyed again.
inline constexpr char kWindowNotCreated[] = "Failure to create the Pictora window.";
// Stored when the thread ends with its window still in place.
inline constexpr char kWindowNotClosed[] = "Failed to close Pictora window.";
// Used twice: thrown directly when Close's exit request is refused, and stored when the thread
// cannot destroy the application.
inline constexpr char kAppNotExited[] = "Failed to exit Pictora display application.";

} // namespace ZTdocs::disp
