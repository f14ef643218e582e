// Every entry that takes a file name, given what is no file of its kind: a FIFO without a
// writer, /dev/zero, a directory, a sparse file past every bound, and a file removed while open.
// Each answers its file error at once and in bounded memory, and says why, naming the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ZTML/ZTML_CamFile.h"
#include "ZTML_C_Interface.h"
#include "ZTci.h"
#include "ZTciTools.h"
#include "ZTsim.h"
#include "base/ZTboundedFile.h"
#include "support/TempDir.h"
#include "support/ZTboundedRun.h"
#include "support/ZTgen1InstallDir.h"
#include "support/ZTsimFixture.h"

namespace
{

constexpr unsigned kPilar = 0, kHollis = 6, kOrvik = 8;
// Past every bound, and within what a reader that took files whole would take.
constexpr uint64_t kSparseBytes = uint64_t(3) << 30;
// Bytes no parser takes for a file of its kind.
const char kGarbage[] = "\x01 no file of any kind\n";

enum class tInput { kFifo, kZero, kDirectory, kSparse, kRemoved, kGarbage };
const char *const kInputNames[] = {
    "FIFO", "/dev/zero", "directory", "sparse file", "file removed while open", "garbage"};

// What an entry says when it refuses `path`: the reader's reason for `input`.
using tSaid = std::function<std::string(const std::string &path, tInput input)>;

struct tEntry {
	const char *name;
	const char *extension; // the input files are named with it: some entries choose by it
	long refused;          // the answer to every refusal
	tSaid said;            // empty: the entry says nothing of its own
	std::function<long(const std::string &path, std::string &said)> call;
	std::function<void(const std::string &path)> prepare = {};
	// Instead of a call: a program run on the path (its exit status is the answer).
	std::function<std::vector<std::string>(const std::string &path)> program = {};
};

bool notRegular(tInput input)
{
	return input != tInput::kSparse;
}

std::string readerReason(tInput input, uint64_t bound)
{
	return notRegular(input) ? "not a regular file"
	                         : "larger than " + std::to_string(bound) + " bytes";
}

// The whole-file reader of the board library (GetFile).
std::string getFileSaid(const std::string &path, tInput input)
{
	return notRegular(input) ? "cZTVFG::GetFile: '" + path + "' is not a regular file"
	                         : "cZTVFG::GetFile: '" + path + "' is too large (" +
	                               std::to_string(kSparseBytes) + ")";
}

tSaid readerSaid(const std::string &before, uint64_t bound, const std::string &after = "")
{
	return [=](const std::string &path, tInput input) {
		return before + path + " (" + readerReason(input, bound) + ")" + after;
	};
}

// The board a call runs on, opened before it is measured.
tCIp gBoard = nullptr;

std::function<void(const std::string &)> openBoard(unsigned node)
{
	return [node](const std::string &) { EXPECT_EQ(CiVFGopen(node, 1, &gBoard), kCIEnoErr); };
}

long onBoard(const std::function<tCIRC(tCIp)> &call)
{
	const tCIRC rc = call(gBoard);
	CiVFGclose(gBoard);
	return rc;
}

// A board entry called with the path itself.
std::function<long(const std::string &, std::string &)> withPath(tCIRC (*entry)(tCIp, char *))
{
	return [entry](const std::string &path, std::string &) {
		return onBoard([&](tCIp h) {
			std::string copy = path;
			return entry(h, copy.data());
		});
	};
}

std::string text(const std::string &path, const std::string &content)
{
	std::ofstream(path) << content;
	return path;
}

class NamedFiles : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		dir_ = std::make_unique<TempDir>();
		install_ = std::make_unique<ZTgen1InstallDir>(ZT_INSTALL_FIXTURES);
		// The file removed while open: the children inherit its descriptor.
		const std::string removed = dir_->file("removed-content");
		text(removed, kGarbage);
		removedFd_ = open(removed.c_str(), O_RDONLY);
		ASSERT_GE(removedFd_, 0);
		unlink(removed.c_str());
	}
	void TearDown() override
	{
		close(removedFd_);
		install_.reset();
		dir_.reset();
		cZTsimTest::TearDown();
	}

	// The input of one kind for an entry, named with its extension.
	std::string input(tInput kind, const std::string &extension)
	{
		const std::string path =
		    dir_->file(std::to_string(serial_++) + "-input" + extension);
		switch (kind) {
		case tInput::kFifo:
			EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
			break;
		case tInput::kZero:
			EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
			break;
		case tInput::kDirectory:
			EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
			break;
		case tInput::kSparse: {
			const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
			EXPECT_GE(fd, 0);
			EXPECT_EQ(ftruncate(fd, off_t(kSparseBytes)), 0); // takes no room
			close(fd);
			break;
		}
		case tInput::kRemoved:
			EXPECT_EQ(symlink(("/proc/self/fd/" + std::to_string(removedFd_)).c_str(),
			                  path.c_str()),
			          0);
			break;
		case tInput::kGarbage:
			text(path, kGarbage);
			break;
		}
		return path;
	}

	std::string file(const std::string &name) const { return dir_->file(name); }

	void check(const tEntry &e)
	{
		long garbage = 0;
		for (tInput kind : {tInput::kGarbage, tInput::kFifo, tInput::kZero,
		                    tInput::kDirectory, tInput::kSparse, tInput::kRemoved}) {
			SCOPED_TRACE(std::string(e.name) + " on a " + kInputNames[int(kind)]);
			const std::string path = input(kind, e.extension);
			const tZTboundedRun r =
			    e.program ? ZTrunBoundedProgram(e.program(path))
			              : ZTrunBounded(
			                    [&](std::string &said) { return e.call(path, said); },
			                    [&] {
				                    if (e.prepare)
					                    e.prepare(path);
			                    });
			EXPECT_TRUE(r.answered) << r.ended << "\n" << r.said;
			if (!r.answered)
				continue;
			EXPECT_LT(r.cpuSeconds, kZTboundedCpuSeconds);
			EXPECT_LT(r.rssGrowthKiB, kZTboundedRssKiB);
			if (kind == tInput::kGarbage) {
				garbage = r.answer;
				continue;
			}
			// A file removed while open is read as the same bytes under a name are.
			if (kind == tInput::kRemoved) {
				EXPECT_EQ(r.answer, garbage);
				continue;
			}
			EXPECT_EQ(r.answer, e.refused) << r.said;
			if (e.said) {
				std::istringstream lines(e.said(path, kind));
				for (std::string line; std::getline(lines, line);)
					EXPECT_NE(r.said.find(line), std::string::npos)
					    << "expected '" << line << "' in:\n"
					    << r.said;
			}
		}
	}

	std::unique_ptr<TempDir> dir_;
	std::unique_ptr<ZTgen1InstallDir> install_;
	int removedFd_ = -1;
	unsigned serial_ = 0;
};

