// The M52 camera-file parser: the header checks, the body rules, the bounds, the override.
#include <cstring>
#include <fstream>
#include <memory>

#include "ZTgen1Fixture.h"
#include "board/core/ZTciFamilyRegistry.h"
#include "board/gen1/ZTciLibPilar.h"

namespace
{

// Drives the camera-file parser with files built in memory and written to a temporary directory.
// Most tests take ZTgen1Camera(), alter a field or a raw byte, and pass the result to parse(),
// which returns the error code and turns the parser's list into comparable rows. Others call
// DoParseCamFile on a family object to see its status as well. Log text is collected in the global
// gGen1Logged from SetUp on, so within a test the messages of several parses pile up.
class M52 : public ::testing::Test
{
protected:
	void SetUp() override
	{
		gGen1Logged.clear();
		ZTsetLogPush([](unsigned, unsigned, const char *, const char *text) {
			gGen1Logged.emplace_back(text);
			return 0;
		});
	}
	void TearDown() override { ZTsetLogPush(nullptr); }

	std::string file(const std::vector<uint8_t> &bytes, const std::string &name = "cam.m52")
	{
		const std::string path = dir_.file(name);
		// The stream is a temporary that closes at the end of this statement, so the bytes are on
		// file before the path reaches the parser.
		std::ofstream(path, std::ios::binary | std::ios::trunc)
		    .write(reinterpret_cast<const char *>(bytes.data()),
		           std::streamsize(bytes.size()));
		return path;
	}
	// Parses through the file tool, which builds a device-less family object for the call.
	tCIRC parse(const std::vector<uint8_t> &bytes, std::vector<tRow> &rows,
	            const std::string &name = "cam.m52")
	{
		std::string path = file(bytes, name);
		// Starts as a non-null junk pointer, so the nullptr check after a failure can hold only if
		// the call itself wrote the output.
		tCItypedData *list = reinterpret_cast<tCItypedData *>(1);
		const tCIRC rc = CiParseCamFile(path.data(), 0, &list);
		rows = ZTrows(list);
		if (rc != kCIEnoErr) {
			EXPECT_EQ(list, nullptr) << "a failed parse hands out no list";
		}
		CiFreeTDP(list);
		return rc;
	}
	// The result points into rows, so it holds only until the vector changes. It is null when no
	// entry has the name.
	const tRow *find(const std::vector<tRow> &rows, const std::string &name)
	{
		for (const tRow &r : rows)
			if (r.name == name)
				return &r;
		return nullptr;
	}

