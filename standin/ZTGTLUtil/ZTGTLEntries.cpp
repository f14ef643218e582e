// The library's entries: argument checks, the handle tables, the field layer and the trace.
#include "ZTGTLUtil.h"

#include <algorithm>
#include <cstring>

#include "ZTGTLBoardLib.h"
#include "ZTGTLControls.h"
#include "ZTGTLPort.h"
#include "ZTGTLRegistry.h"
#include "ZTGTLTreeSource.h"

using namespace ztgtl;

namespace
{

// Null handles become 0 here. The registry and the trace record both work on this 64-bit form, on
// 32-bit builds too.
uint64_t handleValue(const void *handle)
{
	return uint64_t(reinterpret_cast<uintptr_t>(handle));
}

template <typename tHandle> tHandle toHandle(uint64_t value)
{
	return reinterpret_cast<tHandle>(uintptr_t(value));
}

// One call of an entry: holds the library lock, collects the trace record and keeps it at the
// end.
class cCall
{
public:
	// The lock is taken before anything else and held until the entry returns, so handle lookup,
	// field work and trace record form one unit. Only the pointer to the entry name is kept, so it
	// has to outlive the call; the entries pass string literals.
	explicit cCall(const char *entry) : mGuard(libraryLock()), mEntry(entry)
	{
		// Whatever an entry doesn't fill in is traced as zero or as an empty text.
		std::memset(&mRecord, 0, sizeof mRecord);
		copyText(mRecord.entry, entry);
	}
	tZTGTestCall *operator->() { return &mRecord; }
	// Asking uses up the rule's count, so an entry asks once per call. It asks after its arguments
	// are in the record but before it judges them, so an injected failure outranks a bad handle or
	// a null pointer.
	bool injected(uint32_t field = ZTGTEST_ANY_FIELD) { return injectedFailure(mEntry, field); }
	// A return that bypasses this leaves no trace of the call. The result keeps its own type, so
	// status and boolean entries can both return through it.
	template <typename T> T done(T result)
	{
		mRecord.result = int32_t(result);
		traceCall(mRecord);
		return result;
	}

	// Looks a device handle up and puts it in the record; nullptr for a bad handle.
	tTree *findDevice(ZTGTLDev device)
	{
		// Recorded before the lookup, so a call with a bad handle still shows which value it was
		// given.
		mRecord.device = handleValue(device);
		return cRegistry::get().deviceTree(mRecord.device);
	}

	// Looks a node handle up and names its node in the record; false for a bad handle.
	bool findNode(ZTGTLNode node, tTree *&tree, tNode *&found)
	{
		// With a bad handle the record keeps the value but its node name stays empty.
		mRecord.node = handleValue(node);
		if (!cRegistry::get().findNode(mRecord.node, tree, found))
			return false;
		copyText(mRecord.nodeName, found->name);
		return true;
	}

	// The common start of a node's field read or write: 0, or the call's failure.
	ZTGTLUtilStatus enterField(ZTGTLNode node, uint32_t field, const void *buffer, tTree *&tree,
	                           tNode *&found)
	{
		mRecord.field = field;
		mRecord.nullBuffer = !buffer;
		// Looked up ahead of the injection so that an injected failure is still traced with its
		// node's name. Callers may use `tree` and `found` only when the result is ZTGTL_SUCCESS.
		const bool known = findNode(node, tree, found);
		if (injected(field))
			return ZTGTL_ERR_INJECTED;
		return known ? ZTGTL_SUCCESS : ZTGTL_ERR_HANDLE;
	}

