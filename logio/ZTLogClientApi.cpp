// ZTLogClientMessagePush: one message per call through a fresh sender, with the program's path;
// no waits on a pipe known to be absent or stalled.
#include "ZTLogClientApi.h"

#include "ZTLogIOSourceApi.h"
#include "logio/ZTLogClientPush.h"
#include "logio/ZTLogIOApiPriv.h"
#include "logio/ZTLogClientState.h"
#include "logio/ZTLogIOSourceClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <string>

namespace {

// connect is given the fresh source and a wait in milliseconds and answers a connect result of
// the sender class.
template <typename Connect>
int32_t pushThrough(const std::string &serverDir, Connect connect, unsigned type, unsigned source,
		    const char *title, const char *text)
{
	// While the pipe is known to be absent, no system call is made at all; blocked sources
	// are answered by the connect as they always were.
	const bool blocked = ZTLogIOSourceClass::AllSourcesBlocked();
	const ZTLogClientState::Plan plan = blocked ? ZTLogClientState::Wait : ZTLogClientState::plan(serverDir);
	if (plan == ZTLogClientState::Skip)
		return kZTLogIOErrNoServer;

	_ZTLogIOSource *src = nullptr;
	if (ZTLogIOAcquireSource(&src) != kZTLogIOSuccess)
		return kZTLogClientErrNoSource;
	// A stalled pipe is not waited for again: the message is dropped unless there is room now.
	int32_t rc;
	try {
		rc = ZTLogIOConnectResultCode(
			connect(ZTLogIOSourceClass::from(src), plan == ZTLogClientState::NoWait ? 0 : kZTLogClientPushWaitMs));
	} catch (...) {
		rc = kZTLogIOErrException;
	}
	if (rc != kZTLogIOSuccess) {
		ZTLogIOReleaseSource(src);
		if (rc == kZTLogIOErrNoServer)
			ZTLogClientState::noServer(serverDir);
		else if (rc == kZTLogIOErrConnectTimeout)
			ZTLogClientState::timedOut(serverDir);
		return rc == kZTLogIOErrNoServer ? kZTLogIOErrNoServer : kZTLogClientErrConnect;
	}
	_ZTLogIOMessage *msg = nullptr;
	if (ZTLogIOMakeMessage(&msg) != kZTLogIOSuccess) {
		ZTLogIODisconnect(src);
		ZTLogIOReleaseSource(src);
		return kZTLogClientErrNoMessage;
	}
	ZTLogIOSetMsgType(msg, type);
	ZTLogIOSetMsgSource(msg, source);
	ZTLogIOSetMsgTitle(msg, title);
	ZTLogIOSetMsgText(msg, text);
	const std::string &app = ZTLogClientState::executablePath();
	if (!app.empty())
		ZTLogIOSetMsgApp(msg, app.c_str());
	int32_t pushed = ZTLogIOPushMessage(src, msg);
	ZTLogIOFreeMessage(msg);
	ZTLogIODisconnect(src);
	ZTLogIOReleaseSource(src);
	if (pushed != kZTLogIOSuccess) {
		ZTLogClientState::dropped(serverDir);
		return kZTLogClientErrPush;
	}
	ZTLogClientState::delivered(serverDir);
	return kZTLogIOSuccess;
}

} // namespace

int32_t ZTLogClientMessagePushTo(const std::string &serverDir, unsigned type, unsigned source,
				 const char *title, const char *text)
{
	auto connect = [&serverDir](ZTLogIOSourceClass *src, unsigned waitMs) {
		return src->connectTo(serverDir, waitMs);
	};
	return pushThrough(serverDir, connect, type, source, title, text);
}

uint64_t ZTLogClientDroppedCount()
{
	return ZTLogClientState::droppedCount();
}

extern "C" int32_t ZTLogClientMessagePush(unsigned type, unsigned source, const char *title,
					  const char *text)
{
	static const std::string local = ZTLogIOSyncClass::LocalServerDir;
	auto connect = [](ZTLogIOSourceClass *src, unsigned waitMs) { return src->connect(waitMs); };
	return pushThrough(local, connect, type, source, title, text);
}
