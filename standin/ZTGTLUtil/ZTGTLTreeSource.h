// Where a board's node tree comes from: the file named by ZTGTL_TREE_FILE_ENV, on any board.
#pragma once

#include <string>

namespace ztgtl
{

// The tree file's text; false and the reason when there is none to read. `coaXPress` says
// whether the board is a CoaXPress board, whose camera holds a tree of its own.
bool readTreeSource(bool coaXPress, std::string &text, std::string &why);
// Whether ZTGTL_TREE_FILE_ENV names a file, which every board then takes its tree from.
bool treeFileNamed();

} // namespace ztgtl
