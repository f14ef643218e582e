// The log record decoder of the server-side reader: any bytes off the pipe.
#include "ZTfuzzInput.h"
#include "logio/ZTLogIOMessageClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	ZTLogIOMessageClass::ByteArray bytes(data, data + size), rest;
	for (int messages = 0; messages < 64 && ZTLogIOMessageClass::containsMessageArray(bytes);
	     messages++) {
		ZTLogIOMessageClass message;
		if (!message.fromByteArray(bytes, rest) || rest.size() >= bytes.size())
			break;
		bytes.swap(rest);
		message.toByteArray();
	}
	return 0;
}
