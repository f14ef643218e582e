// Field names of a register-field table to their rows, built once per table for the process.
#pragma once

#include <string_view>

#include "board/core/ZTciLibBase.h"

namespace ZTfieldIndex
{

// The row index of `name` in `table` (ended by a row of index -1 or a null name), or -1. The
// first lookup in a table builds its index; field tables are static and never change.
int Find(const tRegFieldStruct *table, std::string_view name);

} // namespace ZTfieldIndex
