// Firmware records and the applied mark on the simulated driver, seen by a second board object.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "ZTboardFixture.h"
#include "ZTfirmwareWriter.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"

namespace {

// Checks that what one board object stores through the simulated driver can be read back by
// another object on the same node. cMarkVFG stubs out loading the configuration and applying the
// camera file, so VFGinitialize reaches its end without either file, while the firmware tests run
// LoadFirmware on files built by tFirmwareText.
constexpr unsigned kTesselMaster = 2, kTesselSlave = 3;

class cMarkVFG : public cTestVFG {
public:
	explicit cMarkVFG(unsigned node) : cTestVFG(node, 1) {}  // opened for writing
	tCIRC VFGloadConfig(char *, tCItypedData **list) override
	{
		// The list gets this one entry; DoApplyCamFile below reports success without looking at
		// it.
		return AddTDP(list, kCItdpStrz, 0, "CameraFile", "cam.m52");
	}
	tCIRC DoApplyCamFile(tCItypedData *, tCIU32) override { return kCIEnoErr; }
};

using BoardFilesOnSim = cZTsimTest;

TEST_F(BoardFilesOnSim, AppliedMarkIsSeenByAnotherBoardObject)
{
	{
		// The inner scope destroys the first object before the second opens, so the mark cannot
		// come from memory of the first.
		cMarkVFG first(kTesselMaster);
		ASSERT_EQ(first.VFGcirc(), kCIEnoErr);
		char name[] = "tessel.cfg";
		ASSERT_EQ(first.VFGinitialize(name), kCIEnoErr);
	}
	cMarkVFG second(kTesselMaster);
	char source[64];
	tCIU32 valid = 0;
	ASSERT_EQ(second.GetCameraDataApplied(sizeof source, source, &valid), kCIEnoErr);
	EXPECT_STREQ(source, "cZTVFG::VFGinitialize:tessel.cfg");
	EXPECT_EQ(valid, 1u);
}

TEST_F(BoardFilesOnSim, FirmwareLoadRecordsSlotsFourAndFive)
{
	TempDir tmp;
	tFirmwareText fw;
	fw.bytes = {9, 8, 7};
	const std::string path = tmp.file("tessel-fw.dat");
	std::ofstream(path) << fw.Build();
	std::string copy = path;
	{
		cMarkVFG slave(kTesselSlave);
		// The slave node refuses the same file that the master accepts next.
		EXPECT_EQ(slave.LoadFirmware(copy.data()), kCIEnotMaster);
		cMarkVFG master(kTesselMaster);
		ASSERT_EQ(master.LoadFirmware(copy.data()), kCIEnoErr);
	}
	cMarkVFG reader(kTesselMaster);
	tCItypedData *list = nullptr;
	ASSERT_EQ(reader.TDPfromDriver(&list, 4), kCIEnoErr);
	const tCItdpEntry *entry = cZTVFG::FindInTDP(list, "FirmwareFilePath");
	ASSERT_NE(entry, nullptr);
	// The entry was looked up in the list, so it is checked before FreeTDP releases that list.
	EXPECT_EQ(std::string(static_cast<const char *>(entry->value)), path);
	cZTVFG::FreeTDP(list);
	ASSERT_EQ(reader.TDPfromDriver(&list, 5), kCIEnoErr);
	entry = cZTVFG::FindInTDP(list, ";Product:");
	ASSERT_NE(entry, nullptr);
	EXPECT_STREQ(static_cast<const char *>(entry->value), "Tessel");
	cZTVFG::FreeTDP(list);
}

TEST_F(BoardFilesOnSim, InjectedRangeErrorOnTheFlashIsFailure)
{
	TempDir tmp;
	const std::string path = tmp.file("fw.dat");
	std::ofstream(path) << tFirmwareText().Build();
	std::string copy = path;
	cMarkVFG master(kTesselMaster);
	ASSERT_EQ(ZTSimFailRequest(kTesselMaster, ZT_FLASH_WRITE, ERANGE, 1), 0);
	// The injected ERANGE comes back as a general failure, not as the raw errno.
	EXPECT_EQ(master.LoadFirmware(copy.data()), kCIEfailureErr);
	EXPECT_EQ(master.LoadFirmware(copy.data()), kCIEnoErr);  // the fault was for one request
}

} // namespace
