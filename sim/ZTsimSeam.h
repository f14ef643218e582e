// Switching the device seam over to the simulated driver.
#pragma once

#include "board/core/ZTdeviceSeam.h"

#include <string>

namespace ZTsim
{

// Attaches a board set (spec: file or "default"; NULL from the environment) and installs the
// simulated seam; answers 0 or an errno. Why a set is refused goes to `why` when given, else
// to stderr.
int activate(const char *spec, const char *shmName, std::string *why = nullptr);
// The shared-state name activate takes for spec ("/..."): shmName, else env ZENTREL_SIM_NAME,
// else the per-user name of the spec; empty when the name is not usable.
std::string setName(const std::string &spec, const char *shmName);
int deactivate();
int reset();
int useVirtualTime(bool on);
int descriptorCount();
// Removes a set's shared state with its buffer segments.
int destroySet(const std::string &shmName);

} // namespace ZTsim

// The simulated seam when env ZENTREL_SIM names a board set, else nullptr. A set that cannot
// be used gives a seam that serves no video node, so no real device is reached by mistake.
const tZTdeviceSeam *ZTsimSeamFromEnvironment();
