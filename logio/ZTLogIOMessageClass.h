// The diagnostic message record and its packed wire form (NUL-ended key=value tokens).
#pragma once

#include "ZTLogIOMessageApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZTLogIOMessageClass
{
public:
	using ByteArray = std::vector<uint8_t>;

	// The largest packed message; one write of it stays below the pipe's atomic size.
	static constexpr size_t ByteArrayLengthMax = 4095;
	// The setters' limit on each string.
	static constexpr size_t StringLengthMax = 1024;

	ZTLogIOMessageClass();
	ZTLogIOMessageClass(const ZTLogIOMessageClass &other);
	ZTLogIOMessageClass &operator=(const ZTLogIOMessageClass &other);
	// A moved-from record holds nothing; it may only be destroyed or assigned to.
	ZTLogIOMessageClass(ZTLogIOMessageClass &&other) noexcept;
	ZTLogIOMessageClass &operator=(ZTLogIOMessageClass &&other) noexcept;
	~ZTLogIOMessageClass();

	_ZTLogIOMessage *c_msg() { return reinterpret_cast<_ZTLogIOMessage *>(this); }
	static ZTLogIOMessageClass *from(_ZTLogIOMessage *handle)
	{
		return reinterpret_cast<ZTLogIOMessageClass *>(handle);
	}

	int64_t timestampSent() const;
	uint32_t type() const;
	uint32_t source() const;
	std::string title() const;
	std::string text() const;
	std::string application() const;
	uint64_t pid() const;
	bool hasBeenSent() const { return timestampSent() != 0; }

	// Keeps the five type bits only.
	void setType(_ZTLogIOMsgTypeEnum type);
	// A value outside the source table leaves the source unchanged.
	void setSource(_ZTLogIOMsgSourceEnum source);
	// Title and text keep their first 1024 characters, the application path its last 1024.
	void setTitle(const std::string &title);
	void setText(const std::string &text);
	void setApplication(const std::string &application);

	// The packed form, stamped with the current time; at most ByteArrayLengthMax bytes.
	ByteArray toByteArray() const;
	// Parses the first message of input into this record; the bytes after its end token go to
	// remainder. Never fails: bad tokens are reported on stderr and skipped.
	bool fromByteArray(const ByteArray &input, ByteArray &remainder);
	// Whether bytes hold at least one complete message (the end bytes 00 3B 00).
	static bool containsMessageArray(const ByteArray &bytes);

	// Wire names: the set bits' names joined by "|" ("Unknown" for none), and a source's
	// name (empty for a value outside the table).
	static std::string typeName(uint32_t type);
	static std::string sourceName(uint32_t source);

	class PrivateData;

private:
	std::unique_ptr<PrivateData> d;
};

// One line for people: local send time, pid, type, source, title and text.
std::string ZTLogIOMessageLine(const ZTLogIOMessageClass &message);
