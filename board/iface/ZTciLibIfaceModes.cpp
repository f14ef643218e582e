// The second-generation engine's mode lists as the per-board entries reach them by handle kind.
#include "board/iface/ZTciLibIfaceFwd.h"

namespace
{

constexpr unsigned kKinds = 11;
tZTengineModesFn gEngineModes[kKinds]{};

} // namespace

void ZTciSetEngineModes(unsigned kind, tZTengineModesFn fn)
{
	if (kind >= 7 && kind <= 10)
		gEngineModes[kind] = fn;
}

tZTengineModesFn ZTciEngineModes(unsigned kind)
{
	return kind < kKinds ? gEngineModes[kind] : nullptr;
}
