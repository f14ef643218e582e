// log-roundtrip: act as the local log server, send one diagnostic message and show it; with a
// log server running already, send the message to that one.
#include "ZTLogClientApi.h"
#include "logio/ZTLogIOMessageClass.h"
#include "logio/ZTLogIOSyncClass.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

void usage(FILE *out)
{
	fprintf(out, "usage: log-roundtrip\n"
	             "Acts as the local log server, sends one diagnostic message through the\n"
	             "library and shows it as received; with a log server running already\n"
	             "(ztlogview, say), sends the message to that one.\n");
}

} // namespace

int main(int argc, char **argv)
{
	if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
		usage(stdout);
		return 0;
	}
	if (argc > 1) {
		fprintf(stderr, "log-roundtrip: unexpected argument '%s'\n", argv[1]);
		usage(stderr);
		return 2;
	}
	// The library always sends to the local server directory, so the reader sits there.
	ZTLogIOSyncClass reader;
	const char *title = "LDB Message";
	const std::string text = "log-roundtrip::main (VERB) hello from process " + std::to_string(getpid());
	if (!reader.isGood()) {
		// A log server running already (ztlogview, say) takes the message and shows it.
		int32_t pushed = ZTLogClientMessagePush(kZTLogIOMsgTypeNotification, kZTLogIOMsgSourceUser,
							title, text.c_str());
		if (pushed == 0) {
			printf("push:     a log server runs already in %s: the message went to it, which "
			       "shows it (\"%s\")\n", reader.serverName().c_str(), text.c_str());
			return 0;
		}
		fprintf(stderr, "log-roundtrip: cannot act as the log server in %s: another server holds it, "
				"or its files there are not ours\n", reader.serverName().c_str());
		return 1;
	}
	printf("reader:   set up in %s (FIFO %s%s)\n", reader.serverName().c_str(),
	       reader.serverName().c_str(), ZTLogIOSyncClass::PipeName);

	int32_t pushed = ZTLogClientMessagePush(kZTLogIOMsgTypeNotification, kZTLogIOMsgSourceUser, title,
						text.c_str());
	printf("push:     ZTLogClientMessagePush(Notification, User, \"%s\", \"%s\") = %d\n", title,
	       text.c_str(), pushed);
	if (pushed != 0)
		return 1;

	// Another program may log to the same server meanwhile; ours is the one with our pid.
	ZTLogIOMessageClass message;
	for (;;) {
		int result = reader.waitNextMessage(message, 2000);
		if (result != ZTLogIOSyncClass::WaitMessage) {
			fprintf(stderr, "log-roundtrip: no message came back (wait result %d)\n", result);
			return 1;
		}
		if (message.pid() == uint64_t(getpid()))
			break;
	}

	printf("received: %s\n", ZTLogIOMessageLine(message).c_str());
	printf("          type %s, source %s, application %s\n",
	       ZTLogIOMessageClass::typeName(message.type()).c_str(),
	       ZTLogIOMessageClass::sourceName(message.source()).c_str(), message.application().c_str());
	bool same = message.type() == kZTLogIOMsgTypeNotification &&
		    message.source() == kZTLogIOMsgSourceUser && message.title() == title &&
		    message.text() == text;
	printf("result:   %s\n", same ? "the message came back unchanged" : "the message came back CHANGED");
	return same ? 0 : 1;
}
