// Writes the seed corpus of every fuzz target, each made by the library's own writers where
// it has one: zt_fuzz_seeds <seed folder>.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PRD.h"
#include "ZTciTools.h"
#include "bench/support/ZTcamFileText.h"
#include "logio/ZTLogIOMessageClass.h"
#include "tests/core/ZTfirmwareWriter.h"
#include "tools/ztm52/ZTgen1Samples.h"

namespace
{

// Set by main before the first seed. tdpText also puts its temporary file here.
std::string gRoot;

// Writes bytes to <root>/<target>/seed-<n>. A folder that exists already is fine, as mkdir's
// result is ignored, and a seed with the same number is overwritten, so each number may be used
// once per target.
void seed(const char *target, int n, const std::string &bytes)
{
	const std::string dir = gRoot + "/" + target;
	mkdir(dir.c_str(), 0755);
	const std::string path = dir + "/seed-" + std::to_string(n);
	if (FILE *f = std::fopen(path.c_str(), "wb")) {
		std::fwrite(bytes.data(), 1, bytes.size(), f);
		std::fclose(f);
	}
}

// The inverse of cZTfuzzWords::next(): lowest byte first, whatever the host's byte order. 1024
// (0x400) becomes the bytes 00 04 00 00.
std::string words(const std::vector<uint32_t> &w)
{
	std::string bytes;
	for (uint32_t v : w)
		for (int b = 0; b < 4; b++)
			bytes += char(v >> (8 * b));
	return bytes;
}

// Lets the library write the list to a file and returns that file's bytes, so the seed has exactly
// the form CiTDPtoFile produces. The root folder must exist by now, as the temporary file lies in
// it.
std::string tdpText()
{
	tCItypedData *list = nullptr;
	tCIU32 word = 0x80000001u;
	double d = 1.25;
	tCIU32 pair[2] = {7, 0xFFFFFFFFu};
	// The leading 2 is followed by two pairs, (1, 2) and (3, 4).
	tCIU32 pairs[5] = {2, 1, 2, 3, 4};
	// A little-endian 5 in the first four bytes, then "cam" with its NUL. The last four bytes are
	// zero, being left out of the initializer.
	unsigned char withText[12] = {5, 0, 0, 0, 'c', 'a', 'm', 0};
	char name[][16] = {"Word", "Double", "Text", "Pair", "Pairs", "WordText"};
	char text[] = "a value with blanks";
	CiAddTDP(&list, 1, 1, name[0], &word);
	CiAddTDP(&list, 2, 2, name[1], &d);
	CiAddTDP(&list, 3, 3, name[2], text);
	CiAddTDP(&list, 4, 4, name[3], pair);
	CiAddTDP(&list, 5, 5, name[4], pairs);
	CiAddTDP(&list, 6, 6, name[5], withText);
	const std::string path = gRoot + "/tdp.tmp";
	CiTDPtoFile(list, path.c_str());
	// The list can go as soon as the file is written, since the rest works on the file alone.
	CiFreeTDP(list);
	std::string bytes;
	if (FILE *f = std::fopen(path.c_str(), "rb")) {
		char buffer[4096];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
			bytes.append(buffer, n);
		std::fclose(f);
	}
	// Removed so that no stray file stays beside the target folders.
	std::remove(path.c_str());
	return bytes;
}

// Returns an empty string when the file cannot be opened, and the seed made from it is then an
// empty file.
std::string fileText(const std::string &path)
{
	std::string bytes;
	if (FILE *f = std::fopen(path.c_str(), "rb")) {
		char buffer[4096];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
			bytes.append(buffer, n);
		std::fclose(f);
	}
	return bytes;
}

// A camera's own description: a register of every kind, values through pValue, a command, an
// address of two terms, a chunk port and an indexed table.
constexpr char kCameraXml[] = R"(<RegisterDescription ModelName="Cam" VendorName="Zentrel">
  <Category Name="Root"><pFeature>Width</pFeature><pFeature>PixelFormat</pFeature>
    <pFeature>Gain</pFeature><pFeature>Name</pFeature><pFeature>Start</pFeature></Category>
  <IntReg Name="WidthReg"><Address>0x6000</Address><Length>4</Length><AccessMode>RW</AccessMode>
    <pPort>Device</pPort><Endianess>BigEndian</Endianess><Sign>Unsigned</Sign></IntReg>
  <Integer Name="Width"><pValue>WidthReg</pValue><Min>16</Min><Max>4096</Max><Inc>16</Inc>
  </Integer>
  <MaskedIntReg Name="FormatReg"><Address>0x6004</Address><Length>4</Length>
    <AccessMode>RW</AccessMode><LSB>31</LSB><MSB>24</MSB><Endianess>BigEndian</Endianess>
  </MaskedIntReg>
  <Enumeration Name="PixelFormat"><pValue>FormatReg</pValue>
    <EnumEntry Name="Mono8"><Value>1</Value></EnumEntry>
    <EnumEntry Name="Mono16"><Value>2</Value></EnumEntry></Enumeration>
  <FloatReg Name="GainReg"><Address>0x6008</Address><Length>8</Length>
    <AccessMode>RW</AccessMode><Endianess>LittleEndian</Endianess></FloatReg>
  <Float Name="Gain"><pValue>GainReg</pValue><Min>0</Min><Max>24</Max></Float>
  <StringReg Name="Name"><Address>0x6010</Address><Length>16</Length>
    <AccessMode>RW</AccessMode></StringReg>
  <IntReg Name="StartReg"><Address>0x6000</Address><Address>0x20</Address><Length>4</Length>
    <AccessMode>WO</AccessMode></IntReg>
  <IntReg Name="ChunkReg"><Address>0</Address><Length>4</Length><pPort>Chunks</pPort></IntReg>
  <Port Name="Chunks"><ChunkID>1</ChunkID></Port>
  <Integer Name="WidthMax"><pIndex>PixelFormat</pIndex><ValueIndexed Index="1">4096</ValueIndexed>
    <pValueIndexed Index="2">Width</pValueIndexed><ValueDefault>2048</ValueDefault></Integer>
  <Command Name="Start"><pValue>StartReg</pValue><CommandValue>1</CommandValue></Command>
  <Register Name="LUT"><Address>0x6100</Address><Length>64</Length>
    <AccessMode>RW</AccessMode></Register>
  <Port Name="Device"/>
</RegisterDescription>
)";

