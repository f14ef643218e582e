// Tool entries: temporary objects leave no allocation behind, camera files choose their family by
// name.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "CifaceFixture.h"
#include "board/iface/ZTciLibIfacePriv.h"
#include "support/TempDir.h"

namespace
{

// Exercises the tool entries that are called without an open board: file search, file parsing,
// list building and the camera file entries. The fixture points the search at a temporary
// directory and notes the outstanding allocation count, against which the tests compare later
// counts. For the choice of family, four makers are swapped for a template that writes its
// arguments to gMade and returns a stub whose answer is its family code, so the result of a call
// shows which maker ran. Swapped makers stay in force until they are set back, so that test must
// restore them before it ends.
std::string gMade;

// A family object for tool calls: answers its family code from the parse.
class cCamBoard : public cZTVFGtool
{
public:
	explicit cCamBoard(unsigned code) : mCode(code) {}
	tCIRC DoParseCamFile(char *, tCItypedData **) override { return tCIRC(mCode); }
	// The added 100 tells a modes call from a parse call of the same family.
	tCIRC DoGetModes(void *, char *, tCItypedData **) override { return tCIRC(100 + mCode); }
	tCIRC ZTCXPCRC(tCIU32 crc, tCIU32 word) override { return tCIRC(crc ^ word); }
	unsigned mCode;
};

template <unsigned kCode> cZTVFG *makeCam(unsigned index, unsigned flags)
{
	gMade = std::to_string(kCode) + " " + std::to_string(index) + " " + std::to_string(flags);
	return new cCamBoard(kCode);
}

class Tools : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const char *dirs = std::getenv("ZENTREL_INSTALL_DIRS");
		// The value is copied because setenv may invalidate the pointer getenv gave. The flag
		// keeps "set but empty" apart from "not set", so TearDown can restore either state.
		if (dirs)
			saved_ = dirs, hadDirs_ = true;
		setenv("ZENTREL_INSTALL_DIRS", dir_.path().c_str(), 1);
		std::ofstream(dir_.file("Board.CFG")) << "key value\n";
		before_ = cZTVFG::Outstanding();
	}
	void TearDown() override
	{
		if (hadDirs_)
			setenv("ZENTREL_INSTALL_DIRS", saved_.c_str(), 1);
		else
			unsetenv("ZENTREL_INSTALL_DIRS");
	}
	TempDir dir_;
	std::string saved_;
	bool hadDirs_ = false;
	int64_t before_ = 0;
};

TEST_F(Tools, WrappersLeaveTheAllocationCountWhereItWas)
{
	// Differs in case from the file Board.CFG, so only a search that ignores case finds it; the
	// name reported is the one on disk.
	char name[] = "board.cfg";
	char foundName[1024], foundPath[1024];
	EXPECT_EQ(CiFindFileFromEnvCI(name, foundName, foundPath), kCIEnoErr);
	EXPECT_STREQ(foundName, "Board.CFG");
	EXPECT_EQ(std::string(foundPath), dir_.file("Board.CFG"));
	EXPECT_EQ(cZTVFG::Outstanding(), before_);

	tCIU32 size = 0;
	tCIU8 *data = nullptr;
	EXPECT_EQ(cZTVFGpriv::GetFile(foundPath, &size, &data, kZTtextFileBytes), kCIEnoErr);
	// "key value" is 9 characters and the newline makes 10.
	EXPECT_EQ(size, 10u);
	CiFree(data);
	EXPECT_EQ(cZTVFG::Outstanding(), before_);

	// Files that fail to parse leave nothing; one that parses leaves only its list.
	tCItypedData *list = nullptr;
	EXPECT_EQ(CiParseCfgFile(foundPath, &list), kCIEbadFileFormat) << "no CameraFile";
	EXPECT_EQ(CiParseFirmwareFile(foundPath, &size, &data, &list), kCIEparseErr);
	EXPECT_EQ(list, nullptr);
	EXPECT_EQ(cZTVFG::Outstanding(), before_);
	std::ofstream(dir_.file("good.cfg")) << "CameraFile cam.ztml\nkey value\n";
	std::string good = dir_.file("good.cfg");
	EXPECT_EQ(CiParseCfgFile(good.data(), &list), kCIEnoErr);
	ASSERT_NE(list, nullptr);
	// The file has two lines, yet the count rises by one for the whole list.
	EXPECT_EQ(cZTVFG::Outstanding(), before_ + 1);
	CiFreeTDP(list);
	// Cleared so that CiAddTDP below starts a new list instead of being handed the freed one.
	list = nullptr;
	EXPECT_EQ(cZTVFG::Outstanding(), before_);

	tCIU32 value = 3;
	char key[] = "Key";
	EXPECT_EQ(CiAddTDP(&list, 1, 1, key, &value), kCIEnoErr);
	EXPECT_EQ(cZTVFG::Outstanding(), before_ + 1) << "only the new list stays";
	CiFreeTDP(list);
	EXPECT_EQ(cZTVFG::Outstanding(), before_);

	// The result is not simply the bits rounded up to bytes: 36 bits would fit in 5, but 6 is
	// expected.
	const std::pair<tCIU32, tCIRC> widths[] = {{36, 6}, {10, 2}, {24, 3}, {8, 1}};
	for (auto [bits, bytes] : widths)
		EXPECT_EQ(cZTVFGpriv::BytesPerPixel(bits), bytes) << bits;
	EXPECT_EQ(cZTVFG::Outstanding(), before_);
}

