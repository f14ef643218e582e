// Library services: case-insensitive strings, delay, CRC-16, counted allocation, library log file.
#include "board/core/ZTciLibBase.h"
#include "base/ZTclock.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Exercises the library's small helpers: string matching, delays, checksums, counted allocation
// and the log file. The delay test installs a clock that records sleeps instead of waiting, and
// puts the system clock back afterwards. The log tests work in a fresh temporary directory. Clock
// and log are shared by the whole process, so each test has to undo what it installed or opened.
TEST(Services, StrIcmpIsAnEqualityTest)
{
	EXPECT_EQ(cZTVFG::StrIcmp("abc", "ABC"), 0);
	EXPECT_EQ(cZTVFG::StrIcmp("abc", "abcd"), 1);
	EXPECT_EQ(cZTVFG::StrIcmp("abcd", "abc"), 1);
	EXPECT_EQ(cZTVFG::StrIcmp("", ""), 0);
	EXPECT_EQ(cZTVFG::StrIcmp("abd", "abc"), 1);
	EXPECT_EQ(cZTVFG::StrIcmp("abc", "abd"), 1);  // not an ordering
}

TEST(Services, StrIbeginComparesThePrefixOnly)
{
	// Here 1 means a match, the reverse of StrIcmp, where 0 does.
	EXPECT_EQ(cZTVFG::StrIbegin("Camera.ztml", "CAM"), 1);
	EXPECT_EQ(cZTVFG::StrIbegin("Ca", "Cam"), 0);
	EXPECT_EQ(cZTVFG::StrIbegin("Camera", ""), 1);
	EXPECT_EQ(cZTVFG::StrIbegin("Camera", "Cb"), 0);
}

TEST(Services, StrIstrFindsThePatternIgnoringCase)
{
	const char *model = "Model X Synthetic";
	EXPECT_EQ(cZTVFG::StrIstr(model, "synthetic"), model + 8);
	// Empty text gives null even for an empty pattern, while an empty pattern matches at the start
	// of any other text.
	EXPECT_EQ(cZTVFG::StrIstr("", ""), nullptr);
	const char *text = "abc";
	EXPECT_EQ(cZTVFG::StrIstr(text, ""), text);
	EXPECT_EQ(cZTVFG::StrIstr("abcab", "ABX"), nullptr);
	EXPECT_EQ(cZTVFG::StrIstr("xxab", "abc"), nullptr);  // runs into the end of text
}

std::vector<uint64_t> gSleeps;
void recordSleep(uint64_t us) { gSleeps.push_back(us); }
double fixedTime() { return 1234.5; }
uint64_t zeroNs() { return 0; }

TEST(Services, DoDelayCapsWholeSecondsAtTen)
{
	const tZTclockSource fake = {fixedTime, zeroNs, recordSleep};
	ZTclock::install(&fake);
	gSleeps.clear();
	// Only the whole seconds are capped: 25 s becomes 10 s, but 10.5 s passes unchanged as 10 s
	// plus its half.
	cZTVFG::DoDelay(25000000);
	cZTVFG::DoDelay(10500000);
	cZTVFG::DoDelay(0);
	cZTVFG::DoDelay(12345);
	EXPECT_EQ(cZTVFG::GetTOD(), 1234.5);
	ZTclock::install(nullptr);
	// Four calls leave three entries, because a delay of 0 does not sleep at all.
	EXPECT_EQ(gSleeps, (std::vector<uint64_t>{10000000, 10500000, 12345}));
}

TEST(Services, CRCofTheNineDigitsIsKermit)
{
	const unsigned char digits[] = "123456789";
	// The length 9 leaves out the NUL that ends the literal.
	EXPECT_EQ(cZTVFG::CRCcompute(digits, 9, 0), 0x2189);
	EXPECT_EQ(cZTVFG::CRCcompute(digits, 0, 0x1234), 0x1234);
	EXPECT_EQ(cZTVFG::CRC_Table[0], 0);
	EXPECT_EQ(cZTVFG::CRC_Table[1], 0x1189);
	EXPECT_EQ(cZTVFG::CRC_Table[255], 0x0F78);
	// Continuing from a partial CRC equals one pass.
	uint16_t part = cZTVFG::CRCcompute(digits, 4, 0);
	EXPECT_EQ(cZTVFG::CRCcompute(digits + 4, 5, part), 0x2189);
}

