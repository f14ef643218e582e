// The module's helpers that need no module: the version gate, interruptible waits in slices on
// the simulator's virtual clock, and the board record that copies of an acquisition object share.
#include "board/core/ZTciFamilyRegistry.h"
#include "module/utils/boardCall.h"
#include "module/versionGate.h"
#include "support/ZTsimFixture.h"

#include <pybind11/embed.h>

#include <gtest/gtest.h>

#include <vector>

namespace py = pybind11;

namespace
{

class cInterpreter : public ::testing::Environment
{
public:
	void SetUp() override { py::initialize_interpreter(); }
	void TearDown() override { py::finalize_interpreter(); }
};
[[maybe_unused]] ::testing::Environment *const gInterpreter =
    ::testing::AddGlobalTestEnvironment(new cInterpreter);

struct tGateCase {
	const char *running;
	bool passes;
};

TEST(VersionGate, ComparesTheBuiltVersionAndRefusesALongerNumber)
{
	const tGateCase cases[] = {
	    {"3.12.0 (main, Oct  2 2023, 13:45:54) [GCC 12.2.0]", true},
	    {"3.12.11+ (heads/3.12:0e2ed5e, Jun  3 2025, 10:01:12) [GCC 12.2.0]", true},
	    {"3.12.0rc1 (main, Aug  6 2023, 17:12:34) [GCC 12.2.0]", true},
	    {"3.120.0 (main, Jan  1 2030, 00:00:00) [GCC 12.2.0]", false},
	    {"3.13.1 (main, Dec  4 2024, 08:54:41) [GCC 12.2.0]", false},
	    {"3.1.9 (main, Jan  1 2010, 00:00:00) [GCC 4.4.3]", false},
	    {"3.1", false}, // shorter than the built version
	};
	for (const tGateCase &c : cases) {
		SCOPED_TRACE(c.running);
		const std::string text = ZTpy::versionMismatch("3.12", c.running);
		if (c.passes) {
			EXPECT_EQ(text, "");
		} else {
			EXPECT_EQ(
			    text,
			    "Python version mismatch: module was compiled for Python 3.12, but the "
			    "interpreter version is incompatible: " +
			        std::string(c.running) + ".");
		}
	}
}

// Every slice advances the virtual clock by its own length, as a wait that times out does.
class SlicedWait : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	}
	static void pass(int ms) { ZTSimAdvanceTime(uint64_t(ms) * 1000000u); }
};

TEST_F(SlicedWait, SlicesOfAtMost50MsCoverTheTimeOut)
{
	struct tCase {
		int timeoutMs;
		std::vector<int> slices;
	};
	const tCase cases[] = {{120, {50, 50, 20}}, {50, {50}}, {0, {0}}};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.timeoutMs);
		std::vector<int> slices;
		const bool done = ZTpy::runInSlices(c.timeoutMs, [&](int ms) {
			slices.push_back(ms);
			pass(ms);
			return false;
		});
		EXPECT_FALSE(done);
		EXPECT_EQ(slices, c.slices);
	}
}

TEST_F(SlicedWait, CtrlCEndsTheWaitAfterTheSliceItCameIn)
{
	int slices = 0;
	try {
		ZTpy::runInSlices(-1, [&](int ms) {
			if (++slices == 2)
				PyErr_SetInterrupt();
			pass(ms);
			return false;
		});
		ADD_FAILURE() << "the wait was not interrupted";
	} catch (py::error_already_set &e) {
		EXPECT_TRUE(e.matches(PyExc_KeyboardInterrupt));
	}
	EXPECT_EQ(slices, 2);
}

