// ZTLogClientMessagePush: one message per call through a fresh sender, with the program's path.
#include "ZTLogClientApi.h"

#include "ZTLogIOSourceApi.h"
#include "logio/ZTLogClientPush.h"
#include "logio/ZTLogIOApiPriv.h"
#include "logio/ZTLogIOSourceClass.h"

#include <unistd.h>

#include <vector>

namespace {

// The running program's path; empty when it does not fit in 64 KiB.
std::string executablePath()
{
	for (size_t size = 128; size <= 65536; size *= 2) {
		std::vector<char> buffer(size);
		ssize_t n = readlink("/proc/self/exe", buffer.data(), size);
		if (n >= 0 && size_t(n) < size)
			return std::string(buffer.data(), size_t(n));
	}
	return std::string();
}

// connect is given the fresh source and answers a C result code.
template <typename Connect>
int32_t pushThrough(Connect connect, unsigned type, unsigned source, const char *title,
		    const char *text)
{
	_ZTLogIOSource *src = nullptr;
	if (ZTLogIOAcquireSource(&src) != kZTLogIOSuccess)
		return kZTLogClientErrNoSource;
	int32_t rc = connect(src);
	if (rc != kZTLogIOSuccess) {
		ZTLogIOReleaseSource(src);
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
	try {
		std::string app = executablePath();
		if (!app.empty())
			ZTLogIOSetMsgApp(msg, app.c_str());
	} catch (...) {
		// Without its path the message still goes out.
	}
	int32_t pushed = ZTLogIOPushMessage(src, msg);
	ZTLogIOFreeMessage(msg);
	ZTLogIODisconnect(src);
	ZTLogIOReleaseSource(src);
	return pushed != kZTLogIOSuccess ? kZTLogClientErrPush : kZTLogIOSuccess;
}

} // namespace

int32_t ZTLogClientMessagePushTo(const std::string &serverDir, unsigned type, unsigned source,
				 const char *title, const char *text)
{
	auto connect = [&serverDir](_ZTLogIOSource *src) -> int32_t {
		try {
			return ZTLogIOConnectResultCode(
				ZTLogIOSourceClass::from(src)->connectTo(serverDir, kZTLogClientPushWaitMs));
		} catch (...) {
			return kZTLogIOErrException;
		}
	};
	return pushThrough(connect, type, source, title, text);
}

extern "C" int32_t ZTLogClientMessagePush(unsigned type, unsigned source, const char *title,
					  const char *text)
{
	auto connect = [](_ZTLogIOSource *src) { return ZTLogIOConnect(src, kZTLogClientPushWaitMs); };
	return pushThrough(connect, type, source, title, text);
}
