// Handle check of the per-board entries and the feature parts they reach by handle kind.
#include "board/ZTciLibIfaceFwd.h"

namespace {

constexpr unsigned kKinds = 11;
tZTnakedIOfn gNakedIO[kKinds]{};
tZTengineModesFn gEngineModes[kKinds]{};

} // namespace

tCIRC ZTciCheckHandle(tCIp h)
{
	if (!h)
		return kCIEnullArg;
	// An unknown kind or object is refused, never trusted: the library does not end the process.
	cZTVFG *board = cZTVFG::FromHandle(h);
	if (!board)
		return kCIEbadToken;
	return board->VerifyInstance() == kCIEnoErr ? kCIEnoErr : kCIEbadToken;
}

void ZTciSetNakedIO(unsigned kind, tZTnakedIOfn fn)
{
	if (kind >= 7 && kind <= 9)
		gNakedIO[kind] = fn;
}

void ZTciSetEngineModes(unsigned kind, tZTengineModesFn fn)
{
	if (kind >= 7 && kind <= 10)
		gEngineModes[kind] = fn;
}

tZTnakedIOfn ZTciNakedIO(unsigned kind) { return kind < kKinds ? gNakedIO[kind] : nullptr; }
tZTengineModesFn ZTciEngineModes(unsigned kind) { return kind < kKinds ? gEngineModes[kind] : nullptr; }