	TempDir dir_;
};

TEST_F(M52, AValidFileGivesOneEntryPerTableRow)
{
	tZTm52File camera = ZTgen1Camera();
	// The two halves differ, so swapped words would show up in row 20.
	camera.con[4] = {0xC0000000u, 0x80000000u};
	std::vector<tRow> rows;
	ASSERT_EQ(parse(camera.Build(), rows), kCIEnoErr);
	ASSERT_EQ(rows.size(), 47u);
	const tZTm52entry *table = cZTVFG::GetM52entries();
	for (size_t i = 0; i < rows.size(); ++i) {
		EXPECT_EQ(rows[i].name, table[i].name);
		EXPECT_EQ(rows[i].id, table[i].id);
	}
	EXPECT_EQ(rows[0], (tRow{kCItdpStrz, 1, "M52", "M52"}));
	EXPECT_EQ(rows[2], (tRow{kCItdpStrz, 3, "MODEL", "test area"}));
	EXPECT_EQ(rows[10], (tRow{kCItdpStrz, 11, "FLASHMUX", "Base"}));
	EXPECT_EQ(rows[13], (tRow{kCItdpU32, 14, "XSIZE", "0x00000280"}));
	EXPECT_EQ(rows[20], (tRow{kCItdpU32pair, 21, "CON4", "0xC0000000 0x80000000"}));
	// The first word is the pair count, 2, and the four words after it are the two pairs.
	// QTABMODEL below is an empty list and so shows its count alone.
	EXPECT_EQ(rows[44], (tRow{kCItdpU32listPair, 45, "CTAB",
	                          "0x00000002 0x00000000 0x00000101 0x00000001 0x00000000"}));
	EXPECT_EQ(rows[45], (tRow{kCItdpU32listPair, 96, "QTABMODEL", "0x00000000"}));
	EXPECT_EQ(rows[46], (tRow{kCItdpStrz, 147, "COMMENTS", "a test camera"}));

	// The same file named ".pdif" goes through a PilarDIF object.
	std::vector<tRow> again;
	ASSERT_EQ(parse(camera.Build(), again, "cam.PDIF"), kCIEnoErr);
	EXPECT_EQ(again, rows);
}

TEST_F(M52, EveryOneByteChangeIsCaught)
{
	const std::vector<uint8_t> good = ZTgen1Camera().Build();
	std::vector<size_t> offsets;
	for (size_t k = 0; k < 18; ++k)
		offsets.push_back(k);
	// Samples from the body, up to the last comment character. The casts give the braced list one
	// element type, since good.size() - 1 is a size_t.
	for (size_t k : {size_t(18), size_t(19), size_t(333), size_t(500), size_t(637), size_t(638),
	                 size_t(645), good.size() - 1})
		offsets.push_back(k);
	for (size_t at : offsets) {
		SCOPED_TRACE(at);
		std::vector<uint8_t> bad = good;
		// XOR with a non-zero value changes the byte whatever it held, so no offset can pass by
		// accident. Offset 15 is the last to give a format fault, 16 the first to give a CRC
		// fault.
		bad[at] ^= 0x5A;
		std::vector<tRow> rows;
		// The size field and the header marks are format faults; the CRC field and every
		// body byte fail the CRC.
		EXPECT_EQ(parse(bad, rows), at < 16 ? kCIEbadFileFormat : kCIEbadCRC);
	}
}

TEST_F(M52, HeaderFaultsAreTracedWhenParserTracesAreOn)
{
	tScopedEnv debug("ZENTREL_DEBUG_PRIVATE", "8");
	std::vector<uint8_t> bad = ZTgen1Camera().Build();
	bad[2] = 0;
	std::vector<tRow> rows;
	EXPECT_EQ(parse(bad, rows), kCIEbadFileFormat);
	// This negative check must come before the good parse further down, which logs "sig ok" into
	// the same uncleared log.
	EXPECT_FALSE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile(PARS): sig ok"));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile(PARS): camSig 2 is off"));

	// The size must match exactly: trailing data is refused even though everything the header
	// describes is present.
	std::vector<uint8_t> longer = ZTgen1Camera().Build();
	longer.push_back('x'); // one byte more than the size field says
	EXPECT_EQ(parse(longer, rows), kCIEbadFileFormat);
	EXPECT_TRUE(
	    ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile(PARS): " + std::to_string(longer.size()) +
	                 " size, " + std::to_string(longer.size() - 1) + " xsize"));

	ASSERT_EQ(parse(ZTgen1Camera().Build(), rows), kCIEnoErr);
	for (const char *trace : {"sig ok", "end16 ok", "end32 ok", "camRev ok", "crc ok"})
		EXPECT_TRUE(
		    ZTgen1Logged(std::string("cZTVFGDMAQ1::DoParseCamFile(PARS): ") + trace));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile(PARS): now on 147 (COMMENTS)"));
}

TEST_F(M52, ListCountsThatStandForEmptyLists)
{
	// A count word of 4096 or more is taken as text, not as a length. 0x0A0D is 2573 and would
	// pass as a count, so the line-end pair is a case of its own: after skipping two bytes,
	// QTABMODEL reads four zero bytes and the comment starts at "note".
	struct tCase {
		const char *what;
		std::string tail; // from offset 638 on
		tCIRC rc;
		std::string comments;
	} cases[] = {
	    // 4096 or more: the cursor stays, so QTABMODEL reads the same word and the
	    // comment starts at it.
	    {"count 0x41424344", "DCBA and the rest", kCIEnoErr, "DCBA and the rest"},
	    // The same with a NUL in the word: the comment is empty and the word is left over.
	    {"count 0x00001000", std::string("\x00\x10\x00\x00", 4), kCIEbadFileFormat, ""},
	    // Carriage return and line feed: two bytes on, QTABMODEL reads the next four.
	    {"count 0x0A0D", std::string("\x0D\x0A\x00\x00\x00\x00", 6) + "note", kCIEnoErr,
	     "note"},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		tZTm52File camera = ZTgen1Camera();
		camera.tail = c.tail;
		std::vector<tRow> rows;
		ASSERT_EQ(parse(camera.Build(), rows), c.rc);
		// A failed parse leaves no rows, and find() would return null for the lookups below.
		if (c.rc != kCIEnoErr)
			continue;
		EXPECT_EQ(find(rows, "CTAB")->value, "0x00000000") << "an empty list";
		EXPECT_EQ(find(rows, "QTABMODEL")->value, "0x00000000");
		EXPECT_EQ(find(rows, "COMMENTS")->value, c.comments);
	}
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile: 'CTAB' mt (0x41424344)"));
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile: 'CTAB' (almost) mt (0x00000A0D)"));
}

