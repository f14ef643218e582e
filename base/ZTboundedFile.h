// The one reader of every file read by name: a name given to a FIFO, a device, a directory or a
// file of any size costs a refusal that says why, never a wait for ever or the process's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bounds of the kinds of file read by name, in bytes.
// Configuration, typed-data, serial-command and calibration files, board sets, camera
// descriptions: short texts.
constexpr uint64_t kZTtextFileBytes = uint64_t(1) << 20;
// Camera files (XML and M52), device descriptions and GenICam trees.
constexpr uint64_t kZTcameraFileBytes = uint64_t(16) << 20;
// Firmware files: the largest flash (64 MiB) at four characters a byte, and the header.
constexpr uint64_t kZTfirmwareFileBytes = uint64_t(257) << 20;
// TIFF frames, which libtiff reads from the checked descriptor: classic TIFF's own limit.
constexpr uint64_t kZTimageFileBytes = uint64_t(4) << 30;

// What became of a named file.
enum class tZTfileStatus {
	kRead,       // opened, or read whole
	kNoLook,     // the name cannot be looked at (`error`)
	kNotRegular, // a FIFO, a device, a directory, a socket
	kTooLarge,   // more than the bound: as looked at, or once read past it
	kNoOpen,     // it cannot be opened (`error`)
	kNoRead,     // a read failed (`error`)
};

struct tZTfileOutcome {
	tZTfileStatus status = tZTfileStatus::kRead;
	int error = 0;      // the errno of kNoLook, kNoOpen and kNoRead
	uint64_t bound = 0; // the bound the file was held to
	uint64_t seen = 0;  // kTooLarge: the size looked at, or the bytes read past the bound
	explicit operator bool() const { return status == tZTfileStatus::kRead; }
	// Why, as a refusal says it after the file's name: "not a regular file", "larger than N
	// bytes", or the system's text of `error`.
	std::string reason() const;
	// kNoLook, kNoOpen and kNoRead: the file is missing or unreadable rather than refused.
	bool unreadable() const;
};

// A named file open for reading. Only a regular file of at most `bound` bytes is opened: the
// name is looked at first, so that nothing else is ever opened for it, and the open file again,
// so that a name given to something else meanwhile is refused too; the open cannot block (a
// FIFO that became the name opens at once, and is refused).
class cZTboundedFile
{
public:
	cZTboundedFile(const char *path, uint64_t bound);
	~cZTboundedFile();
	cZTboundedFile(const cZTboundedFile &) = delete;
	cZTboundedFile &operator=(const cZTboundedFile &) = delete;

	const tZTfileOutcome &outcome() const { return mOutcome; }
	explicit operator bool() const { return bool(mOutcome); }
	// The size as the open file was looked at.
	uint64_t size() const { return mSize; }
	// Reads on, until `capacity` bytes or the end of the file; the count, or -1 (kNoRead).
	ptrdiff_t read(void *into, size_t capacity);
	// Reads the rest of the file whole: at most the bound, since a byte past it (a file that
	// grew while read) refuses the file (kTooLarge); `text` is then empty.
	bool readAll(std::string &text);
	// Hands the descriptor to a library that reads and closes it itself; -1 when refused.
	int release();

private:
	int mFd = -1;
	uint64_t mSize = 0;
	tZTfileOutcome mOutcome;
};

// Reads a named file whole into `text` (empty on refusal).
tZTfileOutcome ZTreadBoundedFile(const char *path, uint64_t bound, std::string &text);