TEST(Services, AllocationsAreCounted)
{
	int64_t before = cZTVFG::Outstanding();
	void *a = cZTVFG::Malloc(16);
	void *b = cZTVFG::Malloc(0);
	ASSERT_NE(a, nullptr);
	cZTVFG::Free(a);
	// Malloc(0) may give null or a block, and only a block counts as outstanding.
	EXPECT_EQ(cZTVFG::Outstanding(), before + (b ? 1 : 0));
	cZTVFG::Free(nullptr);
	EXPECT_EQ(cZTVFG::Outstanding(), before + (b ? 1 : 0));
	cZTVFG::Free(b);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

std::string readFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class LibraryLog : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A writable array, since mkdtemp puts the chosen name in place of the X characters.
		char pattern[] = "/tmp/ztlogXXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir = pattern;
	}
	void TearDown() override
	{
		std::filesystem::remove_all(dir);
	}
	std::string dir;
};

TEST_F(LibraryLog, SecondUserSharesTheFirstFile)
{
	std::string first = dir + "/first.log", second = dir + "/second.log";
	cZTVFG::LogInit(first.c_str(), "A: ", "\n");
	// Only adds a user: its path, prefix and suffix are dropped, so later lines still begin with
	// "A: ".
	cZTVFG::LogInit(second.c_str(), "B: ", "|");
	cZTVFG::LogDisplay("one %d", 1);
	cZTVFG::LogTerm();
	cZTVFG::LogDisplay("two");  // still open for the remaining user
	cZTVFG::LogTerm();
	EXPECT_EQ(cZTVFG::LogDisplay("gone"), 0);
	EXPECT_EQ(cZTVFG::LogTerm(), 0);

	EXPECT_NE(access(second.c_str(), F_OK), 0);
	std::string text = readFile(first);
	std::istringstream lines(text);
	std::string line;
	std::vector<std::string> got;
	while (std::getline(lines, line))
		got.push_back(line);
	// Two inits, two terms and two messages; the calls made after the last user left add nothing.
	ASSERT_EQ(got.size(), 6u) << text;
	// rfind from position 0 tests the start of the line only, since what follows the @ is not
	// fixed.
	EXPECT_EQ(got[0].rfind("cZTVFG::LogInit: '" + first + "' init(1) @ ", 0), 0u);
	EXPECT_EQ(got[1].rfind("cZTVFG::LogInit: '" + first + "' so no '" + second + "/B: ' (2) @ ", 0), 0u);
	EXPECT_EQ(got[2], "A: one 1");
	EXPECT_EQ(got[3].rfind("cZTVFG::LogTerm: '" + first + "' term(2) @ ", 0), 0u);
	EXPECT_EQ(got[4], "A: two");
	EXPECT_EQ(got[5].rfind("cZTVFG::LogTerm: '" + first + "' term(1) @ ", 0), 0u);
}

TEST_F(LibraryLog, UnopenableFileLeavesNoLog)
{
	// The parent directory does not exist, so the open fails and no user may be counted.
	cZTVFG::LogInit((dir + "/missing/dir/x.log").c_str(), "P", "S");
	EXPECT_EQ(cZTVFG::LogDisplay("lost"), 0);
	EXPECT_EQ(cZTVFG::LogTerm(), 0);
	// A later user opens its own file as if first.
	std::string path = dir + "/later.log";
	cZTVFG::LogInit(path.c_str(), nullptr, nullptr);
	cZTVFG::LogDisplay("x");
	cZTVFG::LogTerm();
	cZTVFG::LogTerm();
	// The newline before x shows that null for prefix and suffix still gives the message a line of
	// its own.
	EXPECT_NE(readFile(path).find("\nx"), std::string::npos);
}

} // namespace