	// The in/out size of a read, before and after.
	void sizeBefore(const ZTGTLUtilU64 *size) { mRecord.sizeIn = size ? *size : UINT64_MAX; }
	// A null size is traced as 0 here but as UINT64_MAX by sizeBefore, which sets it apart from a
	// caller's real 0.
	void sizeAfter(const ZTGTLUtilU64 *size) { mRecord.sizeOut = size ? *size : 0; }

private:
	std::lock_guard<std::mutex> mGuard;
	const char *mEntry;
	tZTGTestCall mRecord;
};

// The two-step size protocol of every read: a NULL buffer asks the size, a small one is refused
// with the size it needs.
ZTGTLUtilStatus giveOut(const std::string &bytes, void *buffer, ZTGTLUtilU64 *size)
{
	// `size` must not be null; both callers check it first. For the name "Width" `needed` is 6
	// with the NUL: a buffer of 5 stays untouched and *size becomes 6.
	const uint64_t needed = bytes.size();
	if (buffer && *size < needed) {
		*size = needed;
		return ZTGTL_ERR_TOO_SMALL;
	}
	if (buffer)
		std::memcpy(buffer, bytes.data(), bytes.size());
	*size = needed;
	return ZTGTL_SUCCESS;
}

// Body of both open entries; `withIndex` turns on the checks of `flags` and `boardIndex`. It
// queries the board and perhaps reads the camera without the lock, then builds the cCall and
// decides the result under it.
ZTGTLUtilStatus openDevice(const char *entry, bool withIndex, ZTGTLUtilU32 boardIndex,
                           ZTGTLUtilBd board, ZTGTLUtilU32 flags, ZTGTLDev *device)
{
	// The board library is asked before the lock is taken: no lock of ours is held while it
	// runs, nor while the camera's description is read.
	const tBoardLib *lib = boardLib();
	int32_t boardStatus = 0;
	// Stays UINT32_MAX, in the record too, when there is no board library or it refuses the board.
	uint32_t index = UINT32_MAX;
	bool coaXPress = false;
	if (lib) {
		boardStatus = lib->verify(board);
		if (boardStatus == 0) {
			index = lib->index(board);
			coaXPress = lib->test(board, kCIVTT_CXP, 0) != 0;
		}
	}
	cRegistry::tCameraSource camera;
	// Repeats the argument checks made under the lock below, only to spare a camera read for a
	// call that will fail anyway. The error code is chosen later.
	const bool argumentsGood = device && !(withIndex && (flags != 0 || boardIndex != index));
	bool readCamera = lib && boardStatus == 0 && coaXPress && argumentsGood && !treeFileNamed();
	// The guard's scope has to end before the read and before cCall, which locks the same
	// non-recursive mutex. The answer may have changed by then; it decides only whether to read
	// the camera.
	if (readCamera) {
		std::lock_guard guard(libraryLock());
		readCamera = !cRegistry::get().boardInUse(index);
	}
	if (readCamera)
		camera.read = readCameraXml(board, camera.port, camera.text, camera.why);

	// The lock is held from here to the return. When several things are wrong, the order of the
	// checks below picks the code: injected failure, arguments, missing library, board, then the
	// registry's own.
	cCall call(entry);
	call->board = handleValue(board);
	call->boardStatus = boardStatus;
	call->boardIndex = index;
	call->boardIndexArg = boardIndex;
	call->flags = flags;
	call->nullBuffer = !device;
	if (call.injected())
		return call.done(ZTGTL_ERR_INJECTED);
	if (!device || (withIndex && flags != 0))
		return call.done(ZTGTL_ERR_ARGUMENT);
	if (!lib)
		return call.done(ZTGTL_ERR_NO_BOARD_LIB);
	if (boardStatus != 0 || (withIndex && boardIndex != index))
		return call.done(ZTGTL_ERR_BOARD);
	uint64_t opened = 0;
	std::string why;
	// A CoaXPress board passes its camera source even when the read above was skipped; other
	// boards pass nullptr.
	const ZTGTLUtilStatus rc = cRegistry::get().openDevice(
	    index, board, coaXPress, coaXPress ? &camera : nullptr, opened, why);
	// Copied before the result is looked at, so the reason is traced for a failed open as well.
	copyText(call->valueText, why);
	if (rc)
		return call.done(rc);
	*device = toHandle<ZTGTLDev>(opened);
	call->device = opened;
	return call.done(ZTGTL_SUCCESS);
}

} // namespace

