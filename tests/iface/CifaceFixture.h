// Fixture of the C-interface tests: a simulated board set and board objects behind handles of each
// kind.
#pragma once

#include <memory>

#include "ZTci.h"
#include "board/core/ZTciLibBaseTools.h"
#include "support/ZTsimFixture.h"

// A board object on a simulated node with a small field table and an active-register list,
// so that entries with non-status results have something to answer.
class cIfaceBoard : public cZTVFGtool
{
public:
	cIfaceBoard(unsigned index, unsigned kind = 1);
	~cIfaceBoard() override;
	void BreakGuard() { mTailGuard ^= 1; }
	void MendGuard() { mTailGuard ^= 1; }
	void SetDebugFn(tCIdebugFn fn) { mDebug = fn; }

	const tRegFieldStruct *GetRegFieldStruct() override;
	int GetRegFieldCount() override { return 2; }
	tCIU32 *GetActiveRegList() override;

	// The CoaXPress part of a test-only CoaXPress kind: the naked-I/O flag and what a
	// register read saw of it.
	int mNakedIO = 0;
	int mNakedSwitches = 0;
	int mNakedSeenByRead = -1;
	tCIRC mReadAnswer = kCIEnoErr;
	tCIRC CXPreadReg(tCIU32, tCIU32, tCIU32 *) override;
	// Every signal type on every link, without registers.
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8) override
	{
		return handle ? kCIEnoErr : kCIEnullArg;
	}
};

class CifaceTest : public cZTsimTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	std::unique_ptr<cIfaceBoard> good;   // kind 1 on node 0
	std::unique_ptr<cIfaceBoard> broken; // kind 1 on node 0, guard words broken
	tCIp h = nullptr;
	tCIp hBroken = nullptr;
	tCIinterface foreign{5, nullptr}; // a kind the library never makes
	tCIinterface orphan{1, nullptr};  // a known kind without an object
};
