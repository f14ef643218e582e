// The GenTL utility library's run-time loader: the library opened on demand, entries resolved
// on first use, a missing one thrown as ZTGTLUtilException.
#include "board/gen2/ZTGTLUtil.h"

#include <dlfcn.h>

#include <cstdio>

#include "board/core/ZTciLibBasePriv.h"

namespace
{

using tDevOpenEx = int (*)(uint32_t, tCIinterface *, uint32_t, ZTGTLDev *);
using tDevClose = int (*)(ZTGTLDev);
using tNodeOpen = int (*)(ZTGTLDev, const char *, ZTGTLNode *);
using tNodeClose = int (*)(ZTGTLNode);
using tNodeWrite = int (*)(ZTGTLNode, uint32_t, const void *, size_t);

void logError(const char *title, const char *text)
{
	ZTlogPush()(kZTlogError, kZTsourceUser, title, text);
}

const char *dlText()
{
	// dlerror returns null when no error is pending and clears the one it reports, so a message
	// can be fetched once.
	const char *text = dlerror();
	return text ? text : "";
}

} // namespace

ZTGTLUtilException::ZTGTLUtilException(const char *text)
    : mText(std::string(text ? text : "") + " load failure.")
{
}

const char *ZTGTLUtilException::what() const noexcept
{
	return mText.c_str();
}

ZTGTLUtil::~ZTGTLUtil()
{
	if (mHandle)
		dlclose(mHandle);
}

bool ZTGTLUtil::IsGood()
{
	if (mHandle)
		return true;
	// The second name is tried only when the first fails, and that first failure is logged even if
	// the second succeeds.
	return check_lib(kInstallPath) || check_lib(kFileName);
}

bool ZTGTLUtil::check_lib(const char *path)
{
	// Once a library is open, the path is ignored.
	if (!mHandle) {
		mHandle = dlopen(path, RTLD_LAZY);
		if (!mHandle) {
			char text[320];
			std::snprintf(text, sizeof text, "ZTGTLUtil load error: %.255s", dlText());
			logError("ZTGTLUtil Library Error", text);
		}
	}
	return mHandle != nullptr;
}

bool ZTGTLUtil::check_func(const char *name, void *&slot)
{
	// A failed lookup leaves the slot null, so the next call looks again.
	if (!slot) {
		// Discards any older error, so that dlText reports this lookup.
		dlerror();
		slot = dlsym(mHandle, name);
		if (!slot) {
			char text[128];
			std::snprintf(text, sizeof text, "ZTGTLUtil '%s' symbol lookup error: %s", name,
			              dlText());
			logError("ZTGTLUtil Symbol Error", text);
		}
	}
	return slot != nullptr;
}

template <typename tFn> tFn ZTGTLUtil::get_func(const char *name, tSlot slot)
{
	// Does not open the library itself: IsGood or check_lib must have succeeded before. The
	// exception for a missing entry reads, for example, "ZTGTLNodeOpen load failure."
	if (!mHandle)
		throw ZTGTLUtilException("ZTGTLUtil library");
	if (!check_func(name, mSlots[slot]))
		throw ZTGTLUtilException(name);
	// The cast is unchecked, so the function type given must match the library's entry.
	return reinterpret_cast<tFn>(mSlots[slot]);
}

int ZTGTLUtil::DevOpenEx(uint32_t boardIndex, tCIinterface *board, uint32_t flags,
                         ZTGTLDev *device)
{
	// The name, slot and function type must belong together: a slot shared by two names would
	// return the first one's address.
	return get_func<tDevOpenEx>("ZTGTLDevOpenEx", kDevOpenEx)(boardIndex, board, flags, device);
}

int ZTGTLUtil::DevClose(ZTGTLDev device)
{
	return get_func<tDevClose>("ZTGTLDevClose", kDevClose)(device);
}

int ZTGTLUtil::NodeOpen(ZTGTLDev device, const char *name, ZTGTLNode *node)
{
	return get_func<tNodeOpen>("ZTGTLNodeOpen", kNodeOpen)(device, name, node);
}

int ZTGTLUtil::NodeClose(ZTGTLNode node)
{
	return get_func<tNodeClose>("ZTGTLNodeClose", kNodeClose)(node);
}

int ZTGTLUtil::NodeWrite(ZTGTLNode node, uint32_t field, const void *buffer, size_t size)
{
	return get_func<tNodeWrite>("ZTGTLNodeWrite", kNodeWrite)(node, field, buffer, size);
}
