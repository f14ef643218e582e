// Failures armed by the test control, one per entry that can be made to fail.
#pragma once

namespace PT
{

enum class Failing { AppCreate, WindowCreate, WindowDestroy, AppDestroy, AppExit, SetNextFrame };

// True once after the failure of `entry` was armed.
bool takeFailure(Failing entry);

} // namespace PT