TEST_F(NamedFiles, FileToolsAnswerAtOnceAndSayWhy)
{
	const tEntry entries[] = {
	    {"CiParseCfgFile", ".cfg", kCIEfileError, getFileSaid,
	     [](const std::string &path, std::string &) -> long {
		     tCItypedData *list = nullptr;
		     std::string copy = path;
		     const tCIRC rc = CiParseCfgFile(copy.data(), &list);
		     CiFreeTDP(list);
		     return rc;
	     }},
	    {"CiParseFirmwareFile", ".fsh", kCIEfileError, getFileSaid,
	     [](const std::string &path, std::string &) -> long {
		     tCIU32 size = 0;
		     tCIU8 *bytes = nullptr;
		     tCItypedData *list = nullptr;
		     std::string copy = path;
		     const tCIRC rc = CiParseFirmwareFile(copy.data(), &size, &bytes, &list);
		     CiFree(bytes);
		     CiFreeTDP(list);
		     return rc;
	     }},
	    {"CiParseCamFile (M52)", ".m52", kCIEfileError, getFileSaid,
	     [](const std::string &path, std::string &) -> long {
		     tCItypedData *list = nullptr;
		     std::string copy = path;
		     const tCIRC rc = CiParseCamFile(copy.data(), 0, &list);
		     CiFreeTDP(list);
		     return rc;
	     }},
	    {"CiParseCamFile (XML)", ".ztml", kCIEfileError,
	     [](const std::string &path, tInput) {
		     return "cZTVFGDMAQ2::DoParseCamFile(ERR:): ZTMLCamInitFile '" + path +
		            "' failed";
	     },
	     [](const std::string &path, std::string &) -> long {
		     tCItypedData *list = nullptr;
		     std::string copy = path;
		     const tCIRC rc = CiParseCamFile(copy.data(), 1, &list);
		     CiFreeTDP(list);
		     return rc;
	     }},
	    {"CiGetZTMLmodes", ".ztml", kCIEfileError,
	     [](const std::string &path, tInput) {
		     return "cZTVFGDMAQ2::DoGetModes(ERR:): failed to even init file '" + path +
		            "'";
	     },
	     [](const std::string &path, std::string &) -> long {
		     tCItypedData *list = nullptr;
		     std::string copy = path;
		     const tCIRC rc = CiGetZTMLmodes(copy.data(), &list);
		     CiFreeTDP(list);
		     return rc;
	     }},
	    {"CiFileToTDP", ".tdp", 0, getFileSaid,
	     [](const std::string &path, std::string &) -> long {
		     tCItypedData *list = CiFileToTDP(path.c_str());
		     CiFreeTDP(list);
		     return list != nullptr;
	     }},
	    {"ZTMLCamInitFile",
	     ".ztml",
	     ZTMLErr_FileLoadFailure,
	     {},
	     [](const std::string &path, std::string &) -> long {
		     ZTMLCam cam = nullptr;
		     const ZTMLErr rc = ZTMLCamInitFile(&cam, path.c_str());
		     if (cam)
			     ZTMLHFree(cam);
		     return rc;
	     }},
	    // The camera file's error names the file and why, for whoever walks its chain.
	    {"ZTML::CamFile", ".ztml", ZTML::Error::FileLoadFailure,
	     [](const std::string &path, tInput input) {
		     return path + ": " + readerReason(input, kZTcameraFileBytes);
	     },
	     [](const std::string &path, std::string &said) -> long {
		     const ZTML::CamFile camera(path.c_str(), ZTML::CamFile::FilePathBuffer);
		     said += std::string(camera.error().next().comment()) + "\n";
		     return camera.error().code();
	     }},
	};
	for (const tEntry &e : entries)
		check(e);
}

