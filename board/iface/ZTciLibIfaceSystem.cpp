// C interface entries that need no handle: node limit, enumeration, versions, texts and time.
#include "ZTci.h"

#include "board/core/ZTciFamilyRegistry.h"
#include "board/core/ZTciLibBase.h"
#include "base/ZTentryBoundary.h"

int CiSetMaxDevices(int n)
{
	return ZTciEntry<int>([&]() -> int {
		// Enumeration walks nodes up to the limit, which is unsigned: a negative one would turn
		// into a walk without end. A limit of 0 probes no node.
		if (n < 0)
			return kCIErangeErr;
		cZTVFG::SetMaxDevices(unsigned(n));
		return n;
	});
}

tCIerrorCode CiSysGetVersions(tCIU32 *library, tCIU32 *driver)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		return tCIerrorCode(cZTVFG::SysGetVersions(library, driver));
	});
}

tCIerrorCode CiSysVFGenum(tCIU32 *count)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		return tCIerrorCode(cZTVFG::SysVFGenum(count));
	});
}

tCIerrorCode CiSysVFGinfo(int ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex, char *busName)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		return tCIerrorCode(cZTVFG::SysVFGinfo(unsigned(ordinal), type, switchSetting, deviceIndex, busName));
	});
}

tCIerrorCode CiSysVFGinfo2(int ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex, char *busName,
	tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		return tCIerrorCode(cZTVFG::SysVFGinfo2(unsigned(ordinal), type, switchSetting, deviceIndex, busName, infoHi,
			infoLo, vfgName, numaNode));
	});
}

tCIerrorCode CiSysFindLiveVFGs(int sizeInBytes, tCIvfgStateEntry *entries)
{
	return ZTciEntry<tCIerrorCode>([&]() -> tCIerrorCode {
		return tCIerrorCode(cZTVFG::SysFindLiveVFGs(unsigned(sizeInBytes), entries));
	});
}

const char *CiErrStr(int code)
{
	return ZTentryBoundary<const char *>(nullptr, nullptr, [&]() -> const char * {
		return cZTVFG::ErrStr(code);
	});
}

char *CiFmtStr(int formatCode)
{
	return ZTentryBoundary<char *>(nullptr, nullptr, [&]() -> char * {
		// The format names belong to the second-generation engine's format table; without
		// that engine no code has a name.
		tZTformatNameFn names = ZTciFormatNames();
		return names ? const_cast<char *>(names(formatCode)) : nullptr;
	});
}

double CiGetTOD()
{
	return cZTVFG::GetTOD();
}
