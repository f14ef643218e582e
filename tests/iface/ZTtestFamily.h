// Test families for the open factory: board objects of every handle kind over the simulator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/core/ZTciLibBase.h"
#include "support/DebugPrint.h"
#include "support/ZTsimFixture.h"

// What the test families answer for the questions that feature classes will answer later.
struct tTestAnswers {
	int clockDetected = 0;
	tCIU8 synthetic = 0;
	tCIU32 fpgaId = 0;
	tCIU8 powerUp = 0;
	tCIU8 linkAlive = 0;
	tCIRC mapResult = kCIEnoErr;
	std::vector<tCXPlinkRecord> links;  // what CXPmapCameraLinks reports
	const tRegFieldStruct *fields = nullptr;
	int fieldCount = 0;
	bool noHandle = false;       // the constructor leaves the handle empty
	int indexOffset = 0;         // the object opens deviceIndex + indexOffset
	bool bumpStore = false;      // every read through the master changes the store
	// Run by the camera-information step with the list it was given.
	std::function<void(cZTVFG &board, tCItypedData *camera)> camInfo;
};

// What the test families were asked, in order.
struct tTestCalls {
	int clockQuestions = 0;
	int mapQuestions = 0;
	tCIU32 mapLinkCount = 0;
	int camInfoCalls = 0;
	int masterReads = 0;
	int destroyed = 0;
	std::vector<std::string> linkQuestions;  // "powerUp 1 naked 1"
	std::vector<int> nakedIO;                // values set through the naked-I/O switch
	int nakedFlag = 0;
};

extern tTestAnswers gAnswers;
extern tTestCalls gCalls;

// A board object with the core's bodies and the answers above; handle kind from the family.
class cTestFamily : public virtual cZTVFG {
public:
	explicit cTestFamily(unsigned kind);
	~cTestFamily() override;

	void BreakGuard() { mTailGuard ^= 1; }
	void MendGuard() { mTailGuard ^= 1; }

	int CLclockDetected() override;
	tCIRC CXPmapCameraLinks(tCIU32 count, tCXPlinkRecord *records) override;
	tCIU8 CXPisPowerUp(tCIU32 link) override;
	tCIU8 CXPisLinkAlive(tCIU32 link) override;
	tCIU32 PeekFPGAidMaster() override { return gAnswers.fpgaId; }
	tCIU8 DataIsSynthetic() override { return gAnswers.synthetic; }
	tCIRC DoGetCamInfo(tCItypedData *) override;
	tCIRC GetDESCfromMaster(int slot, tCItypedData **list) override;
	const tRegFieldStruct *GetRegFieldStruct() override { return gAnswers.fields; }
	int GetRegFieldCount() override { return gAnswers.fieldCount; }

	tCIRC DoParseCamFile(char *, tCItypedData **) override { return kCIEnotImplemented; }
};

// Captured diagnostics of the library (log pushes); debug callbacks print to support/DebugPrint.h.
extern std::vector<std::string> gPushed;
bool ZTpushedContains(const std::string &text);

// A simulated board set with diagnostics captured and every family's test class in the
// factory (when withFamilies() is true); restores the factory and the callbacks after.
class cFamilyTest : public cZTsimTest {
protected:
	virtual bool withFamilies() const { return true; }
	void SetUp() override;
	void TearDown() override;

	// Opens through the factory and answers the board object (nullptr on failure).
	cTestFamily *open(unsigned deviceIndex, unsigned flags = 1);
	tCIp handle(cTestFamily *board) { return board->GetCIP(); }
	// Closes a board that open() gave.
	tCIerrorCode close(cTestFamily *board);

	std::vector<tCIp> opened_;
};
