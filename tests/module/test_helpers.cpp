// The module's helpers that need no module: the version gate, and interruptible waits in slices
// on the simulator's virtual clock.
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
		if (c.passes)
			EXPECT_EQ(text, "");
		else
			EXPECT_EQ(
			    text,
			    "Python version mismatch: module was compiled for Python 3.12, but the "
			    "interpreter version is incompatible: " +
			        std::string(c.running) + ".");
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
	ZTpy::ZTboardRecord board;
	int token = 0;
	board.handle = reinterpret_cast<tCIp>(&token);
	board.open = true;
	std::vector<tCIRC> answers = {kCIEtimeoutErr, kCIEtimeoutErr, kCIEaqAbortedErr};
	size_t calls = 0;
	const tCIRC rc = ZTpy::waitOnBoard(board, 1000, [&](tCIp handle, int ms) {
		EXPECT_EQ(handle, board.handle);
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
	ZTpy::ZTboardRecord board;
	int token = 0;
	board.handle = reinterpret_cast<tCIp>(&token);
	board.open = true;
	int calls = 0;
	try {
		ZTpy::waitOnBoard(board, -1, [&](tCIp, int ms) {
			calls++;
			board.open = false; // the lock is held here, as a close would take it
			pass(ms);
			return tCIRC(kCIEtimeoutErr);
		});
		ADD_FAILURE() << "the wait went on";
	} catch (const std::runtime_error &e) {
		EXPECT_STREQ(e.what(), "Board not open.");
	}
	EXPECT_EQ(calls, 1);
}

} // namespace
