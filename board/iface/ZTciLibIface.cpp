// C interface: handle check, open factory, close, debug hook and the trait question.
#include "board/iface/ZTciLibIfacePriv.h"

#include <new>

namespace
{

// The interface's own debug callback; it prints only for CiSetDebug and CiVFGopen.
tCIdebugFn sDispFunc = nullptr;

const char *CiName(tCIp handle)
{
	cZTVFG *board = cZTVFG::FromHandle(handle);
	return board ? board->Name() : "";
}

void destroy(cZTVFG *board)
{
	cZTboardCall::Destroy(board);
}

} // namespace

tCIerrorCode CiVerifyCIP(tCIp handle)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		// A kind without a board class, or a kind whose object is missing, is a bad handle.
		return tCIerrorCode(cZTboardCall(handle).Status());
	});
}

tCIerrorCode CiVFGopen(tCIU32 deviceIndex, tCIU32 openFlags, tCIp *out)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		if (!out)
			return kCIEnullArg;
		*out = nullptr;
		tCIU32 count = 0;
		if (tCIRC rc = CiSysVFGenum(&count))
			return tCIerrorCode(rc);

		for (tCIU32 ordinal = 0; ordinal < count; ++ordinal) {
			tCIU32 type = 0, switchSetting = 0, index = 0;
			char busName[cZTVFG::kZTnameRoom];
			if (CiSysVFGinfo(int(ordinal), &type, &switchSetting, &index, busName) !=
			        kCIEnoErr ||
			    index != deviceIndex)
				continue;

			const tZTfamilyMaker make = ZTfamilyMaker(type & kCICT_VFGmask);
			cZTVFG *board = make ? make(deviceIndex, openFlags) : nullptr;
			if (!board)
				return kCIEnotImplemented;
			// A bring-up that throws (out of memory) destroys the half-built object too.
			struct tHalfBuilt {
				cZTVFG *board;
				~tHalfBuilt()
				{
					if (board)
						destroy(board);
				}
			} halfBuilt{board};
			tCIp handle = board->GetCIP();
			if (!handle || !handle->object) {
				return kCIEnotImplemented;
			}
			// Without memory for its cell the object got the shared cell that is never live:
			// no caller could reach, nor close, what it would be handed.
			tCIinterface cell{};
			cZTVFG *owner = nullptr;
			if (!cZThandleRegistry::Lookup(handle, &cell, &owner) || owner != board)
				return kCIEmemoryErr;
			const tCIRC circ = board->VFGcirc();
			if (circ == kCIEnoErr) {
				halfBuilt.board = nullptr;
				*out = handle;
				if (sDispFunc)
					sDispFunc("CiVFGopen of %d gave %s/%p", int(deviceIndex),
					          CiName(handle), static_cast<void *>(handle));
				return kCIEnoErr;
			}
			if (sDispFunc)
				sDispFunc("CiVFGopen of %d/%d had '%s' circ", int(deviceIndex),
				          int(openFlags), CiErrStr(circ));
			// The half-built object may fail the handle check (no descriptor): it is destroyed
			// here, on the way out.
			return tCIerrorCode(circ);
		}
		return kCIErangeErr;
	});
}

tCIerrorCode CiVFGclose(tCIp handle)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		// Calls in progress in other threads keep the object until they leave; this one's end
		// destroys it when none is left.
		cZTboardCall entered(handle);
		if (tCIRC rc = entered.Status())
			return tCIerrorCode(rc);
		return tCIerrorCode(entered.Close());
	});
}

tCIerrorCode CiSetDebug(tCIp handle, tCIU32 level, tCIdebugFn fn)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		// A handle is optional here, but one that is given must be a live board.
		if (handle)
			if (tCIerrorCode rc = CiVerifyCIP(handle))
				return rc;
		sDispFunc = fn;
		if (fn)
			fn("CiSetDebug of %d/%p to %p", int(level), static_cast<void *>(handle),
			   reinterpret_cast<void *>(fn));
		return tCIerrorCode(cZTVFG::SetDebug(handle, int(level), fn));
	});
}

int CiVFGtest(tCIp handle, tCIU32 trait, tCIU32 opt)
{
	return ZTentryBoundary<int>(0, 0, [&]() -> int {
		cZTboardCall entered(handle);
		if (entered.Status() != kCIEnoErr)
			return 0;
		return entered.Board().VFGtest(trait, opt);
	});
}
