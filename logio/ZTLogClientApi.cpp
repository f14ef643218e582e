// ZTLogClientMessagePush: one message per call through a fresh sender, with the program's path;
// no open while the kernel's watches say that no reader can have come.
#include "ZTLogClientApi.h"

#include "ZTLogIOSourceApi.h"
#include "base/ZTentryBoundary.h"
#include "logio/ZTLogClientPush.h"
#include "logio/ZTLogIOApiPriv.h"
#include "logio/ZTLogClientState.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSourceClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// connect is given the fresh source and a wait in milliseconds and answers a connect result of
// the sender class.
// Messages a cZTLogClientHold keeps back on this thread.
struct tHeldMessage {
	std::string dir, title, text;
	bool hasTitle, hasText;
	bool local; // through ZTLogClientMessagePush
	unsigned type, source;
};
struct tHold {
	unsigned depth = 0;
	std::vector<tHeldMessage> messages;
};
thread_local tHold tlHold;
// More than this is pushed at once, as without a hold.
constexpr size_t kMaxHeldMessages = 256;

bool hold(bool local, const std::string &serverDir, unsigned type, unsigned source,
	  const char *title, const char *text)
{
	if (!tlHold.depth || tlHold.messages.size() >= kMaxHeldMessages)
		return false;
	try {
		tlHold.messages.push_back(tHeldMessage{serverDir, title ? title : "", text ? text : "",
						       title != nullptr, text != nullptr, local, type,
						       source});
		return true;
	} catch (...) {
		return false; // without memory it is pushed now
	}
}

// The line that counts the messages a stalled pipe lost, before the first one after it.
constexpr unsigned kLostType = 4; // a warning
constexpr char kLostTitle[] = "LogClient Warning";
constexpr char kLostFormat[] = "ZTLogClientMessagePush: messages lost while the log pipe was full: %llu";

// The message a push sends, with the program's path; null when it cannot be made. A field
// its setter had no memory for is left out, and `whole` made false: the push goes on without
// it, but its size is not the one a sizing should answer.
_ZTLogIOMessage *makeMessage(unsigned type, unsigned source, const char *title, const char *text,
			     bool &whole)
{
	_ZTLogIOMessage *msg = nullptr;
	if (ZTLogIOMakeMessage(&msg) != kZTLogIOSuccess)
		return nullptr;
	// A null title or text stays empty; that is no failure.
	auto set = [&whole](int32_t rc) {
		if (rc != kZTLogIOSuccess && rc != kZTLogIOErrNullArg)
			whole = false;
	};
	set(ZTLogIOSetMsgType(msg, type));
	set(ZTLogIOSetMsgSource(msg, source));
	set(ZTLogIOSetMsgTitle(msg, title));
	set(ZTLogIOSetMsgText(msg, text));
	const std::string &app = ZTLogClientState::executablePath();
	if (!app.empty())
		set(ZTLogIOSetMsgApp(msg, app.c_str()));
	return msg;
}

// One message with the program's path through a connected source: 0, or the push's code.
int32_t pushOne(_ZTLogIOSource *src, unsigned type, unsigned source, const char *title,
		const char *text)
{
	bool whole = true;
	_ZTLogIOMessage *msg = makeMessage(type, source, title, text, whole);
	if (!msg)
		return kZTLogClientErrNoMessage;
	const int32_t pushed = ZTLogIOPushMessage(src, msg);
	ZTLogIOFreeMessage(msg);
	return pushed == kZTLogIOSuccess ? kZTLogIOSuccess : kZTLogClientErrPush;
}

// The bytes the message will take in the pipe; the largest message when it cannot be packed.
size_t packedSize(unsigned type, unsigned source, const char *title, const char *text)
{
	constexpr size_t kLargest = ZTLogIOMessageClass::ByteArrayLengthMax;
	bool whole = true;
	_ZTLogIOMessage *msg = makeMessage(type, source, title, text, whole);
	if (!msg)
		return kLargest;
	const size_t size = !whole ? kLargest : ZTentryBoundary<size_t>(kLargest, kLargest, [&] {
		return ZTLogIOMessageClass::from(msg)->toByteArray().size();
	});
	ZTLogIOFreeMessage(msg);
	return size;
}

