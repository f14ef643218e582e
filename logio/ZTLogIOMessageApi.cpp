// C entries over message records: make, free, set and get fields; no exception leaves them.
#include "ZTLogIOMessageApi.h"

#include "logio/ZTLogIOApiPriv.h"
#include "logio/ZTLogIOMessageClass.h"

#include <cstring>

namespace {

// Shared by the title, text and application setters. The handle is checked before the value, and a
// null value leaves the field as it was; makeMessage counts that kZTLogIOErrNullArg as no failure.
int32_t setString(_ZTLogIOMessage *msg, const char *value,
		  void (ZTLogIOMessageClass::*setter)(const std::string &))
{
	if (!msg)
		return kZTLogIOErrNullHandle;
	if (!value)
		return kZTLogIOErrNullArg;
	// Both failure codes are the same, so unlike in ZTLogIOMakeObject a caller cannot tell a lack
	// of memory from another exception.
	return ZTentryBoundary<int32_t>(kZTLogIOErrUnexpected, kZTLogIOErrUnexpected, [&] {
		(ZTLogIOMessageClass::from(msg)->*setter)(std::string(value));
		return int32_t(kZTLogIOSuccess);
	});
}

// `*size` goes in as the buffer's capacity and comes out as the bytes the whole value needs with
// its terminator, even when the copy was cut. A caller that reuses the variable must set it to the
// real capacity again.
int32_t getString(_ZTLogIOMessage *msg, char *buffer, size_t *size,
		  std::string (ZTLogIOMessageClass::*getter)() const)
{
	if (!msg)
		return kZTLogIOErrNullHandle;
	if (!size)
		return kZTLogIOErrNullArg;
	return ZTentryBoundary<int32_t>(kZTLogIOErrUnexpected, kZTLogIOErrUnexpected, [&] {
		std::string value = (ZTLogIOMessageClass::from(msg)->*getter)();
		size_t capacity = *size;
		size_t needed = value.size() + 1;
		// Zero capacity or a null buffer only asks for the size; the check also keeps `capacity -
		// 1` below from wrapping.
		if (capacity != 0 && buffer) {
			memcpy(buffer, value.c_str(), capacity < needed ? capacity : needed);
			// Ends a cut copy: "hello" with capacity 4 copies "hell", becomes "hel", and `*size`
			// answers 6. A copy that fits already brought its own terminator.
			buffer[capacity - 1] = 0;
		}
		*size = needed;
		return int32_t(kZTLogIOSuccess);
	});
}

// The getter's result is converted to T on assignment. No exception boundary stands here, so only
// getters that cannot throw belong here.
template <typename T, typename Getter>
int32_t getValue(_ZTLogIOMessage *msg, T *out, Getter getter)
{
	if (!msg)
		return kZTLogIOErrNullHandle;
	if (!out)
		return kZTLogIOErrNullArg;
	*out = (ZTLogIOMessageClass::from(msg)->*getter)();
	return kZTLogIOSuccess;
}

} // namespace

extern "C" {

// `*out` is written only once the object exists, so after a failure it keeps its old value.
int32_t ZTLogIOMakeMessage(_ZTLogIOMessage **out)
{
	return ZTLogIOMakeObject<ZTLogIOMessageClass>(out);
}

// The handle is the object's own address and dangles after this call.
int32_t ZTLogIOFreeMessage(_ZTLogIOMessage *msg)
{
	return ZTLogIOFreeObject<ZTLogIOMessageClass>(msg);
}

int32_t ZTLogIOSetMsgType(_ZTLogIOMessage *msg, uint32_t type)
{
	if (!msg)
		return kZTLogIOErrNullHandle;
	// The cast checks no range: the number is passed on as given.
	ZTLogIOMessageClass::from(msg)->setType(_ZTLogIOMsgTypeEnum(type));
	return kZTLogIOSuccess;
}

int32_t ZTLogIOSetMsgSource(_ZTLogIOMessage *msg, uint32_t source)
{
	if (!msg)
		return kZTLogIOErrNullHandle;
	ZTLogIOMessageClass::from(msg)->setSource(_ZTLogIOMsgSourceEnum(source));
	return kZTLogIOSuccess;
}

int32_t ZTLogIOSetMsgTitle(_ZTLogIOMessage *msg, const char *title)
{
	return setString(msg, title, &ZTLogIOMessageClass::setTitle);
}

int32_t ZTLogIOSetMsgText(_ZTLogIOMessage *msg, const char *text)
{
	return setString(msg, text, &ZTLogIOMessageClass::setText);
}

int32_t ZTLogIOSetMsgApp(_ZTLogIOMessage *msg, const char *app)
{
	return setString(msg, app, &ZTLogIOMessageClass::setApplication);
}

int32_t ZTLogIOGetMsgTimestampSent(_ZTLogIOMessage *msg, int64_t *out)
{
	return getValue(msg, out, &ZTLogIOMessageClass::timestampSent);
}

int32_t ZTLogIOGetMsgType(_ZTLogIOMessage *msg, uint32_t *out)
{
	return getValue(msg, out, &ZTLogIOMessageClass::type);
}

int32_t ZTLogIOGetMsgSource(_ZTLogIOMessage *msg, uint32_t *out)
{
	return getValue(msg, out, &ZTLogIOMessageClass::source);
}

int32_t ZTLogIOGetMsgPID(_ZTLogIOMessage *msg, uint64_t *out)
{
	return getValue(msg, out, &ZTLogIOMessageClass::pid);
}

int32_t ZTLogIOGetMsgTitle(_ZTLogIOMessage *msg, char *buffer, size_t *size)
{
	return getString(msg, buffer, size, &ZTLogIOMessageClass::title);
}

int32_t ZTLogIOGetMsgText(_ZTLogIOMessage *msg, char *buffer, size_t *size)
{
	return getString(msg, buffer, size, &ZTLogIOMessageClass::text);
}

int32_t ZTLogIOGetMsgApp(_ZTLogIOMessage *msg, char *buffer, size_t *size)
{
	return getString(msg, buffer, size, &ZTLogIOMessageClass::application);
}

} // extern "C"
