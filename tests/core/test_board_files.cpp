// File search across install roots, the whole-file reader and the default install list.
#include "ZTboardFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ZTciDefault.h"
#include "support/TempDir.h"
#include "support/ZTboundedRun.h"

namespace {

namespace fs = std::filesystem;
// Builds small file trees in a temporary directory and checks what the board object finds or reads
// there. Most search tests go through Find, which puts the root list in the environment, fills
// both result buffers with 'Q' and searches for one name; the test then looks at the return code,
// the buffers and the log. The buffers are fixture members, so Untouched can tell after a failed
// search whether anything was written to them. The reader tests call GetFile directly and compare
// the count of outstanding buffers before and after.
constexpr unsigned kNoDevice = 0xFFFFFFFFu;

void writeFile(const std::string &path, const std::string &text = "x")
{
	// The parents come first because ofstream creates a file but no directories.
	fs::create_directories(fs::path(path).parent_path());
	// The stream is a temporary, so the file is flushed and closed by the end of this statement
	// and complete before a search starts.
	std::ofstream(path, std::ios::binary) << text;
}

// The subdirectory of dir that readdir lists first among the given ones.
std::string listedFirst(const std::string &dir, const std::string &a, const std::string &b)
{
	DIR *listing = opendir(dir.c_str());
	std::string first;
	while (const dirent *entry = readdir(listing))
		if (entry->d_name == a || entry->d_name == b) {
			// Copied out before closedir, since the entry belongs to the open listing.
			first = entry->d_name;
			break;
		}
	closedir(listing);
	return first;
}

class FileSearch : public BoardCore {
protected:
	// Searches name with the install list given; the buffers start filled with 'Q'.
	tCIRC Find(const std::string &dirs, const std::string &name)
	{
		// The last argument lets each call replace the list that an earlier one left behind.
		setenv("ZENTREL_INSTALL_DIRS", dirs.c_str(), 1);
		cTestVFG board(kNoDevice, 0);
		std::memset(foundName, 'Q', sizeof foundName);
		std::memset(foundPath, 'Q', sizeof foundPath);
		// The search takes a writable buffer, so it gets a copy and the caller's string stays as
		// it was.
		std::string copy = name;
		return board.FindFileFromEnvCI(copy.data(), foundName, foundPath);
	}
	// Both buffers have the same capacity, so one index covers them; a single changed byte, even
	// past a terminator, counts as touched.
	bool Untouched() const
	{
		for (size_t i = 0; i < sizeof foundName; ++i)
			if (foundName[i] != 'Q' || foundPath[i] != 'Q')
				return false;
		return true;
	}

	// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
	TempDir tmp;
	char foundName[cZTVFG::kPathCapacity];
	char foundPath[cZTVFG::kPathCapacity];
};

TEST_F(FileSearch, FindsNameInAnyCaseUnderALaterRootAfterAMissingOne)
{
	writeFile(tmp.file("second/cameras/Area/camera.ztml"));
	// An existing but empty root, so the search has to get past a root without a match as well as
	// one that does not exist.
	fs::create_directories(tmp.file("first"));
	const std::string dirs = tmp.file("missing") + ";" + tmp.file("first") + ";" + tmp.file("second");
	ASSERT_EQ(Find(dirs, "CAMERA.ZTML"), kCIEnoErr);
	EXPECT_STREQ(foundName, "camera.ztml");
	EXPECT_EQ(std::string(foundPath), tmp.file("second/cameras/Area/camera.ztml"));
	// The log line shows that the missing root was tried and did not end the search.
	EXPECT_TRUE(Logged("cZTVFG::FindFileFromEnvCI: search '" + tmp.file("missing") + "' for 'CAMERA.ZTML'"));
}

TEST_F(FileSearch, FileBeatsDirectoryOfTheSameName)
{
	// This directory matches the name too and lies higher up than the file, so a search that
	// ignored the entry type would stop here.
	fs::create_directories(tmp.file("root/Board.cfg"));
	writeFile(tmp.file("root/sub/board.CFG"));
	ASSERT_EQ(Find(tmp.file("root"), "board.cfg"), kCIEnoErr);
	EXPECT_STREQ(foundName, "board.CFG");
	EXPECT_EQ(std::string(foundPath), tmp.file("root/sub/board.CFG"));
}

TEST_F(FileSearch, FilesOfADirectoryBeforeItsSubdirectoriesAndDepthFirst)
{
	writeFile(tmp.file("top/fw.dat"));
	writeFile(tmp.file("top/sub/fw.dat"));
	ASSERT_EQ(Find(tmp.file("top"), "fw.dat"), kCIEnoErr);
	EXPECT_EQ(std::string(foundPath), tmp.file("top/fw.dat"));

	// The subdirectory listed first is searched to any depth before the next one.
	fs::create_directories(tmp.file("tree/s1"));
	fs::create_directories(tmp.file("tree/s2"));
	// The order of readdir is up to the file system, so it is asked for rather than assumed. The
	// files are added afterwards inside s1 and s2, which leaves the entries of tree itself as they
	// were.
	const std::string first = listedFirst(tmp.file("tree"), "s1", "s2");
	const std::string second = first == "s1" ? "s2" : "s1";
	// The match in the first subdirectory lies two levels deeper than the one in the second; a
	// breadth-first search would return the shallow file instead.
	writeFile(tmp.file("tree/" + first + "/d1/d2/t.bin"));
	writeFile(tmp.file("tree/" + second + "/t.bin"));
	ASSERT_EQ(Find(tmp.file("tree"), "T.BIN"), kCIEnoErr);
	EXPECT_EQ(std::string(foundPath), tmp.file("tree/" + first + "/d1/d2/t.bin"));
}

TEST_F(FileSearch, EmptyElementEndsTheList)
{
	writeFile(tmp.file("b/x.cfg"));
	fs::create_directories(tmp.file("a"));
	// The list reads a, empty, b: the search stops at the empty element and never reaches b, which
	// does hold the file.
	EXPECT_EQ(Find(tmp.file("a") + ";;" + tmp.file("b"), "x.cfg"), kCIEfileNotFound);
	EXPECT_TRUE(Untouched());
	// A trailing separator also makes an empty element, but only after b has been searched.
	EXPECT_EQ(Find(tmp.file("a") + ";" + tmp.file("b") + ";", "x.cfg"), kCIEnoErr);
}

TEST_F(FileSearch, NothingFoundLeavesTheBuffersAlone)
{
	fs::create_directories(tmp.file("a/b"));
	EXPECT_EQ(Find(tmp.file("a") + ";" + tmp.file("gone"), "none.cfg"), kCIEfileNotFound);
	EXPECT_TRUE(Untouched());
}

// Install trees of random shapes with symbolic links to their own directories: back up (loops,
// which the kernel follows 40 times over on every path, so two make 2^40 paths), across and to
// themselves. A search enters each directory once, answers at once, and finds the one file of
// the name wherever it is, or nothing.
TEST_F(FileSearch, LinksToSearchedDirectoriesAreSearchedOnce)
{
	struct tTree {
		std::string root;
		std::string file; // the file of the name, or none
	};
	std::vector<tTree> trees;
	// Two links of a root to itself, and no file.
	fs::create_directories(tmp.file("self"));
	fs::create_directory_symlink(tmp.file("self"), tmp.file("self/a"));
	fs::create_directory_symlink(tmp.file("self"), tmp.file("self/b"));
	trees.push_back({tmp.file("self"), ""});
	std::mt19937 random(80); // fixed: a failure shows again
	for (int t = 0; t < 24; t++) {
		std::vector<std::string> dirs{tmp.file("t" + std::to_string(t))};
		fs::create_directories(dirs[0]);
		for (int d = 0, n = 1 + int(random() % 6); d < n; d++) {
			// Each new directory goes under a randomly chosen earlier one, so the shape ranges
			// from a flat row to a single chain. The number in the name keeps siblings distinct.
			dirs.push_back(dirs[random() % dirs.size()] + "/d" + std::to_string(d));
			fs::create_directories(dirs.back());
		}
		// Two to four links per tree. Target and place are drawn independently, so a link may sit
		// in the very directory it points to or below it, which makes a loop.
		for (int l = 0, n = 2 + int(random() % 3); l < n; l++) {
			const std::string &to = dirs[random() % dirs.size()];
			const std::string &in = dirs[random() % dirs.size()];
			fs::create_directory_symlink(to, in + "/l" + std::to_string(l));
		}
		std::string file;
		// About two trees in three get the file; the others must answer not found in spite of
		// their loops.
		if (random() % 3) {
			file = dirs[random() % dirs.size()] + "/wanted.cfg";
			writeFile(file);
		}
		trees.push_back({dirs[0], file});
	}
	// The searches run under a bound because one that followed the links over and over would
	// otherwise hang the whole test program.
	const tZTboundedRun r = ZTrunBounded([&](std::string &said) -> long {
		long wrong = 0;
		for (const tTree &t : trees) {
			const tCIRC rc = Find(t.root, "WANTED.CFG");
			// The path found may lead through a link, so files are compared by identity and not by
			// text. The return code is tested first, since after a failed search foundPath holds
			// only 'Q's without a terminator.
			const bool right = t.file.empty()
			                       ? rc == kCIEfileNotFound
			                       : rc == kCIEnoErr && fs::equivalent(foundPath, t.file);
			if (!right) {
				wrong++;
				said += t.root + ": " + std::to_string(rc) + "\n";
			}
		}
		return wrong;
	});
	ASSERT_TRUE(r.answered) << r.ended;
	EXPECT_EQ(r.answer, 0) << r.said;
	EXPECT_LT(r.cpuSeconds, kZTboundedCpuSeconds);
}

// Names come from camera and configuration files; they must not walk out of the roots.
TEST_F(FileSearch, NamesWithSlashOrDotDotAreNotFound)
{
	// Both files exist, so names such as "../outside.cfg" would lead to a real file if simply
	// appended to the root; not found must come from the name itself.
	writeFile(tmp.file("outside.cfg"));
	writeFile(tmp.file("root/sub/inner.cfg"));
	for (const char *name : {"../outside.cfg", "sub/inner.cfg", "..", ".", "/etc/passwd", "inner.cfg/"}) {
		EXPECT_EQ(Find(tmp.file("root"), name), kCIEfileNotFound) << name;
		EXPECT_TRUE(Untouched()) << name;
	}
}

// Without a "/" a name cannot leave its directory, so dots anywhere in it are only dots.
TEST_F(FileSearch, NamesHoldingDotDotAreFound)
{
	for (const char *name : {"cam..v2.m52", "..hidden.cfg", "board.cfg..", "...", "a...b"}) {
		writeFile(tmp.file(std::string("root/sub/") + name));
		ASSERT_EQ(Find(tmp.file("root"), name), kCIEnoErr) << name;
		EXPECT_STREQ(foundName, name);
		EXPECT_EQ(std::string(foundPath), tmp.file(std::string("root/sub/") + name));
	}
}

// A match whose full path would not fit the caller's 1024 bytes is not found (no overrun).
TEST_F(FileSearch, PathLongerThanTheCallerBufferIsNotFound)
{
	std::string deep = tmp.file("r");
	// Grows the path by 41 characters a step and stops at 959 to 999, which leaves 24 to 64
	// characters for the name, well within the usual limit for one path component.
	while (deep.size() + 41 < 1000)
		deep += "/" + std::string(40, 'd');
	const std::string name(std::string::size_type(1023 - deep.size()), 'f');  // one past the capacity with "/"
	writeFile(deep + "/" + name);
	EXPECT_EQ(Find(tmp.file("r"), name), kCIEfileNotFound);
	EXPECT_TRUE(Untouched());

	// One character less gives a path of 1023 characters, which with its terminator fills the 1024
	// bytes exactly.
	const std::string fits = name.substr(1);
	writeFile(deep + "/" + fits);
	ASSERT_EQ(Find(tmp.file("r"), fits), kCIEnoErr);
	EXPECT_EQ(std::string(foundPath), deep + "/" + fits);
	EXPECT_EQ(std::strlen(foundPath), 1023u);
}

TEST_F(FileSearch, FoundPathMayShareTheNameBuffer)
{
	writeFile(tmp.file("root/deeper/Shared.txt"));
	setenv("ZENTREL_INSTALL_DIRS", tmp.file("root").c_str(), 1);
	cTestVFG board(kNoDevice, 0);
	// The same buffer passes the name in and takes the path out, so the name must not be needed
	// any more once the path is written. Find keeps the two apart, hence the direct call.
	char buffer[cZTVFG::kPathCapacity] = "shared.TXT";
	char name[cZTVFG::kPathCapacity];
	ASSERT_EQ(board.FindFileFromEnvCI(buffer, name, buffer), kCIEnoErr);
	EXPECT_EQ(std::string(buffer), tmp.file("root/deeper/Shared.txt"));
	EXPECT_STREQ(name, "Shared.txt");
}

TEST_F(FileSearch, TraceDepthFollowsShowSASD)
{
	writeFile(tmp.file("root/a/b/c/none.txt"));
	// A null argument leaves the variable as it is instead of clearing it, so the unset case has
	// to run before the others.
	auto entries = [&](const char *sasd) {
		if (sasd)
			setenv("ZENTREL_SHOW_SASD", sasd, 1);
		gLog.clear();
		// No file has this name, so the walk is not cut short by a match and the line counts
		// depend on the trace depth alone.
		Find(tmp.file("root"), "absent.txt");
		int entryLines = 0, handleLines = 0;
		for (const std::string &text : LogTexts("LDB Message")) {
			// rfind from position 0 is a prefix test; its result adds 0 or 1.
			entryLines += text.rfind("cZTVFG::SearchAllSubDir: entry for", 0) == 0;
			handleLines += text.rfind("cZTVFG::SearchAllSubDir: 0x", 0) == 0;
		}
		return std::make_pair(entryLines, handleLines);
	};
	EXPECT_EQ(entries(nullptr), std::make_pair(1, 0));  // unset: only the root's entry
	EXPECT_EQ(entries("0"), std::make_pair(2, 1));      // and its handle and its direct subdirectories
	// The tree holds four directories, root, a, b and c, and each gives one entry line and one
	// handle line.
	EXPECT_EQ(entries("9"), std::make_pair(4, 4));
}

TEST_F(FileSearch, ScanDirChecksItsArguments)
{
	writeFile(tmp.file("plain"));
	cTestVFG board(kNoDevice, 0);
	char dir[64] = "/tmp", name[64] = "x", empty[1] = "";
	std::string plain = tmp.file("plain");
	EXPECT_EQ(board.ScanDirCI(nullptr, name, foundName, foundPath), kCIEnullArg);
	EXPECT_EQ(board.ScanDirCI(dir, nullptr, foundName, foundPath), kCIEnullArg);
	EXPECT_EQ(board.ScanDirCI(dir, name, nullptr, foundPath), kCIEnullArg);
	EXPECT_EQ(board.ScanDirCI(empty, name, foundName, foundPath), kCIEinvalidArg);
	EXPECT_EQ(board.ScanDirCI(dir, empty, foundName, foundPath), kCIEinvalidArg);
	EXPECT_EQ(board.ScanDirCI(plain.data(), name, foundName, foundPath), kCIEfileNotFound);
	EXPECT_TRUE(Logged("cZTVFG::ScanDirCI: '" + plain + "' is not a directory"));
	std::string gone = tmp.file("gone");
	// A directory that cannot be opened answers with the system's errno, unlike the plain file
	// above, and the board keeps that code for VFGcirc.
	EXPECT_EQ(board.ScanDirCI(gone.data(), name, foundName, foundPath), ENOENT);
	EXPECT_EQ(board.VFGcirc(), ENOENT);
}

TEST_F(FileSearch, DefaultInstallListIsOneStableString)
{
	const char *list = CiGetZTdefault(0);
	ASSERT_NE(list, nullptr);
	EXPECT_NE(list[0], '\0');
	// Compares addresses, not text: both calls must return the same string object.
	EXPECT_EQ(CiGetZTdefault(0), list);
	EXPECT_EQ(CiGetZTdefault(1), nullptr);
	EXPECT_EQ(CiGetZTdefault(-1), nullptr);
}

using WholeFile = FileSearch;

TEST_F(WholeFile, ReadsBytesAndFourZeros)
{
	cTestVFG board(kNoDevice, 0);
	const int64_t before = cZTVFG::Outstanding();
	std::string empty = tmp.file("empty"), some = tmp.file("some");
	writeFile(empty, "");
	// The explicit length keeps the zero byte inside; built from the literal alone, the string
	// would end after "a".
	writeFile(some, std::string("a\0b", 3));
	tCIU32 size = 99;
	tCIU8 *data = nullptr;
	ASSERT_EQ(board.GetFile(empty.data(), &size, &data, kZTtextFileBytes), kCIEnoErr);
	EXPECT_EQ(size, 0u);
	// An empty file still yields a buffer, which the caller has to free like any other.
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(std::memcmp(data, "\0\0\0\0", 4), 0);
	cZTVFG::Free(data);
	ASSERT_EQ(board.GetFile(some.data(), &size, &data, kZTtextFileBytes), kCIEnoErr);
	EXPECT_EQ(size, 3u);
	// Seven bytes are compared: the three of the file and the four zeros behind them.
	EXPECT_EQ(std::memcmp(data, "a\0b\0\0\0\0", 7), 0);
	cZTVFG::Free(data);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

TEST_F(WholeFile, FailuresLeaveNoBuffer)
{
	cTestVFG board(kNoDevice, 0);
	tCIU32 size = 7;
	// Starts as a non-null pointer, so the null seen below proves that the failing calls cleared
	// it.
	tCIU8 *data = reinterpret_cast<tCIU8 *>(&size);
	char empty[1] = "";
	std::string gone = tmp.file("gone"), dir = tmp.path();
	EXPECT_EQ(board.GetFile(nullptr, &size, &data, kZTtextFileBytes), kCIEnullArg);
	EXPECT_EQ(board.GetFile(empty, &size, &data, kZTtextFileBytes), kCIEinvalidArg);
	EXPECT_EQ(data, nullptr);
	EXPECT_EQ(board.GetFile(gone.data(), &size, &data, kZTtextFileBytes), kCIEfileError);
	EXPECT_TRUE(Logged("cZTVFG::GetFile: cannot stat '" + gone + "' (2/No such file or directory)"));
	EXPECT_EQ(board.GetFile(dir.data(), &size, &data, kZTtextFileBytes), kCIEfileError);
	EXPECT_TRUE(Logged("cZTVFG::GetFile: '" + dir + "' is not a regular file"));
	EXPECT_EQ(data, nullptr);
	EXPECT_EQ(size, 0u);
}

// size + 4 is counted in 32 bits: a file of 4 GiB must be refused, not read into 3 bytes,
// whatever the bound of its kind.
TEST_F(WholeFile, RefusesFilesOfFourGiB)
{
	cTestVFG board(kNoDevice, 0);
	// In 32 bits, 2^32 + 4 wraps to 4 and 2^32 - 2 + 4 wraps to 2, so either length would ask for
	// a tiny buffer.
	for (off_t length : {off_t(1) << 32, (off_t(1) << 32) - 2}) {
		std::string big = tmp.file("big");
		int fd = open(big.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(ftruncate(fd, length), 0);  // sparse: takes no room
		close(fd);
		const int64_t before = cZTVFG::Outstanding();
		tCIU32 size = 1;
		tCIU8 *data = nullptr;
		// With the largest possible bound, the refusal cannot come from the limit the caller
		// passes.
		EXPECT_EQ(board.GetFile(big.data(), &size, &data, UINT64_MAX), kCIEfileError) << length;
		EXPECT_EQ(data, nullptr);
		EXPECT_EQ(cZTVFG::Outstanding(), before);
		unlink(big.c_str());
	}
}

} // namespace