ZTGTLUtilStatus ZTGTLDevOpen(ZTGTLUtilBd board, ZTGTLDev *device)
{
	// The index 0 isn't checked against the board, because `withIndex` is false, but it is traced
	// as the index argument.
	return openDevice("ZTGTLDevOpen", false, 0, board, 0, device);
}

ZTGTLUtilStatus ZTGTLDevOpenEx(ZTGTLUtilU32 boardIndex, ZTGTLUtilBd board, ZTGTLUtilU32 flags,
                               ZTGTLDev *device)
{
	return openDevice("ZTGTLDevOpenEx", true, boardIndex, board, flags, device);
}

// The engine's tests need a library without this entry too: that variant is built without it.
#ifndef ZTGTL_WITHOUT_DEV_CLOSE
ZTGTLUtilStatus ZTGTLDevClose(ZTGTLDev device)
{
	cCall call("ZTGTLDevClose");
	call->device = handleValue(device);
	if (call.injected())
		return call.done(ZTGTL_ERR_INJECTED);
	return call.done(cRegistry::get().closeDevice(handleValue(device)));
}
#endif

// Gives the number of listed nodes; ZTGTLDevNodeName accepts the indexes from 0 to one less than
// this.
ZTGTLUtilStatus ZTGTLDevNodeEnum(ZTGTLDev device, ZTGTLUtilU64 *count)
{
	cCall call("ZTGTLDevNodeEnum");
	tTree *tree = call.findDevice(device);
	call->nullBuffer = !count;
	if (call.injected())
		return call.done(ZTGTL_ERR_INJECTED);
	if (!tree)
		return call.done(ZTGTL_ERR_HANDLE);
	if (!count)
		return call.done(ZTGTL_ERR_ARGUMENT);
	*count = tree->listed.size();
	call->sizeOut = *count;
	return call.done(ZTGTL_SUCCESS);
}

ZTGTLUtilStatus ZTGTLDevNodeName(ZTGTLDev device, ZTGTLUtilU64 index, char *name,
                                 ZTGTLUtilU64 *size)
{
	cCall call("ZTGTLDevNodeName");
	tTree *tree = call.findDevice(device);
	call->index = index;
	call->nullBuffer = !name;
	call.sizeBefore(size);
	if (call.injected())
		return call.done(ZTGTL_ERR_INJECTED);
	if (!tree)
		return call.done(ZTGTL_ERR_HANDLE);
	if (!size)
		return call.done(ZTGTL_ERR_ARGUMENT);
	if (index >= tree->listed.size())
		return call.done(ZTGTL_ERR_NOT_FOUND);
	// `listed` holds positions in `nodes`, so the caller's index has to go through it and can't be
	// used on `nodes` directly.
	const std::string &text = tree->nodes[tree->listed[index]].name;
	copyText(call->nodeName, text);
	const ZTGTLUtilStatus rc = giveOut(text + '\0', name, size);
	call.sizeAfter(size);
	// A size query or a refused buffer hands out no bytes, so the byte count stays 0 for it.
	if (rc == ZTGTL_SUCCESS && name)
		call->byteCount = *size;
	return call.done(rc);
}

ZTGTLUtilBool ZTGTLDevNodeExists(ZTGTLDev device, const char *name)
{
	cCall call("ZTGTLDevNodeExists");
	tTree *tree = call.findDevice(device);
	call->nullBuffer = !name;
	if (name)
		copyText(call->nodeName, name);
	if (call.injected())
		return call.done(ZTGTLUtilBool(0));
	// There is no error code here: a bad handle, a null name, an unknown name and an injected
	// failure all answer 0.
	return call.done(ZTGTLUtilBool(tree && name && tree->find(name)));
}

