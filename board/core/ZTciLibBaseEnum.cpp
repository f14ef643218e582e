// Board enumeration without a board object: versions, count, identity and the live-board search.
#include "board/core/ZTciLibBase.h"

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ZTci.h"
#include "board/core/ZTdeviceSeam.h"

namespace {

// Counts and identifies boards by walking the video device nodes, with no board object needed for
// the system-wide inquiries. probeNodes offers each node that TryToOpen accepts to a callback:
// SysVFGenum just counts them, while SysVFGinfo2 keeps one descriptor, reads its status and closes
// it. GetBIPofMaster works on an object instead and takes the master's node number from mDynamic,
// so that status must have been read before.
constexpr char kUnknownName[] = "-unknown";
// A name of a driver record into a caller's 64-byte buffer: cut and always terminated.
void copyName(char *to, const char *from, size_t fromSize)
{
	// Bounded by the source field and by the room less one: a 64-byte field with no NUL yields 63
	// characters and the terminator.
	const size_t length = strnlen(from, std::min<size_t>(fromSize, cZTVFG::kZTnameRoom - 1));
	std::memcpy(to, from, length);
	to[length] = '\0';
}

// Walks the driver's nodes; `found` gets each board's probe descriptor and its count so
// far and answers whether to keep the descriptor open (the walk closes it otherwise).
template <typename tFound>
unsigned probeNodes(tFound found)
{
	unsigned boards = 0;
	for (unsigned n = 0; n < cZTVFG::MaxDevices(); ++n) {
		int fd = cZTVFG::TryToOpen(int(n), nullptr);
		if (fd < 0)
			continue;
		// The ordinal counts accepted boards, not nodes: if nodes 0 and 3 are ours, they get
		// ordinals 0 and 1.
		if (!found(fd, boards++))
			ZTdevice().close(fd);
	}
	return boards;
}

// The static status on a probe descriptor, read directly rather than through an object.
bool readStatic(int fd, tZTstatusStatic &status)
{
	if (ZTdevice().ioctl(fd, ZT_GET_STATUS_STATIC, &status) != 0)
		return false;
	// The names are terminated here, so the callers can treat them as strings.
	status.busName[sizeof status.busName - 1] = '\0';
	status.fgName[sizeof status.fgName - 1] = '\0';
	return true;
}

} // namespace

// A master board of type 5 gives 6 with the master bit added.
tCIU32 cZTVFG::ReportedType(const tZTstatusStatic &status)
{
	const tCIU32 family = tCIU32(GetIfaceType(&status));
	// An unknown board type stays all ones rather than turning into a code with the master bit.
	return status.isMaster ? family | kCICT_isMaster : family;
}

// Takes the driver version from the first node that answers and then stops; a driver value of all
// ones means that no board was found.
tCIRC cZTVFG::SysGetVersions(tCIU32 *library, tCIU32 *driver)
{
	if (!library || !driver)
		return kCIEnullArg;
	*library = kZTdriverIfaceVersion;
	*driver = 0xFFFFFFFFu;
	bool seen = false;
	for (unsigned n = 0; n < sMaxDev && !seen; ++n) {
		int fd = TryToOpen(int(n), driver);
		if (fd < 0)
			continue;
		ZTdevice().close(fd);
		seen = true;
	}
	if (!seen)
		return kCIEnoAccessibleVideo;
	// Versions agree when their upper 16 bits do: 0x00020001 and 0x00020005 match, 0x00030000 does
	// not.
	return (*library >> 16) == (*driver >> 16) ? kCIEnoErr : kCIEversionErr;
}

tCIRC cZTVFG::SysVFGenum(tCIU32 *count)
{
	if (!count)
		return kCIEnullArg;
	*count = probeNodes([](int, unsigned) { return false; });
	return *count ? kCIEnoErr : kCIEnoAccessibleVideo;
}