template <typename Connect>
int32_t pushThrough(const std::string &serverDir, Connect connect, unsigned type, unsigned source,
		    const char *title, const char *text)
{
	// Blocked sources are answered by the connect as they always were.
	if (!ZTLogIOSourceClass::AllSourcesBlocked() && ZTLogClientState::quiet(serverDir))
		return kZTLogIOErrNoServer;

	_ZTLogIOSource *src = nullptr;
	if (ZTLogIOAcquireSource(&src) != kZTLogIOSuccess)
		return kZTLogClientErrNoSource;
	auto connectWithin = [&](unsigned waitMs) -> int32_t {
		return ZTentryBoundary<int32_t>(kZTLogIOErrException, kZTLogIOErrException, [&] {
			return ZTLogIOConnectResultCode(connect(ZTLogIOSourceClass::from(src), waitMs));
		});
	};
	// A message waits for room at most once, for a bounded time; in a stall only while the
	// reader is seen to take what the pipe holds, a whole message's worth at a time.
	bool waited = !ZTLogClientState::stalled(serverDir);
	int32_t rc = connectWithin(waited ? kZTLogClientPushWaitMs : 0);
	auto messageBytes = [&] { return packedSize(type, source, title, text); };
	if (rc == kZTLogIOErrConnectTimeout && !waited &&
	    ZTLogClientState::draining(serverDir, messageBytes)) {
		waited = true;
		rc = connectWithin(kZTLogClientPushWaitMs);
	}
	if (rc == kZTLogIOErrNoServer) {
		// The watches are set before a second look, so a reader that came after the first
		// one is either found now or reported by them.
		if (const uint64_t ticket = ZTLogClientState::watch(serverDir)) {
			rc = connectWithin(kZTLogClientPushWaitMs);
			if (rc == kZTLogIOErrNoServer)
				ZTLogClientState::settle(serverDir, ticket);
		}
	}
	if (rc != kZTLogIOSuccess) {
		ZTLogIOReleaseSource(src);
		if (rc == kZTLogIOErrConnectTimeout)
			ZTLogClientState::lost(serverDir, waited);
		return rc == kZTLogIOErrNoServer ? kZTLogIOErrNoServer : kZTLogClientErrConnect;
	}
	// The first message through after a stall comes after a line that counts the lost ones.
	int32_t pushed = kZTLogIOSuccess;
	if (const uint64_t lost = ZTLogClientState::takeLost(serverDir)) {
		char count[160];
		std::snprintf(count, sizeof count, kLostFormat, static_cast<unsigned long long>(lost));
		pushed = pushOne(src, kLostType, source, kLostTitle, count);
		if (pushed != kZTLogIOSuccess)
			ZTLogClientState::giveBackLost(serverDir, lost);
	}
	if (pushed == kZTLogIOSuccess)
		pushed = pushOne(src, type, source, title, text);
	ZTLogIODisconnect(src);
	ZTLogIOReleaseSource(src);
	if (pushed == kZTLogClientErrPush)
		ZTLogClientState::lost(serverDir, false);
	return pushed;
}

} // namespace

int32_t ZTLogClientMessagePushTo(const std::string &serverDir, unsigned type, unsigned source,
				 const char *title, const char *text)
{
	if (hold(false, serverDir, type, source, title, text))
		return kZTLogIOSuccess;
	auto connect = [&serverDir](ZTLogIOSourceClass *src, unsigned waitMs) {
		return src->connectTo(serverDir, waitMs);
	};
	return pushThrough(serverDir, connect, type, source, title, text);
}

cZTLogClientHold::cZTLogClientHold()
{
	++tlHold.depth;
}

cZTLogClientHold::~cZTLogClientHold()
{
	if (--tlHold.depth)
		return;
	std::vector<tHeldMessage> held;
	held.swap(tlHold.messages);
	// Where the first look found no reader, the others would find none either.
	const std::string *noServer = nullptr;
	for (const tHeldMessage &m : held) {
		if (noServer && *noServer == m.dir)
			continue;
		const char *title = m.hasTitle ? m.title.c_str() : nullptr;
		const char *text = m.hasText ? m.text.c_str() : nullptr;
		const int32_t rc = m.local ? ZTLogClientMessagePush(m.type, m.source, title, text)
					   : ZTLogClientMessagePushTo(m.dir, m.type, m.source, title, text);
		if (rc == kZTLogIOErrNoServer)
			noServer = &m.dir;
	}
}

uint64_t ZTLogClientDroppedCount()
{
	return ZTLogClientState::droppedCount();
}

extern "C" int32_t ZTLogClientMessagePush(unsigned type, unsigned source, const char *title,
					  const char *text)
{
	return ZTentryBoundary<int32_t>(kZTLogClientErrNoMessage, kZTLogIOErrUnexpected, [&] {
		// Never destroyed, as every state the push keeps: it serves destructors at exit.
		static const std::string &local = *new std::string(ZTLogIOSyncClass::LocalServerDir);
		if (hold(true, local, type, source, title, text))
			return int32_t(kZTLogIOSuccess);
		auto connect = [](ZTLogIOSourceClass *src, unsigned waitMs) {
			return src->connect(waitMs);
		};
		return pushThrough(local, connect, type, source, title, text);
	});
}
