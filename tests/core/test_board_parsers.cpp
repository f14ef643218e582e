// Configuration and firmware files parsed into lists by the board object, and firmware loading.
#include "ZTboardFixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ZTfirmwareWriter.h"
#include "ZTstoreView.h"
#include "support/TempDir.h"

namespace {

constexpr unsigned kNoDevice = 0xFFFFFFFFu;
// Two register numbers and the end mark 0xFFFFFFFF, which is why a successful load makes exactly
// two register reads. Both numbers lie below the register count of 20 set in the Firmware fixture.
tCIU32 kActive[] = {2, 13, 0xFFFFFFFFu};

// A board whose hooks can be steered and counted. A test sets validateRc to force a refusal, or
// leaves it 0 to run the real validation, and reads the counters to learn which hooks a load
// reached.
class cParseVFG : public cTestVFG {
public:
	using cTestVFG::cTestVFG;
	// Messages cite this name and not the path that was parsed.
	void SetCfgName(const char *name) { mCfgFileName = name; }
	tCIRC ValidateFirmware(tCItypedData *list) override
	{
		// Counted before the result is chosen, so a forced refusal counts as well.
		++validations;
		return validateRc ? validateRc : cTestVFG::ValidateFirmware(list);
	}
	tCIU32 *GetActiveRegList() override { return kActive; }
	tCIRC AfterLoadFirmware() override
	{
		++afterLoads;
		return kCIEnoErr;
	}
	tCIRC validateRc = 0;
	int validations = 0, afterLoads = 0;
};

class Parsers : public BoardCore {
protected:
	std::string Write(const std::string &name, const std::string &text)
	{
		const std::string path = tmp.file(name);
		// The stream is a temporary: it is flushed and closed at the end of this statement, before
		// the caller hands the path to a parser. Binary mode keeps the line ends as written.
		std::ofstream(path, std::ios::binary) << text;
		return path;
	}
	// Renders an entry as type/id/name=value. Values of other types are shown as "?", because
	// their pointer does not lead to text and must not be read as such.
	std::string Row(tCItypedData *list, int n) const
	{
		const tCItdpEntry &e = list->entry[n];
		return std::to_string(e.type) + "/" + std::to_string(e.id) + "/" + e.name + "=" +
			(e.type == kCItdpStrz ? static_cast<const char *>(e.value) : "?");
	}
	TempDir tmp;
};

TEST_F(Parsers, ConfigurationPairsBecomeTextRowsInFileOrder)
{
	cParseVFG board(kNoDevice, 0);
	board.SetCfgName("board7.cfg");
	// Mixes what the parser has to accept: both kinds of line end, a comment line, a comment after
	// a value, quoted values with blanks, two pairs on one line and a last pair without a line
	// end.
	std::string path = Write("b.cfg", "# board\r\nCameraFile 'my cam.ztml'  # comment\r\nDriverDebug 3 Mode \"a b\"\nLast x");
	// Taken after the board is built, so its own allocations do not enter the comparison.
	const int64_t before = cZTVFG::Outstanding();
	tCItypedData *list = reinterpret_cast<tCItypedData *>(&board);  // must be replaced
	ASSERT_EQ(board.DoParseCfgFile(path.data(), &list), kCIEnoErr);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(Row(list, 0), "3/0/CameraFile=my cam.ztml");
	EXPECT_EQ(Row(list, 1), "3/1/DriverDebug=3");
	EXPECT_EQ(Row(list, 2), "3/2/Mode=a b");
	EXPECT_EQ(Row(list, 3), "3/3/Last=x");
	// A null name marks the end of the list.
	EXPECT_EQ(list->entry[4].name, nullptr);
	EXPECT_TRUE(Logged("DoParseCfgFile: loaded 'CameraFile' of 'my cam.ztml' from 'board7.cfg'"));
	cZTVFG::FreeTDP(list);
	EXPECT_EQ(cZTVFG::Outstanding(), before);  // the file buffer is freed
}

TEST_F(Parsers, ConfigurationFailuresGiveNoList)
{
	// The message quotes just the first 512 of these 1023 characters and then "...".
	const std::string longValue(1023, 'v');
	// Several rows fail after a valid CameraFile pair has been read, so the partly built list must
	// be freed too. In "# after a value" the mark touches the value, and "rest" is then taken as a
	// key without a value. A lone key gives "bad EOL" if a line end follows and "bad end of data"
	// if the file stops there.
	struct {
		const char *text;
		std::string body;
		tCIRC rc;
		std::string message;
	} rows[] = {
		{"missing CameraFile", "DriverDebug 1\nOther 2\n", kCIEbadFileFormat, "DoParseCfgFile: no 'CameraFile' 'x.cfg'"},
		{"camerafile in other case", "camerafile a\n", kCIEbadFileFormat, "DoParseCfgFile: no 'CameraFile' 'x.cfg'"},
		{"# after a value", "CameraFile a.ztml#rest\n", kCIEbadFileFormat,
			"DoParseCfgFile: bad EOL with 'rest'/'' in 'x.cfg'"},
		{"key alone", "CameraFile\n", kCIEbadFileFormat, "DoParseCfgFile: bad EOL with 'CameraFile'/'' in 'x.cfg'"},
		{"comment in key", "Came#ra x\n", kCIEbadFileFormat, "DoParseCfgFile: bad comment with 'Came'/'' in 'x.cfg'"},
		{"open quote", "CameraFile 'ab\n", kCIEbadFileFormat, "DoParseCfgFile: no end quote for key 'CameraFile' in 'x.cfg'"},
		{"bad end", "CameraFile a\nKey", kCIEbadFileFormat, "DoParseCfgFile: bad end of data in 'x.cfg'"},
		{"value too large", "CameraFile " + longValue + "\n", kCIEbadFileFormat,
			"DoParseCfgFile: '" + std::string(512, 'v') + "...' is too large in 'x.cfg'"},
	};
	for (const auto &row : rows) {
		// The failure also stays in the object as its status, so each row needs a new board.
		cParseVFG board(kNoDevice, 0);
		board.SetCfgName("x.cfg");
		gLog.clear();
		std::string path = Write("x.cfg", row.body);
		const int64_t before = cZTVFG::Outstanding();
		tCItypedData *list = nullptr;
		EXPECT_EQ(board.DoParseCfgFile(path.data(), &list), row.rc) << row.text;
		EXPECT_EQ(board.VFGcirc(), row.rc) << row.text;
		EXPECT_EQ(list, nullptr) << row.text;
		EXPECT_TRUE(Logged(row.message)) << row.text;
		EXPECT_EQ(cZTVFG::Outstanding(), before) << row.text;
	}
}

TEST_F(Parsers, ConfigurationArgumentsAndMissingFile)
{
	cParseVFG board(kNoDevice, 0);
	char empty[1] = "";
	std::string gone = tmp.file("gone.cfg");
	tCItypedData *list = nullptr;
	// A null path, an empty path and a null list pointer are argument errors. The last call has
	// good arguments and gets as far as the missing file.
	EXPECT_EQ(board.DoParseCfgFile(nullptr, &list), kCIEnullArg);
	EXPECT_EQ(board.DoParseCfgFile(empty, &list), kCIEnullArg);
	EXPECT_EQ(board.DoParseCfgFile(gone.data(), nullptr), kCIEnullArg);
	EXPECT_EQ(board.DoParseCfgFile(gone.data(), &list), kCIEfileError);
}

TEST_F(Parsers, FirmwareFileGivesBytesAndTypedHeader)
{
	cParseVFG board(kNoDevice, 0);
	tFirmwareText fw;
	fw.header.push_back(";FileRevision: 2.5");
	// The number is read up to the first character that does not fit, so "4 pixels" becomes 4.
	fw.header.push_back(";PPC: 4 pixels");
	std::string path = Write("fw.dat", fw.Build());
	const int64_t before = cZTVFG::Outstanding();
	tCIU32 size = 0;
	tCIU8 *bytes = nullptr;
	tCItypedData *list = nullptr;
	ASSERT_EQ(board.DoParseFirmwareFile(path.data(), &size, &bytes, &list), kCIEnoErr);
	EXPECT_EQ(board.validations, 1);
	ASSERT_EQ(size, 3u);
	EXPECT_EQ(bytes[0], 0);
	EXPECT_EQ(bytes[1], 255);
	EXPECT_EQ(bytes[2], 17);
	// The keyword, with its semicolon and colon, is the name to look up. The entry's type says how
	// to read value: text for the product, tCIU32 for the format and PPC, double for the revision.
	const tCItdpEntry *product = cZTVFG::FindInTDP(list, ";Product:");
	ASSERT_NE(product, nullptr);
	EXPECT_EQ(product->type, tCIU32(kCItdpStrz));
	EXPECT_EQ(product->id, 7u);
	EXPECT_STREQ(static_cast<const char *>(product->value), "Tessel");
	const tCItdpEntry *format = cZTVFG::FindInTDP(list, ";FileFormat:");
	ASSERT_NE(format, nullptr);
	EXPECT_EQ(format->type, tCIU32(kCItdpU32));
	EXPECT_EQ(*static_cast<const tCIU32 *>(format->value), 1u);
	const tCItdpEntry *revision = cZTVFG::FindInTDP(list, ";FileRevision:");
	ASSERT_NE(revision, nullptr);
	EXPECT_EQ(revision->type, tCIU32(kCItdpDouble));
	EXPECT_EQ(revision->id, 10u);
	EXPECT_DOUBLE_EQ(*static_cast<const double *>(revision->value), 2.5);
	const tCItdpEntry *ppc = cZTVFG::FindInTDP(list, ";PPC:");
	ASSERT_NE(ppc, nullptr);
	EXPECT_EQ(*static_cast<const tCIU32 *>(ppc->value), 4u);
	EXPECT_EQ(std::string(list->entry[0].name), ";HeadStart:");
	// The list and the bytes are separate allocations that the caller has to free, each with its
	// own call.
	cZTVFG::FreeTDP(list);
	cZTVFG::Free(bytes);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

TEST_F(Parsers, FirmwareFailuresLeaveNothing)
{
	tFirmwareText crcOff;
	crcOff.headDelta = 1;
	tFirmwareText badBody;
	badBody.body = "1000,\n";
	// The rows fail at different stages, from an empty file to a body that does not decode after
	// both CRCs have matched. In each case the outputs must be null and nothing may stay
	// allocated.
	struct {
		const char *name;
		std::string text;
		tCIRC rc;
	} rows[] = {
		{"head CRC off by one", crcOff.Build(), -29985},
		{"bad body", badBody.Build(), kCIEparseErr},
		{"empty file", "", kCIEinvalidArg},
		{"no keywords", "just text\n", kCIEparseErr},
	};
	for (const auto &row : rows) {
		cParseVFG board(kNoDevice, 0);
		std::string path = Write("fw.dat", row.text);
		const int64_t before = cZTVFG::Outstanding();
		tCIU32 size = 5;
		tCIU8 *bytes = nullptr;
		tCItypedData *list = nullptr;
		EXPECT_EQ(board.DoParseFirmwareFile(path.data(), &size, &bytes, &list), row.rc) << row.name;
		EXPECT_EQ(list, nullptr) << row.name;
		EXPECT_EQ(bytes, nullptr) << row.name;
		EXPECT_EQ(cZTVFG::Outstanding(), before) << row.name;
	}
	cParseVFG board(kNoDevice, 0);
	tCIU32 size;
	tCIU8 *bytes;
	EXPECT_EQ(board.DoParseFirmwareFile(nullptr, &size, &bytes, nullptr), kCIEnullArg);
}

TEST_F(Parsers, ValidationRefusesUnlessSwitchedOff)
{
	std::string path = Write("fw.dat", tFirmwareText().Build());
	tCIU32 size;
	tCIU8 *bytes = nullptr;
	tCItypedData *list = nullptr;
	{
		cParseVFG board(kNoDevice, 0);
		// The file itself is good, so the refusal can come from validation alone, and the list
		// already built must not reach the caller.
		board.validateRc = kCIEdeviceRevisionErr;
		EXPECT_EQ(board.DoParseFirmwareFile(path.data(), &size, &bytes, &list), kCIEdeviceRevisionErr);
		EXPECT_EQ(list, nullptr);
	}
	// Set before the board is built, because the constructor is what reads the options.
	setenv("ZENTREL_FW_NO_VALIDATE", "1", 1);
	cParseVFG board(kNoDevice, 0);
	// Still set to refuse: the load can succeed only if validation is not called.
	board.validateRc = kCIEdeviceRevisionErr;
	ASSERT_EQ(board.DoParseFirmwareFile(path.data(), &size, &bytes, &list), kCIEnoErr);
	EXPECT_EQ(board.validations, 0);
	EXPECT_TRUE(Logged("cZTVFG::DoParseFirmwareFile: skipping validation"));
	cZTVFG::FreeTDP(list);
	cZTVFG::Free(bytes);
}

// Adds a fake board that accepts firmware. The status is set here because a board copies it when
// it opens the device, before a test could change it.
class Firmware : public Parsers {
protected:
	void SetUp() override
	{
		Parsers::SetUp();
		dev->statusStatic.registerCount = 20;
		dev->statusStatic.isMaster = 1;
		fw.bytes = {1, 2, 3, 250};
	}
	tFirmwareText fw;
};

TEST_F(Firmware, NotMasterIsRefusedBeforeTheFileIsRead)
{
	dev->statusStatic.isMaster = 0;
	cParseVFG board(0, 0);
	std::string path = Write("fw.dat", fw.Build());
	EXPECT_EQ(board.LoadFirmware(path.data()), kCIEnotMaster);
	EXPECT_TRUE(Logged("cZTVFG::LoadFirmware(ERR:): only master"));
	// No line may mention the parser, which shows that the master check comes before the file is
	// touched.
	for (const tLogLine &line : gLog)
		EXPECT_EQ(line.text.find("DoParseFirmwareFile"), std::string::npos) << line.text;
	EXPECT_TRUE(dev->descriptors.empty());
	EXPECT_TRUE(dev->flashWrites.empty());
	char empty[1] = "";
	// These give the argument error even on a board that is not master, so the path is checked
	// first.
	EXPECT_EQ(board.LoadFirmware(empty), kCIEnullArg);
	EXPECT_EQ(board.LoadFirmware(nullptr), kCIEnullArg);
}

TEST_F(Firmware, LoadWritesBothSlotsThenTheFlashThenTouchesRegisters)
{
	cParseVFG board(0, 0);
	std::string path = Write("tessel.dat", fw.Build());
	const int64_t before = cZTVFG::Outstanding();
	ASSERT_EQ(board.LoadFirmware(path.data()), kCIEnoErr);
	ASSERT_EQ(dev->flashWrites.size(), 1u);
	EXPECT_EQ(dev->flashWrites[0], fw.bytes);
	// Slot 4 records where the firmware came from and slot 5 holds the header list of the file.
	EXPECT_EQ(ZTstoredList(*dev, 4).Text("FirmwareFilePath"), path);
	EXPECT_EQ(ZTstoredList(*dev, 5).Text(";Product:"), "Tessel");
	// One read for each of the two registers in kActive.
	EXPECT_EQ(dev->count(ZT_REGISTER_READ), 2);
	EXPECT_EQ(board.afterLoads, 1);
	EXPECT_TRUE(Logged("cZTVFG::LoadFirmware: success for '" + path + "'/4"));
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

TEST_F(Firmware, DryRunRecordsWithoutProgramming)
{
	cParseVFG board(0, 0);
	// The contents are the same as in the full load above; the name alone turns this into a dry
	// run. Both slots are still written, but the flash and the step after loading are left out.
	std::string path = Write("fw-no-no-tovala-1.dat", fw.Build());
	ASSERT_EQ(board.LoadFirmware(path.data()), kCIEnoErr);
	EXPECT_TRUE(dev->flashWrites.empty());
	EXPECT_EQ(dev->count(ZT_FLASH_WRITE), 0);
	EXPECT_TRUE(Logged("cZTVFG::LoadFirmware: Tovala says no"));
	EXPECT_EQ(ZTstoredList(*dev, 4).Text("FirmwareFilePath"), path);
	EXPECT_TRUE(ZTstoredList(*dev, 5).Find(";Selector:"));
	EXPECT_EQ(board.afterLoads, 0);
}

TEST_F(Firmware, FlashErrnoMapping)
{
	std::string path = Write("fw.dat", fw.Build());
	// ERANGE is turned into kCIEfailureErr, while EIO comes back as it is. The log line has the
	// errno in both cases.
	for (auto [error, rc] : {std::pair<int, tCIRC>{ERANGE, kCIEfailureErr}, {EIO, EIO}}) {
		dev->failWith[ZT_FLASH_WRITE] = error;
		cParseVFG board(0, 0);
		const int64_t before = cZTVFG::Outstanding();
		EXPECT_EQ(board.LoadFirmware(path.data()), rc) << error;
		EXPECT_EQ(board.afterLoads, 0);
		EXPECT_EQ(cZTVFG::Outstanding(), before);
		EXPECT_TRUE(Logged("cZTVFG::LoadFirmware(ERR:): failed to load firmware (" + std::to_string(error) + ")"));
	}
}

TEST_F(Firmware, HeaderRecordFailureStopsBeforeTheBoard)
{
	// Storing the header record fails, and the flash must then stay untouched. This pins the
	// order: records first, flash second, so a failure here leaves the old firmware in place.
	dev->failWith[ZT_DESC_SET] = EIO;
	cParseVFG board(0, 0);
	std::string path = Write("fw.dat", fw.Build());
	const int64_t before = cZTVFG::Outstanding();
	EXPECT_EQ(board.LoadFirmware(path.data()), kCIEfailureErr);
	EXPECT_TRUE(Logged("cZTVFG::LoadFirmware(ERR:): failed to manage firmware"));
	EXPECT_EQ(dev->count(ZT_FLASH_WRITE), 0);
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

} // namespace