// The longer form refuses null pointers, so the values not wanted here go to locals.
tCIRC cZTVFG::SysVFGinfo(unsigned ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex, char *busName)
{
	tCIU32 infoHi, infoLo, numaNode;
	char vfgName[kZTnameRoom];
	return SysVFGinfo2(ordinal, type, switchSetting, deviceIndex, busName, &infoHi, &infoLo, vfgName, &numaNode);
}

tCIRC cZTVFG::SysVFGinfo2(unsigned ordinal, tCIU32 *type, tCIU32 *switchSetting, tCIU32 *deviceIndex, char *busName,
	tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode)
{
	if (!type || !switchSetting || !deviceIndex || !busName || !infoHi || !infoLo || !vfgName || !numaNode)
		return kCIEnullArg;
	*type = *switchSetting = *deviceIndex = 0xFFFFFFFFu;
	copyName(busName, kUnknownName, sizeof kUnknownName);
	copyName(vfgName, kUnknownName, sizeof kUnknownName);
	*infoHi = *infoLo = 0;

	int chosen = -1;
	// The walk goes on after the wanted board is found, so the result is the full count. It tells
	// an ordinal past the end from having no boards at all.
	const unsigned boards = probeNodes([&](int fd, unsigned nth) {
		if (nth != ordinal)
			return false;
		chosen = fd;
		return true;
	});
	if (chosen < 0)
		return boards ? kCIErangeErr : kCIEnoAccessibleVideo;

	tZTstatusStatic status{};
	if (!readStatic(chosen, status)) {
		ZTdevice().close(chosen);
		return kCIEfailureErr;
	}
	FillIdentity(status, type, deviceIndex, busName, infoHi, infoLo, vfgName, numaNode);
	// A failure of this second request is not an error: the switch setting then reads all ones and
	// the rest of the answer stands.
	tZTstatusDynamic dynamic{};
	*switchSetting = ZTdevice().ioctl(chosen, ZT_GET_STATUS_DYNAMIC, &dynamic) == 0 ? dynamic.switchSetting : 0xFFFFFFFFu;
	ZTdevice().close(chosen);
	return kCIEnoErr;
}

void cZTVFG::FillIdentity(const tZTstatusStatic &status, tCIU32 *type, tCIU32 *deviceIndex, char *busName,
	tCIU32 *infoHi, tCIU32 *infoLo, char *vfgName, tCIU32 *numaNode)
{
	*infoHi = status.infoHi;
	*infoLo = status.infoLo;
	copyName(vfgName, status.fgName, sizeof status.fgName);
	copyName(busName, status.busName, sizeof status.busName);
	*deviceIndex = status.deviceIndex;
	*numaNode = status.numaNode;
	*type = ReportedType(status);
}

const tZTboardIdent *cZTVFG::GetBIPofMaster()
{
	char path[32];
	std::snprintf(path, sizeof path, "/dev/video%d", mDynamic.masterIndex);
	const int fd = ZTdevice().open(path, O_RDONLY);
	if (fd < 0) {
		Report("cZTVFG::GetBIPofMaster: cannot open '%s'", path);
		return nullptr;
	}
	tZTstatusStatic status{};
	const bool read = readStatic(fd, status);
	// Closed before the result is looked at, so both ways out release the descriptor.
	ZTdevice().close(fd);
	if (!read) {
		Report("cZTVFG::GetBIPofMaster: cannot get static satus for '%s'", path);
		return nullptr;
	}
	// The table ends at a row without a model name. Only some status bits take part: an infoHi of
	// 0x3A21 is compared as 0x3000 and an infoLo of 0x47 as 0x07.
	for (const tZTboardIdent *row = GetBIP(); row->modelName; ++row)
		if (row->pciDeviceId == status.pciDeviceId && row->configBits == (status.infoHi & 0xF000u) &&
		    row->fgBits == (status.infoLo & 0x1Fu))
			return row;
	Report("cZTVFG::GetBIPofMaster: did not find master!");
	return nullptr;
}