TEST_F(NamedFiles, BoardEntriesAnswerAtOnceAndSayWhy)
{
	// A configuration file that names the input as its camera file.
	auto naming = [this](const std::string &camera) {
		return text(file(std::to_string(serial_++) + ".cfg"),
		            "CameraFile '" + camera + "'\n");
	};
	const std::string orvikCamera = std::string(ZT_INSTALL_FIXTURES) + "/orvikCL.ztml";
	const tSaid camFileSaid = [](const std::string &path, tInput) {
		return "cZTVFGDMAQ2::DoParseCamFile(ERR:): ZTMLCamInitFile '" + path + "' failed";
	};
	const tEntry entries[] = {
	    {"CiVFGapplyCameraFile (Orvik)", ".ztml", kCIEfileError, camFileSaid,
	     withPath(CiVFGapplyCameraFile), openBoard(kOrvik)},
	    {"CiVFGapplyCameraFile (Hollis)", ".ztml", kCIEfileError, camFileSaid,
	     withPath(CiVFGapplyCameraFile), openBoard(kHollis)},
	    {"CiVFGapplyCameraFile (Pilar)", ".m52", kCIEfileError, getFileSaid,
	     withPath(CiVFGapplyCameraFile), openBoard(kPilar)},
	    {"CiVFGinitialize (Pilar)", ".cfg", kCIEfileError, getFileSaid,
	     withPath(CiVFGinitialize), openBoard(kPilar)},
	    {"CiVFGinitialize (Orvik)", ".cfg", kCIEfileError, getFileSaid,
	     withPath(CiVFGinitialize), openBoard(kOrvik)},
	    {"the camera file a configuration names (Pilar)", ".m52", kCIEfileError, getFileSaid,
	     [&](const std::string &path, std::string &) {
		     std::string config = naming(path);
		     return onBoard([&](tCIp h) { return CiVFGinitialize(h, config.data()); });
	     },
	     openBoard(kPilar)},
	    {"the camera file a configuration names (Orvik)", ".ztml", kCIEfileError, camFileSaid,
	     [&](const std::string &path, std::string &) {
		     std::string config = naming(path);
		     return onBoard([&](tCIp h) { return CiVFGinitialize(h, config.data()); });
	     },
	     openBoard(kOrvik)},
	    {"CiLoadFirmware", ".fsh", kCIEfileError, getFileSaid, withPath(CiLoadFirmware),
	     openBoard(kPilar)},
	    // The typed-data file that replaces a camera file's parse, named before the open that
	    // reads the option.
	    {"ZENTREL_OVERRIDE_CAMFN", ".tdp", kCIEfileError,
	     [](const std::string &path, tInput input) {
		     return getFileSaid(path, input) +
		            "\ncZTVFGDMAQ2::DoParseCamFile(ERR:): override to '" + path +
		            "' failed";
	     },
	     [&](const std::string &, std::string &) {
		     return onBoard([&](tCIp h) {
			     std::string copy = orvikCamera;
			     return CiVFGapplyCameraFile(h, copy.data());
		     });
	     },
	     [](const std::string &path) {
		     setenv("ZENTREL_OVERRIDE_CAMFN", path.c_str(), 1);
		     openBoard(kOrvik)(path);
	     }},
	    // A camera file's command file: the bring-up goes on without it.
	    {"_send_file_", ".txt", kCIEnoErr,
	     [](const std::string &path, tInput input) {
		     return "cZTVFGOrvCL::AfterCONinit(ERR:): '" + path + "' " +
		            (notRegular(input)
		                 ? std::string("is not a regular file")
		                 : "is over " + std::to_string(kZTtextFileBytes) + " bytes");
	     },
	     [&](const std::string &path, std::string &) {
		     // The fixture camera file, its serial mode sending the input's lines.
		     std::ifstream in(orvikCamera);
		     std::string xml((std::istreambuf_iterator<char>(in)),
		                     std::istreambuf_iterator<char>());
		     const std::string commands =
		         "<command><send>RESET</send><recieve>OK</recieve></command>";
		     const size_t at = xml.find(commands);
		     EXPECT_NE(at, std::string::npos);
		     if (at == std::string::npos)
			     return long(kCIEfailureErr);
		     xml.replace(at, commands.size(),
		                 "<command><send>_send_file_</send><recieve>" + path +
		                     "</recieve></command>");
		     const std::string camera =
		         text(file(std::to_string(serial_++) + ".ztml"), xml);
		     return onBoard([&](tCIp h) {
			     std::string name = "Serial@" + camera;
			     return CiVFGapplyCameraFile(h, name.data());
		     });
	     },
	     openBoard(kOrvik)},
	};
	for (const tEntry &e : entries)
		check(e);
}