TEST_F(M52, SmallestFileAndTextFields)
{
	tZTm52File camera = ZTgen1Camera();
	camera.ctab.clear();
	camera.comments.clear();
	camera.make = "ABCDEFGHIJKLMNOPQRST";          // all 20 bytes, no NUL
	camera.owner = std::string("ABCDE\0GHIJ", 10); // sixth byte NUL
	const std::vector<uint8_t> bytes = camera.Build();
	// 638 bytes up to the CTAB count, plus two 4-byte counts that are both zero: 638 + 4 + 4 =
	// 646.
	ASSERT_EQ(bytes.size(), 646u);
	std::vector<tRow> rows;
	ASSERT_EQ(parse(bytes, rows), kCIEnoErr);
	ASSERT_EQ(rows.size(), 47u);
	EXPECT_EQ(rows.back(), (tRow{kCItdpStrz, 147, "COMMENTS", ""}));
	// A field filled to its last byte has no terminator in the file, so the parser must stop at
	// the field's width. OWNER stops at its first NUL and drops what follows.
	EXPECT_EQ(find(rows, "MAKE")->value, "ABCDEFGHIJKLMNOPQRST");
	EXPECT_EQ(find(rows, "OWNER")->value, "ABCDE");
}

TEST_F(M52, ACommentFollowedByANulFailsTheEndCheck)
{
	tZTm52File camera = ZTgen1Camera();
	// The comment ends at the NUL, which is itself not consumed. The parser therefore stops one
	// byte short of the file size, the "diff" in the message.
	camera.comments = std::string("abc\0", 4);
	const std::vector<uint8_t> bytes = camera.Build();
	std::vector<tRow> rows;
	EXPECT_EQ(parse(bytes, rows), kCIEbadFileFormat);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile: " + std::to_string(bytes.size()) +
	                         " size, " + std::to_string(bytes.size() - 1) + " diff"));
}

TEST_F(M52, CountsPastTheDataAreRefusedBeforeAnyRead)
{
	// Three pairs need 24 bytes where 16 are there. 4095 is the largest word still taken as a
	// count. With 2100 pairs the data is complete but too long for a list, hence a memory error
	// and not a format fault.
	struct tCase {
		const char *what;
		uint32_t count;
		size_t pairsPresent;
		tCIRC rc;
	} cases[] = {
	    {"three pairs announced, two there", 3, 2, kCIEbadFileFormat},
	    {"4095 pairs announced, none there", 4095, 0, kCIEbadFileFormat},
	    {"2100 pairs there: more than a list holds", 2100, 2100, kCIEmemoryErr},
	};
	for (const tCase &c : cases) {
		SCOPED_TRACE(c.what);
		std::string tail;
		// Appends the word lowest byte first, the file's byte order: 3 becomes 03 00 00 00.
		auto put32 = [&](uint32_t v) {
			for (int k = 0; k < 4; ++k)
				tail += char(v >> (8 * k));
		};
		put32(c.count);
		for (size_t k = 0; k < c.pairsPresent; ++k)
			put32(1), put32(2);
		tZTm52File camera = ZTgen1Camera();
		camera.tail = tail;
		std::vector<tRow> rows;
		EXPECT_EQ(parse(camera.Build(), rows), c.rc);
	}
}

TEST_F(M52, AnUnknownEntryTypeIsAFormatFault)
{
	// A private copy, so the shared table stays intact for other tests. It is declared before the
	// object that uses it and so outlives it.
	tZTm52entry table[M52CNF_ENTRIES_TOTAL];
	std::memcpy(table, cZTVFG::GetM52entries(), sizeof table);
	table[5].type = 3; // REVISION
	std::unique_ptr<cBreakable<cZTVFGPilar>> b(new cBreakable<cZTVFGPilar>(0xFFFFFFFFu, 0));
	b->useEntries(table);
	std::string path = file(ZTgen1Camera().Build());
	tCItypedData *list = nullptr;
	EXPECT_EQ(b->DoParseCamFile(path.data(), &list), kCIEbadFileFormat);
	EXPECT_EQ(list, nullptr);
	EXPECT_EQ(b->VFGcirc(), kCIEbadFileFormat);
}

TEST_F(M52, ArgumentsAndMissingFiles)
{
	std::unique_ptr<cZTVFG> b(ZTfamilyMaker(kCICT_Pilar)(0xFFFFFFFFu, 0));
	tCItypedData *list = nullptr;
	char empty[] = "", missing[] = "/no/such/cam.m52";
	EXPECT_EQ(b->DoParseCamFile(nullptr, &list), kCIEnullArg);
	EXPECT_EQ(b->DoParseCamFile(empty, &list), kCIEnullArg);
	// The file is missing too, so kCIEnullArg shows that the arguments are checked before the file
	// is opened.
	EXPECT_EQ(b->DoParseCamFile(missing, nullptr), kCIEnullArg);
	// Has to precede the next call, which stores its file error in the status.
	EXPECT_EQ(b->VFGcirc(), kCIEnoErr) << "the argument check leaves the status";
	EXPECT_EQ(b->DoParseCamFile(missing, &list), kCIEfileError);
	EXPECT_EQ(b->VFGcirc(), kCIEfileError);
	EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile: cannot get '/no/such/cam.m52'"));
}

