// The reader of files read by name: what it refuses and why, what it reads, and the descriptor
// it hands to a library that reads on its own.
#include "base/ZTboundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "support/TempDir.h"
#include "support/ZTgrowingFile.h"

namespace
{

constexpr uint64_t kBound = 4096;

void writeFile(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

TEST(BoundedFile, RefusesWhatIsNoRegularFileOfItsBoundAndSaysWhy)
{
	TempDir dir;
	const std::string fifo = dir.file("fifo"), sparse = dir.file("sparse"),
	                  pastBound = dir.file("past"), zeroLink = dir.file("zero");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	ASSERT_EQ(symlink("/dev/zero", zeroLink.c_str()), 0);
	writeFile(pastBound, std::string(kBound + 1, 'x'));
	{
		const int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(ftruncate(fd, off_t(1) << 34), 0); // takes no room
		close(fd);
	}
	const struct {
		std::string path;
		tZTfileStatus status;
		int error;
		uint64_t seen;
		std::string reason;
	} rows[] = {
	    // A FIFO without a writer: an open for reading would wait for one for ever.
	    {fifo, tZTfileStatus::kNotRegular, 0, 0, "not a regular file"},
	    {"/dev/zero", tZTfileStatus::kNotRegular, 0, 0, "not a regular file"},
	    {zeroLink, tZTfileStatus::kNotRegular, 0, 0, "not a regular file"},
	    {dir.path(), tZTfileStatus::kNotRegular, 0, 0, "not a regular file"},
	    {pastBound, tZTfileStatus::kTooLarge, 0, kBound + 1, "larger than 4096 bytes"},
	    {sparse, tZTfileStatus::kTooLarge, 0, uint64_t(1) << 34, "larger than 4096 bytes"},
	    {dir.file("missing"), tZTfileStatus::kNoLook, ENOENT, 0, "No such file or directory"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.path);
		std::string text = "left over";
		const tZTfileOutcome got = ZTreadBoundedFile(r.path.c_str(), kBound, text);
		EXPECT_FALSE(got);
		EXPECT_EQ(got.status, r.status);
		EXPECT_EQ(got.error, r.error);
		EXPECT_EQ(got.seen, r.seen);
		EXPECT_EQ(got.bound, kBound);
		EXPECT_EQ(got.reason(), r.reason);
		EXPECT_EQ(got.unreadable(), r.status == tZTfileStatus::kNoLook);
		EXPECT_TRUE(text.empty());
	}
	std::string text;
	const tZTfileOutcome none = ZTreadBoundedFile(nullptr, kBound, text);
	EXPECT_EQ(none.status, tZTfileStatus::kNoLook);
	EXPECT_EQ(none.error, EINVAL);
}

TEST(BoundedFile, ReadsARegularFileUpToItsBoundWhole)
{
	TempDir dir;
	std::string all;
	for (int i = 0; all.size() < kBound; ++i)
		all += char(i);
	all.resize(kBound); // every byte value, zero bytes too
	const struct {
		const char *name;
		std::string text;
	} rows[] = {{"empty", ""}, {"short", std::string("a\0b", 3)}, {"at-bound", all}};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		writeFile(dir.file(r.name), r.text);
		std::string text = "left over";
		const tZTfileOutcome got = ZTreadBoundedFile(dir.file(r.name).c_str(), kBound, text);
		EXPECT_TRUE(got);
		EXPECT_EQ(got.reason(), "");
		EXPECT_EQ(text, r.text);
	}
}

// A file whose size looked at is within the bound but which reads on past it, as a file does
// that grows while read: the byte past the bound refuses it.
TEST(BoundedFile, AFileThatReadsPastItsBoundIsRefused)
{
	const ZTgrowingFile growing(kZTtextFileBytes + 1);
	ASSERT_TRUE(growing.ready());
	struct stat st {
	};
	ASSERT_EQ(stat(growing.path().c_str(), &st), 0);
	ASSERT_EQ(st.st_size, 0);
	for (uint64_t bound : {uint64_t(0), uint64_t(1), uint64_t(100000), kZTtextFileBytes}) {
		SCOPED_TRACE(bound);
		std::string text = "left over";
		const tZTfileOutcome got = ZTreadBoundedFile(growing.path().c_str(), bound, text);
		EXPECT_EQ(got.status, tZTfileStatus::kTooLarge);
		EXPECT_EQ(got.seen, bound + 1);
		EXPECT_EQ(got.reason(), "larger than " + std::to_string(bound) + " bytes");
		EXPECT_TRUE(text.empty());
	}
}

// A file removed while open is still the file that was opened: its bytes are read.
TEST(BoundedFile, AFileRemovedWhileOpenIsReadAsItWas)
{
	TempDir dir;
	const std::string path = dir.file("removed");
	writeFile(path, "kept\n");
	const int held = open(path.c_str(), O_RDONLY);
	ASSERT_GE(held, 0);
	ASSERT_EQ(unlink(path.c_str()), 0);
	std::string text;
	EXPECT_TRUE(ZTreadBoundedFile(("/proc/self/fd/" + std::to_string(held)).c_str(), kBound, text));
	EXPECT_EQ(text, "kept\n");
	close(held);
}

// libtiff reads the checked descriptor itself and closes it.
TEST(BoundedFile, HandsOverTheCheckedDescriptor)
{
	TempDir dir;
	const std::string path = dir.file("image");
	writeFile(path, "0123456789");
	int fd = -1;
	{
		cZTboundedFile file(path.c_str(), kBound);
		ASSERT_TRUE(file);
		EXPECT_EQ(file.size(), 10u);
		char first[4] = {};
		EXPECT_EQ(file.read(first, 3), 3);
		EXPECT_STREQ(first, "012");
		fd = file.release();
		EXPECT_EQ(file.release(), -1);
	}
	// Still open after the object went, and where the reads left it.
	char rest[8] = {};
	EXPECT_EQ(read(fd, rest, sizeof rest), 7);
	EXPECT_STREQ(rest, "3456789");
	EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
	close(fd);
	// A refused file hands out nothing and reads nothing.
	cZTboundedFile refused(dir.path().c_str(), kBound);
	char byte = 0;
	EXPECT_EQ(refused.read(&byte, 1), -1);
	EXPECT_EQ(refused.release(), -1);
}

} // namespace