ZTGTLUtilStatus ZTGTLNodeOpen(ZTGTLDev device, const char *name, ZTGTLNode *node)
{
	cCall call("ZTGTLNodeOpen");
	const bool known = call.findDevice(device);
	call->nullBuffer = !name || !node;
	if (name)
		copyText(call->nodeName, name);
	if (call.injected())
		return call.done(ZTGTL_ERR_INJECTED);
	if (!known)
		return call.done(ZTGTL_ERR_HANDLE);
	if (!name || !node)
		return call.done(ZTGTL_ERR_ARGUMENT);
	uint64_t opened = 0;
	if (ZTGTLUtilStatus rc = cRegistry::get().openNode(handleValue(device), name, opened))
		return call.done(rc);
	*node = toHandle<ZTGTLNode>(opened);
	call->node = opened;
	return call.done(ZTGTL_SUCCESS);
}

// The engine's tests need a library without this entry: that variant is built without it.
#ifndef ZTGTL_WITHOUT_NODE_CLOSE
ZTGTLUtilStatus ZTGTLNodeClose(ZTGTLNode node)
{
	cCall call("ZTGTLNodeClose");
	tTree *tree = nullptr;
	tNode *found = nullptr;
	// Serves the record only, and has to run before the close so that the node can still be named.
	// The result of closeNode tells a bad handle.
	call.findNode(node, tree, found);
	if (call.injected())
		return call.done(ZTGTL_ERR_INJECTED);
	return call.done(cRegistry::get().closeNode(handleValue(node)));
}
#endif

ZTGTLUtilStatus ZTGTLNodeRead(ZTGTLNode node, ZTGTLUtilU32 field, void *buffer, ZTGTLUtilU64 *size)
{
	cCall call("ZTGTLNodeRead");
	call.sizeBefore(size);
	tTree *tree = nullptr;
	tNode *found = nullptr;
	if (ZTGTLUtilStatus rc = call.enterField(node, field, buffer, tree, found))
		return call.done(rc);
	if (!size)
		return call.done(ZTGTL_ERR_ARGUMENT);
	std::string bytes, text;
	// The field is read in full even when only the size is asked, so the usual pair of calls reads
	// it twice. If it has grown in between, giveOut refuses the buffer with the new size.
	if (ZTGTLUtilStatus rc = readField(*tree, *found, field, blockShape(field), bytes, text))
		return call.done(rc);
	// Replaces only the code given out. The node keeps its real type, and the field rules go on
	// following that.
	if (uint32_t code = 0; field == ZTGTL_NODE_TYPE && typeOverride(found->name, code)) {
		bytes.assign(reinterpret_cast<const char *>(&code), sizeof code);
		text = std::to_string(code);
	}
	const ZTGTLUtilStatus rc = giveOut(bytes, buffer, size);
	call.sizeAfter(size);
	if (rc == ZTGTL_SUCCESS && buffer) {
		copyText(call->valueText, text);
		call->byteCount = *size;
	}
	return call.done(rc);
}

ZTGTLUtilStatus ZTGTLNodeWrite(ZTGTLNode node, ZTGTLUtilU32 field, const void *buffer,
                               ZTGTLUtilU64 size)
{
	cCall call("ZTGTLNodeWrite");
	call->sizeIn = size;
	call->byteCount = size;
	const auto *data = static_cast<const uint8_t *>(buffer);
	// Copied ahead of every check so that refused writes are traced with their data. Only the
	// start of a long write fits, while byteCount keeps the full size.
	if (data)
		std::memcpy(call->bytes, data, std::min<uint64_t>(size, sizeof call->bytes));
	tTree *tree = nullptr;
	tNode *found = nullptr;
	if (ZTGTLUtilStatus rc = call.enterField(node, field, buffer, tree, found))
		return call.done(rc);
	// A null buffer with size 0 goes through, since that is how a Command is executed by
	// ZTGTL_NODE_VALUE.
	if (!data && size)
		return call.done(ZTGTL_ERR_ARGUMENT);
	std::string text;
	const ZTGTLUtilStatus rc = writeField(*tree, *found, field, data, size, text);
	copyText(call->valueText, text);
	return call.done(rc);
}