TEST_F(SlicedWait, BoardWaitAnswersTheFirstStatusThatIsNotATimeOut)
{
	auto board = std::make_shared<ZTpy::ZTboardRecord>();
	tCIinterface token{};
	board->handle = &token;
	board->open = true;
	std::vector<tCIRC> answers = {kCIEtimeoutErr, kCIEtimeoutErr, kCIEaqAbortedErr};
	size_t calls = 0;
	const tCIRC rc = ZTpy::waitOnBoard(board, 1000, [&](tCIp handle, int ms) {
		EXPECT_EQ(handle, &token);
		pass(ms);
		return answers.at(calls++);
	});
	EXPECT_EQ(rc, kCIEaqAbortedErr);
	EXPECT_EQ(calls, 3u);

	calls = 0;
	EXPECT_EQ(ZTpy::waitOnBoard(board, 100,
	                            [&](tCIp, int ms) {
		                            calls++;
		                            pass(ms);
		                            return tCIRC(kCIEtimeoutErr);
	                            }),
	          kCIEtimeoutErr);
	EXPECT_EQ(calls, 2u);
}

// Another holder of the record closing the board between two slices: the wait must not go on
// with the dead handle.
TEST_F(SlicedWait, BoardClosedMeanwhileEndsTheWaitWithBoardNotOpen)
{
	auto board = std::make_shared<ZTpy::ZTboardRecord>();
	tCIinterface token{};
	board->handle = &token;
	board->open = true;
	int calls = 0;
	try {
		ZTpy::waitOnBoard(board, -1, [&](tCIp, int ms) {
			calls++;
			board->open = false; // the lock is held here, as a close would take it
			pass(ms);
			return tCIRC(kCIEtimeoutErr);
		});
		ADD_FAILURE() << "the wait went on";
	} catch (const std::runtime_error &e) {
		EXPECT_STREQ(e.what(), "Board not open.");
	}
	EXPECT_EQ(calls, 1);
}

// A bare board object stands in for the Orvik family, so that a real handle exists.
class cBareBoard : public cZTVFG
{
public:
	cBareBoard(unsigned index, unsigned flags) : cZTVFG(index, flags) { mHandle = {1, this}; }
	tCIRC DoParseCamFile(char *, tCItypedData **) override { return kCIEnotImplemented; }
};

class BoardRecord : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		previous_ = ZTsetFamilyMaker(kCICT_OrvCL, ZTmakeFamily<cBareBoard>);
	}
	void TearDown() override
	{
		ZTsetFamilyMaker(kCICT_OrvCL, previous_);
		cZTsimTest::TearDown();
	}
	tZTfamilyMaker previous_ = nullptr;
};

TEST_F(BoardRecord, CloseThroughOneHolderClosesOnceForEveryHolder)
{
	auto acquisition = std::make_shared<ZTpy::ZTboardRecord>();
	ASSERT_EQ(CiVFGopen(8, 1, &acquisition->handle), kCIEnoErr);
	acquisition->open = true;
	ZTpy::ZTboardRef display = acquisition; // what a member-wise copy holds

	EXPECT_TRUE(ZTpy::closeBoard(display));
	EXPECT_EQ(ZTSimOpenDescriptorCount(), 0);
	EXPECT_FALSE(acquisition->open);
	EXPECT_EQ(acquisition->handle, nullptr);
	bool called = false;
	try {
		ZTpy::onOpenBoard(acquisition, [&](tCIp) { return called = true; });
		ADD_FAILURE() << "a closed board was used";
	} catch (const std::runtime_error &e) {
		EXPECT_STREQ(e.what(), "Board not open.");
	}
	EXPECT_FALSE(called);
	EXPECT_FALSE(ZTpy::closeBoard(acquisition)); // nothing left to close
}

TEST_F(BoardRecord, FailedCloseLeavesTheBoardOpenWithItsHandle)
{
	tCIinterface stale{0, nullptr}; // a handle the C interface refuses
	auto board = std::make_shared<ZTpy::ZTboardRecord>();
	board->handle = &stale;
	board->open = true;
	try {
		ZTpy::closeBoard(board);
		ADD_FAILURE() << "the close did not fail";
	} catch (const std::runtime_error &e) {
		EXPECT_STREQ(e.what(), CiErrStr(kCIEbadToken));
	}
	EXPECT_TRUE(board->open);
	EXPECT_EQ(board->handle, &stale);
}

} // namespace

// Under the sanitizers: the embedded interpreter, and pybind11 when it ends it, keep some of what
// they allocated to the end of the process, which is neither ours nor the library's.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libpython3\nleak:pybind11::finalize_interpreter\n";
}