// Two serialized messages back to back in one seed, differing in type and title (1 with "LDB
// Message", 8 with "ELDB Error"), so that a reader also has to find where the second record
// begins.
std::string logRecords()
{
	std::string bytes;
	for (int i = 0; i < 2; i++) {
		ZTLogIOMessageClass m;
		m.setType(_ZTLogIOMsgTypeEnum(i ? 8 : 1));
		m.setSource(_ZTLogIOMsgSourceEnum(2));
		m.setTitle(i ? "ELDB Error" : "LDB Message");
		m.setText("cZTVFG::RegPeek: 0x00000005 is 0x12345678");
		m.setApplication("/usr/bin/acquire");
		ZTLogIOMessageClass::ByteArray b = m.toByteArray();
		bytes.append(b.begin(), b.end());
	}
	return bytes;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	gRoot = argv[1];
	// Has to come first: seed() creates just the one folder level below the root.
	mkdir(gRoot.c_str(), 0755);
	const std::string cam = ZTcamFileText(40);
	const std::string small =
	    "<ZTML><Camera Model=\"x\"><Feature Name=\"Width\">640</Feature></Camera></ZTML>";
	// Both targets get the same two texts, one generated and one minimal.
	for (const char *target : {"camfile_text", "camfile_file"}) {
		seed(target, 0, cam);
		seed(target, 1, small);
	}
	// Packs the awkward cases into one text: both kinds of quotes, a # and a single quote inside
	// double quotes, a tab as separator, a CRLF line end and a line holding only a comment.
	seed("cfg_file", 0,
	     "CameraFile 'my cam.ztml'  # the camera\nK \"a #'b\"\nA 1 B\t2\r\n# only a comment\n");
	seed("cfg_file", 1, "Switch 3\nFirmware \"fw file.fw\"\n");
	tFirmwareText firmware;
	seed("firmware_file", 0, firmware.Build());
	// The same writer is reused, so the second image differs from the first only in its line ends
	// and its 100 payload bytes.
	firmware.eol = "\r\n";
	firmware.bytes.assign(100, 0x5A);
	seed("firmware_file", 1, firmware.Build());
	seed("tdp_file", 0, tdpText());
	seed("log_record", 0, logRecords());
	seed("router_geometry", 0, words({1024, 4, 2, 1, BDONormal}));
	seed("router_geometry", 1, words({1000, 2, 5, 1, BDORGBSwap}));
	// The BDOManual seed is the only one that goes on after the fifth word, with six more.
	seed("router_geometry", 2, words({0, 1, 3, 0, BDOManual, 0, 3, 1, 3, 2, 3}));
	// CTAB entries: pairs of position and control, both directions' bytes in one control word.
	seed("ctab_decode", 0, words({3, 0, 0x0101, 100, 0x0100, 200, 0x0000}));
	// The leading word counts the entries: 4, then the pairs (10, 0x01), (0x2000, 0x0102),
	// (0x8000, 0x0203) and (0x20000, 0x0304).
	seed("ctab_decode", 1,
	     words({4, 10, 0x01, 0x2000, 0x0102, 0x8000, 0x0203, 0x20000, 0x0304}));
	// Twenty entries at positions 0, 8 and so on up to 152, whose control word flips between 0 and
	// 0x0101. For k = 3 the pair is (24, 0x0101). With the count that makes 41 words.
	std::vector<uint32_t> changes = {20};
	for (uint32_t k = 0; k < 20; ++k) {
		changes.push_back(k * 8);
		changes.push_back((k & 1) * 0x0101);
	}
	seed("ctab_decode", 2, words(changes));

	// First-generation camera files: the family byte, then everything after the header.
	int n = 0;
	// Numbered by a running n, so the list of sample cameras can grow without a change here.
	for (const ZTgen1Samples::tCamera &c : ZTgen1Samples::cameras()) {
		const std::vector<uint8_t> file = ZTgen1Samples::cameraFile(c).Build();
		// Becomes the leading family byte: 1 for a sample whose file name contains ".pdif", else
		// 0.
		const bool pdif = std::string(c.file).find(".pdif") != std::string::npos;
		seed("m52_file", n++,
		     std::string(1, char(pdif)) +
		         std::string(file.begin() + long(tZTm52File::kHeaderBytes), file.end()));
	}
	// XML camera files for the Hollis (0) and the Orvik (1) engine.
	for (char family : {'\0', '\1'}) {
		// The family is the byte value 0 or 1, not a digit character, so it serves both as the
		// prefix and in the numbering: 0 gives seeds 0 and 1, 1 gives seeds 2 and 3.
		seed("camfile_gen2", family * 2, family + cam);
		seed("camfile_gen2", family * 2 + 1, family + small);
	}
	// Control-channel answers: a read (1.1 and 2.0), a write, okTENT then okFrd, okWAIT, a
	// block read of 8 bytes, an error code.
	seed("cxp_reply", 0, words({0, 4, 0, 4, 0xC0A79AE5u, 0xD44E1E80u}));
	seed("cxp_reply", 1, words({1, 5, 0x01010101u, 0, 4, 0x12345678u, 0x9ABCDEF0u}));
	seed("cxp_reply", 2, words({2, 1, 1}));
	seed("cxp_reply", 3, words({6, 5, 2, 4, 0, 0x1111u, 1}));
	seed("cxp_reply", 4, words({6, 5, 4, 4, 100, 0x2222u, 1}));
	// The first word packs two values, 4 in its low byte and 7 in the next, which makes 0x0704.
	seed("cxp_reply", 5, words({4 | 7 << 8, 5, 0, 8, 0x01020304u, 0x05060708u, 0x33u}));
	seed("cxp_reply", 6, words({0, 1, 0x80}));
	// Event packets: the FIFO words of a packet with two messages (header bytes four times).
	const std::vector<uint32_t> event = {0,           0x01010101u, 0x02020202u, 0x03030303u,
	                                     0x04040404u, 0x07070707u, 0,           0x00000000u,
	                                     0x00080012u, 1,           2,           0x00080013u,
	                                     3,           4,           5,           0xDEADBEEFu};
	seed("cxp_event", 0, words(event));
	std::vector<uint32_t> v2 = event;
	// Only the first word differs from the packet above, 1 in place of 0.
	v2[0] = 1;
	seed("cxp_event", 1, words(v2));
	// GenTL: a tree file, a camera's XML (first byte: writes accepted), a manifest and URL.
	const std::string tree = fileText(std::string(ZT_FUZZ_ROOT) +
	                                  "/tests/standin/ZTGTLUtil/fixtures/camera.xml");
	seed("gentl_tree_file", 0, tree);
	seed("gentl_tree_file", 1, kCameraXml);
	// The flag byte is built with the count constructor because a literal "\0" would convert to an
	// empty string and the byte would be lost.
	seed("camera_xml", 0, std::string(1, '\0') + kCameraXml);
	seed("camera_xml", 1, std::string(1, '\1') + tree);
	// Eight bytes of words, then the URL as plain text. Its address and length are hexadecimal:
	// 100200 matches the default xmlAddress of tZTfuzzCamera, and 200 is 512 bytes.
	seed("camera_url", 0, words({1, 512}) + "Local:camera.xml;100200;200");
	// The same address in another spelling: different letter case, 0x prefixes and a schema
	// version after the length.
	seed("camera_url", 1, words({2, 64}) + "local:Camera.XML;0x100200;0x400?SchemaVersion=1.1.0");
	return 0;
}