TEST_F(Tools, FindFileRefusesNullBuffersAndMissingFiles)
{
	char name[] = "nothing.cfg";
	char foundName[1024];
	EXPECT_EQ(CiFindFileFromEnvCI(nullptr, foundName, nullptr), kCIEnullArg);
	EXPECT_EQ(CiFindFileFromEnvCI(name, nullptr, nullptr), kCIEnullArg);
	EXPECT_NE(CiFindFileFromEnvCI(name, foundName, nullptr), kCIEnoErr);
	char cfg[] = "board.cfg";
	// Succeeds with a null path buffer, so the null third argument is not what the calls above
	// were refused for.
	EXPECT_EQ(CiFindFileFromEnvCI(cfg, foundName, nullptr), kCIEnoErr);
}

TEST_F(Tools, CameraFilesChooseTheirFamilyByName)
{
	tCItypedData *list = nullptr;
	char text[] = "camera.txt", m52[] = "a.m52";
	EXPECT_EQ(CiParseCamFile(text, 0, &list), kCIEinvalidArg);
	EXPECT_EQ(CiParseCamFile(m52, 0, nullptr), kCIEnullArg);
	char ztml[] = "CAM.ZTML";
	// A device-less Hollis parses the XML kind: here it finds no such file.
	EXPECT_EQ(CiParseCamFile(ztml, 0, &list), kCIEfileError);
	EXPECT_EQ(CiGetZTMLmodes(ztml, &list), kCIEfileError);
	// Asked before the makers are swapped; the stub would answer 0 ^ 1 = 1.
	EXPECT_EQ(ZTCXPCRC(0, 1), 0x96300777u);

	// Each call hands back the maker it replaces, so the order here must match the indexes used to
	// restore them.
	tZTfamilyMaker saved[4] = {
	    ZTsetFamilyMaker(kCICT_Pilar, makeCam<kCICT_Pilar>),
	    ZTsetFamilyMaker(kCICT_PilarDIF, makeCam<kCICT_PilarDIF>),
	    ZTsetFamilyMaker(kCICT_HlsCXP, makeCam<kCICT_HlsCXP>),
	    ZTsetFamilyMaker(kCICT_OrvCL, makeCam<kCICT_OrvCL>),
	};
	// The name decides, in either case of letters: .m52 wins over .pdif and .ztml wherever it
	// stands, and useOrvik matters only for a plain .ztml, where it turns HlsCXP into OrvCL.
	struct tCase {
		const char *path;
		int useOrvik;
		tCIRC family;
	} cases[] = {
	    {"CAM.ZTML", 0, kCICT_HlsCXP},  {"cam.ztml", 1, kCICT_OrvCL},
	    {"x.pdif.m52", 0, kCICT_Pilar}, {"x.PDIF", 1, kCICT_PilarDIF},
	    {"a.m52.ztml", 1, kCICT_Pilar},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.path);
		std::string p = c.path;
		EXPECT_EQ(CiParseCamFile(p.data(), c.useOrvik, &list), c.family);
		// 4294967295 is the largest 32-bit unsigned value, what -1 becomes as an unsigned index.
		EXPECT_EQ(gMade, std::to_string(c.family) + " 4294967295 0");
	}
	EXPECT_EQ(CiGetZTMLmodes(ztml, &list), 100 + kCICT_HlsCXP);
	EXPECT_EQ(ZTCXPCRC(0xF0, 0x0F), 0xFFu);
	ZTsetFamilyMaker(kCICT_Pilar, saved[0]);
	ZTsetFamilyMaker(kCICT_PilarDIF, saved[1]);
	ZTsetFamilyMaker(kCICT_HlsCXP, saved[2]);
	ZTsetFamilyMaker(kCICT_OrvCL, saved[3]);
	EXPECT_EQ(cZTVFG::Outstanding(), before_);
}

} // namespace
