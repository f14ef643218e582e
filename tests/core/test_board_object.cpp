// The board object: options from the environment, construction steps, instance check, destruction.
#include "ZTboardFixture.h"
#include "support/ZTboundedRun.h"

#include "board/core/ZThandleRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>
#include <sstream>

namespace {

// With this device number the constructor opens nothing: the descriptor and index stay -1 and the
// object is still valid. Tests of options, handles and logging use it to stay off the fake device.
constexpr unsigned kNoDevice = 0xFFFFFFFFu;

using BoardObject = BoardCore;

TEST_F(BoardObject, OptionsReadLikeIntegerLiterals)
{
	// The prefix picks the base, so "0x10" is 16 and "010" is 8. Reading stops at the first
	// character that does not fit, which makes "12 trailing" 12.
	setenv("ZENTREL_CUSTOM_USER_FLAGS", "0x10", 1);
	setenv("ZENTREL_FORMAT_PPC", "abc", 1);      // unreadable: stays -1
	setenv("ZENTREL_PER_IOCTL_DELAY", "010", 1);  // octal
	setenv("ZENTREL_FW_NO_VALIDATE", "12 trailing", 1);
	setenv("ZENTREL_ALLOW_TCXP", "-3", 1);
	setenv("ZENTREL_CXP_RETRY", "letters", 1);    // unreadable: 0
	setenv("ZENTREL_INSTALL_DIRS", "", 1);        // present though empty: copied
	setenv("ZENTREL_LIE_SYNTHETIC", "yes", 1);
	cTestVFG board(kNoDevice, 0);
	ASSERT_EQ(board.VFGcirc(), 0);

	// Indexed by option number: 16 at 10, 8 at 12, 12 at 16 and -3 at 17 come from the variables
	// above. Options 4, 9, 14 and 15 do not use -1 as their default, so the unreadable retry value
	// at 14 shows 0.
	const int32_t expected[20] = {-1, -1, -1, -1, 0, -1, -1, -1, -1, 999, 16, -1, 8, -1, 0, 0, 12, -3, -1, -1};
	for (int n = 0; n < 20; ++n)
		EXPECT_EQ(board.IntOption(n), expected[n]) << "option " << n;
	// A null pointer means the variable was not set, which callers can tell from a variable set to
	// an empty string.
	ASSERT_NE(board.StrOption(0), nullptr);
	EXPECT_STREQ(board.StrOption(0), "");
	EXPECT_EQ(board.StrOption(1), nullptr);
	EXPECT_STREQ(board.StrOption(2), "yes");
	EXPECT_EQ(board.StrOption(3), nullptr);
	EXPECT_EQ(board.StrOption(4), nullptr);
	EXPECT_EQ(board.StrOption(5), nullptr);
}

TEST_F(BoardObject, VerboseBitTracesOnlyOptionsReadFromItsOwnOnward)
{
	// ZENTREL_FORCE_LIB_LOG is left out because its value names a log file to open.
	for (const char *name : kOptionVariables)
		if (std::string(name) != "ZENTREL_FORCE_LIB_LOG")
			setenv(name, "5", 1);
	// Replaces the 5 from the loop, which is 4 + 1 and lacks the verbose bit 16.
	setenv("ZENTREL_DEBUG_PRIVATE", "16", 1);
	setenv("ZENTREL_INSTALL_DIRS", "/a;/b", 1);
	{
		cTestVFG board(kNoDevice, 0);
	}
	// The list is in the order the constructor reads the options. Those read before
	// ZENTREL_DEBUG_PRIVATE leave no line even though they were set, because the bit was not known
	// yet; moving a read across that point changes this list.
	const std::vector<std::string> expected = {
		"ZTO_SETn(18/ZENTREL_DEBUG_PRIVATE)(VERB): is 16",
		"ZTO_SETn(3/ZENTREL_OVERRIDE_FORMAT)(VERB): is 5",
		"ZTO_SETn(19/ZENTREL_SHOW_SASD)(VERB): is 5",
		"ZTO_SETn(14/ZENTREL_CXP_RETRY)(VERB): is 5",
		"ZTO_SETn(15/ZENTREL_CXP_IO_DELAY)(VERB): is 5",
		"ZTO_SETns(0,ZENTREL_INSTALL_DIRS)(VERB): now '/a;/b'",
		"ZTO_SETns(1,ZENTREL_OVERRIDE_CAMFN)(VERB): now '5'",
		"ZTO_SETns(2,ZENTREL_LIE_SYNTHETIC)(VERB): now '5'",
		"ZTO_SETns(5,ZENTREL_FORCE_CL_LOG)(VERB): now '5'",
		"ZTO_SETn(4/ - no key -)(VERB): is 0",
	};
	EXPECT_EQ(LogTexts("VERB_LDB Message"), expected);
	for (const tLogLine &line : gLog) {
		if (line.title == "VERB_LDB Message") {
			EXPECT_EQ(line.type, 1u);
		}
	}
}

TEST_F(BoardObject, WithoutTheVerboseBitNothingIsTraced)
{
	// 15 is 8 + 4 + 2 + 1, so bit 16 stays clear.
	setenv("ZENTREL_DEBUG_PRIVATE", "15", 1);  // every bit but the verbose one
	setenv("ZENTREL_CXP_RETRY", "2", 1);
	cTestVFG board(kNoDevice, 0);
	EXPECT_TRUE(LogTexts("VERB_LDB Message").empty());
}

TEST_F(BoardObject, DevicelessObjectIsValidWithKindOne)
{
	CaptureCallback();
	auto board = std::make_unique<cTestVFG>(kNoDevice, 3);
	EXPECT_EQ(board->VFGcirc(), 0);
	EXPECT_EQ(board->VFGfileDescriptor(), -1);
	EXPECT_EQ(board->VFGindex(), -1);
	EXPECT_EQ(board->GetCIP()->kind, 1u);
	// The handle holds a pointer to the base class, so the cast makes the comparison use the same
	// type and address.
	EXPECT_EQ(board->GetCIP()->object, static_cast<cZTVFG *>(board.get()));
	EXPECT_EQ(board->VerifyInstance(), 0);
	EXPECT_STREQ(board->Name(), "");
	EXPECT_TRUE(dev->openFlags.empty());
	ASSERT_EQ(gCallback.size(), 2u);
	EXPECT_EQ(gCallback[0].format, "cZTVFG::cZTVFG: entry for %d ndx, %d flags (%p/%p)");
	EXPECT_EQ(gCallback[1].text, "cZTVFG::cZTVFG: VFGNODEV");
	EXPECT_EQ(gLog[1].type, 1u);
	EXPECT_EQ(gLog[1].source, 1u);
	EXPECT_EQ(gLog[1].title, "LDB Message");
	board.reset();
	// rfind with position 0 is a prefix test. The rest of the line holds a count of outstanding
	// allocations, which depends on what else is alive.
	EXPECT_EQ(gCallback.back().text.rfind("cZTVFG::~cZTVFG: exit for -1 ndx (", 0), 0u);
}

// A handle is a registry cell: after its object is gone it names nothing, and the cell is not
// handed to any of the objects made soon after, even when their memory is the old object's.
TEST_F(BoardObject, HandleOfADestroyedObjectNamesNothingAndIsNotReused)
{
	// Collects the handles of dead objects; insert reports false in its second member if a cell
	// comes back.
	std::set<tCIinterface *> handles;
	for (int i = 0; i < 2000; ++i) {
		auto board = std::make_unique<cTestVFG>(kNoDevice, 0);
		// The handle is saved before the reset, since afterwards the object can no longer be asked
		// for it.
		tCIinterface *h = board->GetCIP();
		ASSERT_EQ(cZTVFG::FromHandle(h), board.get());
		board.reset();
		EXPECT_EQ(cZTVFG::FromHandle(h), nullptr);
		EXPECT_TRUE(handles.insert(h).second) << "cell reused after " << i << " objects";
	}
	// A value never handed out is not read either.
	tCIinterface forged = {1, nullptr};
	EXPECT_EQ(cZTVFG::FromHandle(&forged), nullptr);
	EXPECT_EQ(cZTVFG::FromHandle(nullptr), nullptr);
}

// Objects are made and destroyed on several threads while others check handles.
TEST_F(BoardObject, HandleRegistryServesSeveralThreads)
{
	// The count belongs to the whole process, so the test compares with its starting value and not
	// with zero.
	const unsigned before = cZThandleRegistry::LiveCount();
	// The fixture's capture is for one thread.
	const tZTlogPushFn capture = ZTlogPush();
	// Swapped before the first thread starts, so that the constructors and destructors on those
	// threads do not write to gLog together.
	ZTsetLogPush([](unsigned, unsigned, const char *, const char *) { return 0; });
	auto churn = [] {
		for (int i = 0; i < 300; ++i) {
			cTestVFG board(kNoDevice, 0);
			if (cZTVFG::FromHandle(board.GetCIP()) != &board)
				ADD_FAILURE() << "own handle not found";
		}
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(churn);
	for (std::thread &t : threads)
		t.join();
	// The capture comes back after the joins; earlier, a running thread could still log into it.
	ZTsetLogPush(capture);
	EXPECT_EQ(cZThandleRegistry::LiveCount(), before);
}

TEST_F(BoardObject, ReadOnlyAndWriteOpens)
{
	dev->statusStatic.registerCount = 77;
	// Flags 0 opens read-only and 1 opens for reading and writing. Neither claims the board
	// exclusively, hence no device flags are sent.
	for (unsigned flags : {0u, 1u}) {
		cTestVFG board(3, flags);
		EXPECT_EQ(board.VFGcirc(), 0);
		// The board of the previous round is already destroyed, so the set holds just this board's
		// descriptor.
		EXPECT_EQ(board.VFGfileDescriptor(), *dev->openFds.begin());
		EXPECT_EQ(board.VerifyInstance(), 0);
		EXPECT_EQ(board.GetCIP()->kind, 0u);  // the family gives the kind
		EXPECT_EQ(board.GetCIP()->object, nullptr);
	}
	EXPECT_EQ(dev->openFlags, (std::vector<int>{O_RDONLY, O_RDWR}));
	EXPECT_EQ(dev->count(ZT_SET_DEVICE_FLAGS), 0);
}

TEST_F(BoardObject, DescriptorZeroIsValid)
{
	// Zero is a legal descriptor, so validity must be tested as "not negative"; a plain truth test
	// would reject this board.
	dev->nextFd = 0;
	cTestVFG board(0, 0);
	ASSERT_EQ(board.VFGfileDescriptor(), 0);
	EXPECT_EQ(board.VerifyInstance(), 0);
	board.BreakGuard();
	EXPECT_EQ(board.VerifyInstance(), kCIEbadToken);
	// Mended before the board leaves scope, so that the destructor meets an intact object.
	board.MendGuard();
}

TEST_F(BoardObject, OpenFailureStatusFollowsErrno)
{
	// Several errno values can share a status: ENOENT and EACCES both become kCIErangeErr. The log
	// line keeps the number that tells them apart.
	struct {
		int error;
		tCIRC status;
	} const cases[] = {
		{ENOMEM, kCIEmemoryErr},
		{EINPROGRESS, kCIEnoAccessibleVideo},
		{EPERM, kCIEexclusiveFail},
		{ENOENT, kCIErangeErr},
		{EACCES, kCIErangeErr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.error);
		// Without this, a message from an earlier row could satisfy the check below.
		gLog.clear();
		dev->openErrno = c.error;
		cTestVFG board(4, 2);
		EXPECT_EQ(board.VFGcirc(), c.status);
		EXPECT_EQ(board.VFGfileDescriptor(), -1);
		// The descriptor is -1 here as in a deviceless object, but that one passes VerifyInstance
		// and this one must not.
		EXPECT_EQ(board.VerifyInstance(), kCIEbadToken);
		EXPECT_TRUE(Logged("cZTVFG::cZTVFG: open gave (" + std::to_string(c.error) + ")"));
	}
}

TEST_F(BoardObject, CapabilityQueryFailureKeepsTheDescriptorUntilDestruction)
{
	dev->failWith[ZT_VIDIOC_QUERYCAP] = EIO;
	{
		cTestVFG board(1, 0);
		// A failed query leaves a half-built object that still owns its descriptor. Closing it is
		// the destructor's work, which is why the board sits in an inner scope.
		EXPECT_EQ(board.VFGcirc(), kCIEfailureErr);
		EXPECT_EQ(dev->openFds.size(), 1u);
		EXPECT_TRUE(Logged("cZTVFG::cZTVFG: cannot QUERYCAP (5)"));
	}
	EXPECT_TRUE(dev->openFds.empty());
}

TEST_F(BoardObject, OnlyTheUpperVersionHalfMustMatch)
{
	// Against 0x90921C84 the upper half 0x9092 agrees and the lower half is ignored. The second
	// value, 0x90931C84, has the same lower half but differs above, so it is refused.
	dev->version = 0x9092FFFFu;
	{
		cTestVFG board(1, 0);
		EXPECT_EQ(board.VFGcirc(), 0);
	}
	dev->version = 0x90931C84u;
	{
		cTestVFG board(1, 0);
		EXPECT_EQ(board.VFGcirc(), kCIEversionErr);
		EXPECT_EQ(dev->openFds.size(), 1u);
		// The version is checked before the static status is read, so the refused object adds
		// nothing to the count.
		EXPECT_EQ(dev->count(ZT_GET_STATUS_STATIC), 1);  // only the first object read it
		EXPECT_TRUE(Logged("cZTVFG::cZTVFG: version mismatch (0x90931C84 vs. 0x90921C84)"));
	}
	EXPECT_TRUE(dev->openFds.empty());
}

TEST_F(BoardObject, StatusReadFailuresAreTheStatus)
{
	// The static status of every open and the dynamic one of the exclusive claim.
	for (uint32_t request : {ZT_GET_STATUS_STATIC, ZT_GET_STATUS_DYNAMIC}) {
		// The assignment replaces the whole map, so the second round fails the dynamic read alone.
		// Flags 2 asks for the exclusive claim, without which that read would not be reached here.
		dev->failWith = {{request, EIO}};
		cTestVFG board(1, 2);
		EXPECT_EQ(board.VFGcirc(), EIO) << std::hex << request;
		EXPECT_EQ(dev->count(ZT_SET_DEVICE_FLAGS), 0);
	}
}

TEST_F(BoardObject, NamesFromTheDriverAreAlwaysTerminated)
{
	// Fills the whole field and leaves no terminator. A length of 63 afterwards shows that the
	// board's copy was ended at its last character.
	std::memset(dev->statusStatic.busName, 'b', sizeof dev->statusStatic.busName);
	std::memset(dev->statusStatic.fgName, 'f', sizeof dev->statusStatic.fgName);
	cTestVFG board(1, 0);
	EXPECT_EQ(std::strlen(board.StaticStatus().busName), 63u);
	EXPECT_EQ(std::strlen(board.StaticStatus().fgName), 63u);
}

TEST_F(BoardObject, ExclusiveClaimKeepsTheDriverDebugLevel)
{
	dev->statusDynamic.deviceFlags = 0xA3;
	cTestVFG board(2, 2);
	EXPECT_EQ(board.VFGcirc(), 0);
	// Of the 0xA3 read back, the low 3 is kept, 0xA0 is dropped and 0x10 is added, which gives
	// 0x13.
	EXPECT_EQ(dev->deviceFlagsSent, (std::vector<uint32_t>{0x13}));
	EXPECT_EQ(dev->openFlags, (std::vector<int>{O_RDWR}));
}

TEST_F(BoardObject, RefusedExclusiveClaim)
{
	// EPERM gets a status of its own here, other than the one a refused open gives for it, while
	// EBUSY is passed on unchanged.
	struct {
		int error;
		tCIRC status;
	} const cases[] = {{EPERM, kCIEexclusiveAlready}, {EBUSY, EBUSY}};
	for (const auto &c : cases) {
		gLog.clear();
		dev->failWith[ZT_SET_DEVICE_FLAGS] = c.error;
		{
			cTestVFG board(2, 2);
			EXPECT_EQ(board.VFGcirc(), c.status);
			EXPECT_TRUE(Logged("cZTVFG::cZTVFG: failed to set exclusive write (" + std::to_string(c.error) + ")"));
		}
		EXPECT_TRUE(dev->openFds.empty());
	}
}

TEST_F(BoardObject, DestructionFreesTheStringOptions)
{
	// The count is shared by all objects, so the test works with differences.
	int64_t before = cZTVFG::Outstanding();
	setenv("ZENTREL_INSTALL_DIRS", "/x", 1);
	setenv("ZENTREL_FORCE_CL_LOG", "/tmp/none", 1);
	auto board = std::make_unique<cTestVFG>(kNoDevice, 0);
	// One allocation for each of the two string options that are set.
	EXPECT_EQ(cZTVFG::Outstanding(), before + 2);
	board.reset();
	EXPECT_EQ(cZTVFG::Outstanding(), before);
	// The exit line already shows the lower count, so the strings must be freed before it is
	// logged.
	EXPECT_EQ(gLog.back().text, "cZTVFG::~cZTVFG: exit for -1 ndx (" + std::to_string(before) + " out)");
}

TEST_F(BoardObject, OptionDumpShowsUnsetValuesAsDots)
{
	setenv("ZENTREL_LIE_SYNTHETIC", "lie", 1);
	setenv("ZENTREL_PER_IOCTL_DELAY", "7", 1);
	cTestVFG board(kNoDevice, 0);
	// Drops the constructor's lines, leaving the dump as the single entry.
	gLog.clear();
	board.ShowOpts();
	ASSERT_EQ(gLog.size(), 1u);
	// A dot stands for -1 in the first list and for a null pointer in the second. Options 4, 9, 14
	// and 15 print numbers although unset, because their defaults are 0 and 999.
	EXPECT_EQ(gLog[0].text, "cZTVFG::ShowOpts:  has (.,.,.,.,0,.,.,.,.,999,.,.,7,.,0,0,.,.,.,.,) (.,.,lie,.,.,.,)");
}

TEST_F(BoardObject, SmallHelpers)
{
	// A name that begins with an empty pair of quotes is refused, even with text after it; quotes
	// around a character are accepted.
	EXPECT_EQ(cZTVFG::IsValidFN("''"), 0);
	EXPECT_EQ(cZTVFG::IsValidFN("\"\"camera"), 0);
	EXPECT_EQ(cZTVFG::IsValidFN("'a'"), 1);
	EXPECT_EQ(cZTVFG::IsValidFN(""), 0);
	EXPECT_EQ(cZTVFG::IsValidFN(nullptr), 0);
	// Not a plain rounding up of bits to bytes: 36 / 8 would round to 5, but the result is 6.
	EXPECT_EQ(cZTVFG::BytesPerPixel(36), 6u);
	EXPECT_EQ(cZTVFG::BytesPerPixel(30), 4u);
	EXPECT_EQ(cZTVFG::BytesPerPixel(8), 1u);
	unsigned limit = cZTVFG::MaxDevices();
	EXPECT_EQ(limit, 25u);
	EXPECT_EQ(cZTVFG::SetMaxDevices(3), 3u);
	// The limit is static and outlives the test, so it has to be put back.
	cZTVFG::SetMaxDevices(limit);
}

TEST_F(BoardObject, BufferUnderrunNeedsConsumeModeAndAnErrorBit)
{
	// An underrun needs mode 1 together with error bit 1 or 2. Bit 4 alone does not count, nor do
	// bits 1 and 2 in mode 0.
	struct {
		uint32_t mode, bits;
		tCIRC result;
	} const cases[] = {{0, 3, 0}, {1, 0, 0}, {1, 1, kCIEbufferUnderrunErr}, {1, 2, kCIEbufferUnderrunErr}, {1, 4, 0}};
	cTestVFG board(1, 0);
	for (const auto &c : cases) {
		dev->statusDynamic.bufferMode = c.mode;
		dev->statusDynamic.errorBits = c.bits;
		ASSERT_EQ(board.SetGSD(0), 0);
		EXPECT_EQ(board.CheckForCBunderrun(), c.result);
	}
}

// A file that cannot be opened gives an empty string, so the caller's text search fails instead of
// this helper.
std::string readFile(const std::filesystem::path &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Gives each test a directory of its own for log files and removes it with its contents
// afterwards.
class LibraryLogUsers : public BoardCore {
protected:
	void SetUp() override
	{
		BoardCore::SetUp();
		// An array and not a pointer to a literal, because mkdtemp writes the final name into it.
		char pattern[] = "/tmp/ztboardlogXXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir = pattern;
	}
	void TearDown() override
	{
		std::filesystem::remove_all(dir);
		BoardCore::TearDown();
	}
	std::filesystem::path dir;
};

// A FIFO without a reader named as the log: the object is built at once, without the log; the
// open once waited for a reader for ever.
TEST_F(LibraryLogUsers, FifoNamedAsTheLogIsPassedOver)
{
	const std::filesystem::path fifo = dir / "fifo.log";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	setenv("ZENTREL_FORCE_LIB_LOG", fifo.c_str(), 1);
	// Opening a FIFO for writing blocks until it has a reader, so the construction runs under a
	// time limit. A return to that behaviour then fails the test instead of hanging the suite.
	const tZTboundedRun run = ZTrunBounded([](std::string &) {
		cTestVFG board(kNoDevice, 0);
		return long(cZTVFG::LogDisplay("kept"));
	});
	unsetenv("ZENTREL_FORCE_LIB_LOG");
	ASSERT_TRUE(run.answered) << run.ended;
	EXPECT_EQ(run.answer, 0) << "no log is kept in a FIFO";
}

TEST_F(LibraryLogUsers, TwoObjectsShareTheFirstFile)
{
	setenv("ZENTREL_FORCE_LIB_LOG", (dir / "one.log").c_str(), 1);
	auto first = std::make_unique<cTestVFG>(kNoDevice, 0);
	setenv("ZENTREL_FORCE_LIB_LOG", (dir / "two.log").c_str(), 1);
	auto second = std::make_unique<cTestVFG>(kNoDevice, 0);
	EXPECT_EQ(first->DebugCallback(), &cZTVFG::LogDisplay);
	first.reset();
	// The log has to survive its first user while the second object still shares it. A positive
	// result means the line was written, and 0 means no log is open.
	EXPECT_GT(cZTVFG::LogDisplay("still open"), 0);
	second.reset();
	EXPECT_EQ(cZTVFG::LogDisplay("closed"), 0);

	// The second name is not opened; the shared file just records that it was passed over.
	EXPECT_FALSE(std::filesystem::exists(dir / "two.log"));
	// Read after the last user has gone and the log is closed.
	std::string text = readFile(dir / "one.log");
	EXPECT_NE(text.find("VFG(-1): cZTVFG::cZTVFG: VFGNODEV\n"), std::string::npos) << text;
	EXPECT_NE(text.find("' so no '" + (dir / "two.log").string() + "/VFG(-1): ' (2)"), std::string::npos) << text;
	EXPECT_NE(text.find("term(1)"), std::string::npos) << text;
}

TEST_F(LibraryLogUsers, ObjectThatDidNotOpenTheLogLeavesItOpen)
{
	// Another user holds the file; an object built while a callback is set never joined it.
	cZTVFG::LogInit((dir / "held.log").c_str(), "", "\n");
	setenv("ZENTREL_FORCE_LIB_LOG", (dir / "held.log").c_str(), 1);
	// With a callback already set, the constructor neither installs LogDisplay nor joins the log.
	CaptureCallback();
	{
		cTestVFG board(kNoDevice, 0);
		EXPECT_EQ(board.DebugCallback(), &ZTcaptureCallback);
	}
	// If the destructor gave up a use it never took, the file would be closed by now and this
	// would return 0.
	EXPECT_GT(cZTVFG::LogDisplay("held"), 0);
	// Pairs with the LogInit above and closes the file.
	cZTVFG::LogTerm();
	EXPECT_EQ(cZTVFG::LogDisplay("closed"), 0);
}

} // namespace
