// Test fixture for the Orvik family on the simulator: a test-only family whose camera data come
// from a table row, the request log, and captured diagnostics.
#pragma once

#include <string>
#include <vector>

#include "ZTci.h"
#include "board/gen2/ZTciLibOrvCL.h"
#include "support/ZTsimFixture.h"

// The camera data the test family's camera inquiry (slot 117) hands to the engine.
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
extern tCIRC gCamInfoResult; // what the inquiry answers
extern tCIU32 gRevision;     // the board revision the firmware check sees

// An Orvik object whose camera data come from gCamera; the test's view of the engine.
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

	tCIRC DoGetCamInfo(tCItypedData *) override;
	tCIU32 PeekFPGAidMaster() override { return gRevision; }

	int32_t FormatCode() const { return mFormatCode; }
	uint32_t BitDepthOption() const { return mBitDepthOption; }
	uint32_t NextFrame() const { return mNextFrame; }
	bool NoTouch() const { return mNoTouch != 0; }
	bool GPUbuffers() const { return mGPUbuffers != 0; }
	bool DGMAbuffers() const { return mDGMAbuffers != 0; }
	const char *ModelStem() const { return mCfgStem; }
	int32_t IntOpt(int n) const { return mIntOpt[n]; }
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

	// Opens through CiVFGopen; nullptr when the open failed.
	cTestOrvik *open(unsigned node = kNode, unsigned flags = 2);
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
};

extern std::vector<std::string> gOrvikPushed;
