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

namespace
{

std::string gRoot;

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

std::string words(const std::vector<uint32_t> &w)
{
	std::string bytes;
	for (uint32_t v : w)
		for (int b = 0; b < 4; b++)
			bytes += char(v >> (8 * b));
	return bytes;
}

std::string tdpText()
{
	tCItypedData *list = nullptr;
	tCIU32 word = 0x80000001u;
	double d = 1.25;
	tCIU32 pair[2] = {7, 0xFFFFFFFFu};
	tCIU32 pairs[5] = {2, 1, 2, 3, 4};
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
	CiFreeTDP(list);
	std::string bytes;
	if (FILE *f = std::fopen(path.c_str(), "rb")) {
		char buffer[4096];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
			bytes.append(buffer, n);
		std::fclose(f);
	}
	std::remove(path.c_str());
	return bytes;
}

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
	mkdir(gRoot.c_str(), 0755);
	const std::string cam = ZTcamFileText(40);
	const std::string small =
	    "<ZTML><Camera Model=\"x\"><Feature Name=\"Width\">640</Feature></Camera></ZTML>";
	for (const char *target : {"camfile_text", "camfile_file"}) {
		seed(target, 0, cam);
		seed(target, 1, small);
	}
	seed("cfg_file", 0,
	     "CameraFile 'my cam.ztml'  # the camera\nK \"a #'b\"\nA 1 B\t2\r\n# only a comment\n");
	seed("cfg_file", 1, "Switch 3\nFirmware \"fw file.fw\"\n");
	tFirmwareText firmware;
	seed("firmware_file", 0, firmware.Build());
	firmware.eol = "\r\n";
	firmware.bytes.assign(100, 0x5A);
	seed("firmware_file", 1, firmware.Build());
	seed("tdp_file", 0, tdpText());
	seed("log_record", 0, logRecords());
	seed("router_geometry", 0, words({1024, 4, 2, 1, BDONormal}));
	seed("router_geometry", 1, words({1000, 2, 5, 1, BDORGBSwap}));
	seed("router_geometry", 2, words({0, 1, 3, 0, BDOManual, 0, 3, 1, 3, 2, 3}));
	return 0;
}