TEST_F(NamedFiles, SimulatorEntriesAnswerAtOnceAndSayWhy)
{
	const int wiring[4] = {0, -1, -1, -1};
	const tEntry entries[] = {
	    {"ZTSimCXPAttachCamera", ".desc", EINVAL,
	     readerSaid("ztsim: cannot read ", kZTtextFileBytes),
	     [&](const std::string &path, std::string &) -> long {
		     return ZTSimCXPAttachCamera(kHollis, path.c_str(), wiring);
	     }},
	    {"a description's xml file", ".xml", EINVAL,
	     readerSaid("cannot read ", kZTcameraFileBytes),
	     [&](const std::string &path, std::string &) -> long {
		     const std::string description =
		         text(file(std::to_string(serial_++) + ".desc"), "xml=" + path + "\n");
		     // Any text of a device description is taken: the camera is detached again.
		     const int e = ZTSimCXPAttachCamera(kHollis, description.c_str(), wiring);
		     if (e == 0)
			     ZTSimCXPDetachCamera(kHollis, 0);
		     return e;
	     }},
	    {"ZTSimActivate", ".set", EINVAL,
	     [](const std::string &path, tInput input) {
		     return "ztsim: " + path + ": " + readerReason(input, kZTtextFileBytes);
	     },
	     [&](const std::string &path, std::string &) -> long {
		     return ZTSimActivate(path.c_str(), ZTsimUniqueName("named").c_str());
	     }},
	    {"ztsim cxp attach",
	     ".desc",
	     1,
	     readerSaid("ztsim: cannot read ", kZTtextFileBytes),
	     {},
	     {},
	     [](const std::string &path) {
		     return std::vector<std::string>{ZT_ZTSIM, "cxp", "attach", "6", path, "0"};
	     }},
	    {"ZENTREL_SIM",
	     ".set",
	     1,
	     [](const std::string &path, tInput input) {
		     return "ztsim: ZENTREL_SIM=" + path + ": " +
		            readerReason(input, kZTtextFileBytes) + "; no video nodes";
	     },
	     {},
	     {},
	     [](const std::string &path) {
		     // A program that lists boards: its first call installs the set it names.
		     return std::vector<std::string>{"/usr/bin/env", "ZENTREL_SIM=" + path,
		                                     "ZENTREL_SIM_NAME=" + ZTsimUniqueName("env"),
		                                     ZT_LIST_BOARDS};
	     }},
	};
	for (const tEntry &e : entries)
		check(e);
}

} // namespace
