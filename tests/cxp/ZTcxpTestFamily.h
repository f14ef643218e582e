// The CoaXPress test family: core, feature and a family's register map, opened as kind 7, 8 or 9.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/core/ZTciFamilyRegistry.h"
#include "board/cxp/ZTciCXPfieldTables.h"
#include "board/cxp/ZTciLibCXP1.h"
#include "support/ZTsimFixture.h"

// What the second-generation engine answers on a real family; each test sets what it needs.
struct tCXPstandIns {
	// Slot 24; unset: kCIEnotSupported, as for an automatic value the engine cannot answer.
	std::function<tCIRC(tCItypedData *list, tCIU32 query, tCIU32 *value, tCIU8 verbose)>
	    camFileInquire;
	tCIU8 synthetic = 0;      // slot 91
	tCIU32 cxpTimeout = 1000; // slot 92, milliseconds
	// Slot 97, the engine's half of the family's routing (DMA signals on link 0); unset, or
	// not 0, the feature's SetSignalEnabled answers, as for a CoaXPress signal.
	std::function<tCIRC(tPrivateSignalHandle *handle, tCIU8 enable)> dmaSignalEnabled;
	// Slot 95, the family's hook after the bring-up: counts its calls and answers this.
	int afterCXPinitCalls = 0;
	tCIRC afterCXPinitResult = kCIEnoErr;
};

// A family object as the CoaXPress families compose it, without the second-generation
// features: kind 7 has the Hollis map, 8 the Ulo map, 9 the Rowan map.
class cZTtestCXP : public virtual cZTVFG, public cZTVFGCXP1
{
public:
	cZTtestCXP(unsigned kind, unsigned index, unsigned openFlags);
	~cZTtestCXP() override;

	// The family's check: the feature's guard words, then the core's.
	tCIRC VerifyInstance() override;

	tCIRC CamFileInquire(tCItypedData *list, tCIU32 query, tCIU32 *value,
	                     tCIU8 verbose) override;
	tCIU8 DataIsSynthetic() override { return standIns.synthetic; }
	tCIU32 GetCXPtimeout() override { return standIns.cxpTimeout; }
	tCIRC SetSignalEnabled(tPrivateSignalHandle *handle, tCIU8 enable) override;
	tCIRC AfterCXPinit(tCItypedData *) override
	{
		++standIns.afterCXPinitCalls;
		return standIns.afterCXPinitResult;
	}

	const tRegFieldStruct *GetRegFieldStruct() override { return map->fieldStruct; }
	int GetRegFieldCount() override { return map->fieldCount; }
	tCIU32 *GetActiveRegList() override { return map->activeReg; }
	tCIRC DoParseCamFile(char *, tCItypedData **) override { return kCIEnotImplemented; }

	tCXPstandIns standIns;
	const tZTcxpRegisterMap *map; // a test may put another map in place, then FieldInitCXP1()

	// An integer option of the board object, as its environment variable would set it.
	int32_t &option(int n) { return mIntOpt[n]; }

	// The guard words a test may break: 0, 1 the feature's, 2, 3 the core's.
	uint32_t &guard(int which);

	// What the tests reach of the feature.
	using cZTVFGCXP1::cameraOfLink;
	using cZTVFGCXP1::camList;
	using cZTVFGCXP1::cfgList;
	using cZTVFGCXP1::controlPacketSizeSetting;
	using cZTVFGCXP1::controlTimeout;
	using cZTVFGCXP1::CXPerror;
	using cZTVFGCXP1::CXPgetMasterLink;
	using cZTVFGCXP1::CXPlog;
	using cZTVFGCXP1::CXPverbose;
	using cZTVFGCXP1::cxpVersion;
	using cZTVFGCXP1::CXPwarn;
	using cZTVFGCXP1::directLinks;
	using cZTVFGCXP1::fieldIndex;
	using cZTVFGCXP1::LinkArgumentOK;
	using cZTVFGCXP1::masterLink;
	using cZTVFGCXP1::nakedIO;
	using cZTVFGCXP1::OwnHostLink;
	using cZTVFGCXP1::pktCtlMask;
	using cZTVFGCXP1::pktCtlReg;
	using cZTVFGCXP1::streamPacketSizeSetting;
	using cZTVFGCXP1::streamSizePending;
	using cZTVFGCXP1::UseLink;
	using cZTVFGCXP1::usualInit;
	using cZTVFGCXP1::writePayloadMax;
	// The control channel and the register access.
	using cZTVFGCXP1::bringUpBusy;
	using cZTVFGCXP1::droppedWords;
	using cZTVFGCXP1::hardAckError;
	using cZTVFGCXP1::lastAckCode;
	using cZTVFGCXP1::lastTagReceived;
	using cZTVFGCXP1::lastTagSent;
	using cZTVFGCXP1::linkControlPacketSize;
	using cZTVFGCXP1::linksReset;
	using cZTVFGCXP1::nextTag;
	using cZTVFGCXP1::rcvFifoBytes;
	using cZTVFGCXP1::rcvFifoWords;
	using cZTVFGCXP1::readPayloadMax;
	using cZTVFGCXP1::readRetries;
	using cZTVFGCXP1::sendFifoBytes;
	using cZTVFGCXP1::streamPacketSize;
	using cZTVFGCXP1::tentativeAcks;
	using cZTVFGCXP1::writeRetries;
	using cZTVFGCXP1::channelDepth;
	using cZTVFGCXP1::GiveChannel;
	using cZTVFGCXP1::LinkPeek;
	using cZTVFGCXP1::SetLinkVersion;
	using cZTVFGCXP1::TakeChannel;
	// Links and versions.
	using cZTVFGCXP1::inMasterSearch;
	using cZTVFGCXP1::numLinks;
	// The bring-up.
	using cZTVFGCXP1::boardLinks;
	using cZTVFGCXP1::linkAligned;
	using cZTVFGCXP1::linkList;
};

// One diagnostic as the board library pushed it to the log client.
struct tPushed {
	unsigned type, source;
	std::string title, text;
};

// A simulated board set with the test family in the factory for the CoaXPress family codes
// (Hollis on nodes 6 and 7, Ulo on 10, Rowan on 11), and the library's diagnostics captured.
class cZTcxpTest : public cZTsimTest
{
protected:
	static constexpr unsigned kHollisNode = 6, kHollisSlaveNode = 7, kUloNode = 10,
	                          kRowanNode = 11;

	void SetUp() override;
	void TearDown() override;

	// Opens a node through the factory; nullptr on failure. Closed after the test.
	cZTtestCXP *open(unsigned node, unsigned flags = 1);
	void close(cZTtestCXP *board);

	// The captured diagnostics whose text is exactly this.
	std::vector<tPushed> pushed(const std::string &text) const;
	// Whether a take of a host link's channel waits in the driver's line, looked for in real
	// time (the taker waits so) for at most 20 s.
	static bool aTakeWaits();

	std::vector<tPushed> pushes_;

private:
	std::vector<tCIp> opened_;
	tZTfamilyMaker saved_[3]{};
};