TEST_F(M52, TheOverrideFileReplacesAParsedList)
{
	const std::string overridePath =
	    ZTwriteWords(dir_.file("override.tdp"), {{14, "XSIZE", 1234}});

	std::vector<tRow> rows;
	{
		tScopedEnv env("ZENTREL_OVERRIDE_CAMFN", overridePath.c_str());
		ASSERT_EQ(parse(ZTgen1Camera().Build(), rows), kCIEnoErr);
		// The override replaces the whole list and is not merged into it: one row is left of 47,
		// with 1234 shown as 0x000004D2.
		EXPECT_EQ(rows, (std::vector<tRow>{{kCItdpU32, 14, "XSIZE", "0x000004D2"}}));
		EXPECT_TRUE(
		    ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile override is '" + overridePath + "'"));
		// Only a file that parsed is replaced.
		std::vector<uint8_t> bad = ZTgen1Camera().Build();
		bad[0] = 0;
		EXPECT_EQ(parse(bad, rows), kCIEbadFileFormat);
	}
	{
		const std::string missing = dir_.file("missing.tdp");
		tScopedEnv env("ZENTREL_OVERRIDE_CAMFN", missing.c_str());
		// The camera file itself is good, but an override that cannot be read fails the call; the
		// parsed list is not used as a fallback.
		EXPECT_EQ(parse(ZTgen1Camera().Build(), rows), kCIEfileError);
		EXPECT_TRUE(rows.empty());
		EXPECT_TRUE(ZTgen1Logged("cZTVFGDMAQ1::DoParseCamFile(ERR:) override to '" +
		                         missing + "' failed"));
	}
}

// Truncated files never read past their data; run under the address sanitizer.
TEST_F(M52, EveryPrefixIsRejected)
{
	// Taken before the object exists and compared after it is gone, so the difference counts only
	// what the parses left behind.
	const int64_t before = cZTVFG::Outstanding();
	// One object serves all the prefixes, so each success also shows that the failures before it
	// left nothing that disturbs a later parse.
	std::unique_ptr<cZTVFG> b(ZTfamilyMaker(kCICT_Pilar)(0xFFFFFFFFu, 0));
	const std::vector<uint8_t> whole = ZTgen1Camera().Build();
	const std::string path = dir_.file("prefix.m52");
	// The comment starts after the two counts and the two CTAB pairs.
	const size_t bodyEnd = tZTm52File::kCtabOffset + 4 + 16 + 4;
	for (size_t n = 0; n < whole.size(); ++n) {
		SCOPED_TRACE(n);
		std::vector<uint8_t> prefix(whole.begin(), whole.begin() + long(n));
		// Unsealed comes first because Seal rewrites the prefix in place. Unsealed prefixes must
		// all fail; sealed ones get past the header checks and test the bounds in the body.
		for (bool sealed : {false, true}) {
			if (sealed)
				tZTm52File::Seal(prefix);
			std::ofstream(path, std::ios::binary | std::ios::trunc)
			    .write(reinterpret_cast<const char *>(prefix.data()),
			           std::streamsize(n));
			tCItypedData *list = nullptr;
			const tCIRC rc = b->DoParseCamFile(const_cast<char *>(path.c_str()), &list);
			// With its size and CRC made to fit, a file cut inside the comment is a
			// file with a shorter comment.
			if (sealed && n >= bodyEnd) {
				// bodyEnd is 638 + 4 + 16 + 4 = 662. A cut at 662 gives an empty comment, one at
				// 670 gives "a test c".
				EXPECT_EQ(rc, kCIEnoErr);
				EXPECT_EQ(ZTtextOf(list, "COMMENTS"),
				          std::string(whole.begin() + long(bodyEnd),
				                      whole.begin() + long(n)));
			} else {
				EXPECT_NE(rc, kCIEnoErr);
				EXPECT_EQ(list, nullptr);
			}
			cZTVFG::FreeTDP(list);
		}
	}
	// The object must go before the count is compared, or anything it still holds would look like
	// a leak.
	b.reset();
	EXPECT_EQ(cZTVFG::Outstanding(), before);
}

} // namespace
