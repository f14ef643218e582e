// The console board-selection dialog: lines on standard output, the choice from standard input.
#pragma once

#include "ZTciTypes.h"

#include <string>

namespace ZTpy
{

// Prints `text` and a line end on standard output, flushed.
void consoleLine(const std::string &text);

// Asks for a board until the number typed is below `count`, then drops the rest of that input
// line. Text that is not a number chooses 0. Standard input is read without the interpreter
// lock, and Ctrl-C raises KeyboardInterrupt (pybind11::error_already_set); at the end of input
// it raises RuntimeError "No board chosen: end of input.".
tCIU32 askBoardChoice(tCIU32 count);

} // namespace ZTpy
