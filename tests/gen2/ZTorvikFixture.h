// Test fixture for the Orvik family on the simulator: boards loaded with a camera file written
// from a table row, the request log, and captured diagnostics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ZTci.h"
#include "board/gen2/ZTciLibOrvCL.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

// The camera a test's boards are loaded with: open() writes it as a camera file and loads it.
struct tCameraRow {
	uint32_t width = 640;
	uint32_t height = 480;
	uint32_t bits = 8;
	uint32_t option = 0;
	int32_t packed = 0;
	int32_t xOffset = 0;
	int32_t yOffset = 0;
	uint32_t lineScan = 0;
};
extern tCameraRow gCamera;
// The board revision the engine sees; kBoardsRevision (the default) asks the board.
constexpr tCIU32 kBoardsRevision = 0xFFFFFFFFu;
extern tCIU32 gRevision;

// The Orvik object as the tests see it: the engine's state, and the board revision of gRevision.
class cTestOrvik : public cZTVFGOrvCL
{
public:
	// Every virtual base is built by the most-derived class.
	cTestOrvik(unsigned index, unsigned openFlags)
	    : cZTVFG(index, openFlags), cZTVFGDMAQ2(index, openFlags), cZTVFGIO2(index, openFlags),
	      cZTVFGCL2(index, openFlags), cZTVFGGn2(index, openFlags),
	      cZTVFGAAAA(index, openFlags), cZTVFGOrvCL(index, openFlags)
	{
	}

	tCIU32 PeekFPGAidMaster() override
	{
		return gRevision == kBoardsRevision ? cZTVFGOrvCL::PeekFPGAidMaster() : gRevision;
	}

	int32_t FormatCode() const { return mFormatCode; }
	int32_t ParseMarker() const { return mParseMarker; }
	uint32_t BitDepthOption() const { return mBitDepthOption; }
	uint32_t CamWidth() const { return mCamWidth; }
	uint32_t CamHeight() const { return mCamHeight; }
	uint32_t CamBits() const { return mCamBits; }
	uint32_t AcqTimeout() const { return mAcqTimeout; }
	bool CamFileApplied() const { return mCamFileApplied != 0; }
	uint32_t NextFrame() const { return mNextFrame; }
	bool NoTouch() const { return mNoTouch != 0; }
	bool GPUbuffers() const { return mGPUbuffers != 0; }
	bool DGMAbuffers() const { return mDGMAbuffers != 0; }
	const char *ModelStem() const { return mCfgStem; }
	int32_t IntOpt(int n) const { return mIntOpt[n]; }
	void SetIntOpt(int n, int32_t value) { mIntOpt[n] = value; }
	uint32_t *GuardWord(const std::string &which);
	using cZTVFGDMAQ2::DoApplyDeviceCommands;
	using cZTVFGDMAQ2::DoApplyZTreg;
	void SetTLParamsLocked(uint32_t locked) { mTLParamsLocked = locked; }
};

// The writes of one request-log entry.
struct tRegWrite {
	uint32_t reg, value, mask;
	bool operator==(const tRegWrite &o) const
	{
		return reg == o.reg && value == o.value && mask == o.mask;
	}
};
std::ostream &operator<<(std::ostream &out, const tRegWrite &w);

class cOrvikTest : public cZTsimTest
{
protected:
	static constexpr unsigned kNode = 8; // the Orvik 2xE master of the default set

	void SetUp() override;
	void TearDown() override;

	// Opens through CiVFGopen and loads the camera file of gCamera (the camera data stay
	// marked as not applied, no record in slot 8); nullptr when either failed.
	cTestOrvik *open(unsigned node = kNode, unsigned flags = 2);
	// Opens through CiVFGopen and loads nothing.
	cTestOrvik *openBare(unsigned node = kNode, unsigned flags = 2);
	// The camera file of a row, written in the test's directory; its full path.
	std::string cameraFile(const tCameraRow &row);
	// Loads gCamera into an opened board and empties the applied record again.
	bool loadCamera(cTestOrvik *board);
	tCIp handle(cTestOrvik *board) { return board->GetCIP(); }
	void close(cTestOrvik *board);
	// The camera data marked applied, as a successful camera-file application leaves them.
	void markApplied(cTestOrvik *board);
	// Opened, applied and set up with driver buffers of the camera row, buffers mapped.
	cTestOrvik *configured(uint32_t frames = 4, unsigned node = kNode);

	// Requests logged since mark() (which empties the log), on one node, of one code or all.
	void mark();
	std::vector<tZTsimRequestEntry> requests(uint32_t code = 0, unsigned node = kNode);
	std::vector<tRegWrite> registerWrites(unsigned node = kNode);
	// The logged requests in short: "S" status, "R581" read, "W548 1/1" write (hex value and
	// mask), "T4 0" state transition, "CLR 50000F43", "EOF 2", "ADVISE", "FC n", "USER n".
	std::string sequence(unsigned node = kNode);
	uint32_t reg(uint32_t number, unsigned node = kNode);
	bool pushed(const std::string &text) const;

	std::vector<tCIp> opened_;
	std::unique_ptr<TempDir> dir_;
	int files_ = 0;
};

extern std::vector<std::string> gOrvikPushed;
