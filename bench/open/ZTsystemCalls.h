// The system calls a piece of work makes, counted by tracing the child process that does it.
#pragma once

#include <functional>
#include <string>

struct tZTcountedCalls {
	long calls = -1;       // made by `work`, on every thread of the child; -1 when not counted
	long long answer = 0;  // what `work` answered
	std::string why;       // why nothing was counted
};

// Forks a child that runs `before` (false: the child gives up) and then `work`, and counts the
// system calls made from the start of `work` to its end, those of threads it starts among them.
tZTcountedCalls ZTcountSystemCalls(const std::function<bool()> &before,
                                   const std::function<long long()> &work);
