// Where the first-generation serial feature's messages go: log source, type and title of the
// trace switch, the feature's construction and destruction, and the Tessel UART claim.
#include "ZTgen1Fixture.h"

#include <cerrno>
#include <string>
#include <vector>

#include "ZTciIface.h"
#include "board/core/ZTciLibBasePriv.h"
#include "board/gen1/ZTciLibTessel.h"

namespace
{

constexpr unsigned kPilar = 0, kTesselA = 2; // nodes of the default set

struct tRecord {
	unsigned type, source;
	std::string title, text;
};
std::vector<tRecord> gRecords;

int keep(unsigned type, unsigned source, const char *title, const char *text)
{
	gRecords.push_back({type, source, title ? title : "", text ? text : ""});
	return 0;
}

int quiet(const char *, ...) { return 0; }

class SerialLog : public cGen1Test
{
protected:
	void SetUp() override
	{
		cGen1Test::SetUp();
		gRecords.clear();
		ZTsetLogPush(keep);
	}
	// The records whose text starts with `start`.
	static std::vector<tRecord> records(const std::string &start)
	{
		std::vector<tRecord> out;
		for (const tRecord &r : gRecords)
			if (r.text.starts_with(start))
				out.push_back(r);
		return out;
	}
	static void expectFrom(const std::string &start, unsigned type, unsigned source,
	                       const char *title)
	{
		SCOPED_TRACE(start);
		const std::vector<tRecord> found = records(start);
		ASSERT_FALSE(found.empty());
		for (const tRecord &r : found) {
			EXPECT_EQ(r.type, type);
			EXPECT_EQ(r.source, source);
			EXPECT_EQ(r.title, title);
		}
	}
};

} // namespace

// The serial feature speaks as the serial port (source 3), never as the user (source 1).
TEST_F(SerialLog, SerialTracesGoOutAsCameraLinkSerialMessages)
{
	for (unsigned node : {kPilar, kTesselA}) {
		SCOPED_TRACE(node);
		gRecords.clear();
		tCIp h = nullptr;
		ASSERT_EQ(CiVFGopen(node, 1, &h), kCIEnoErr);
		ASSERT_EQ(CiSetDebugCL(h, quiet), kCIEnoErr);
		ASSERT_EQ(CiSetDebugCL(h, nullptr), kCIEnoErr);
		ASSERT_EQ(CiVFGclose(h), kCIEnoErr);
		EXPECT_EQ(records("cZTVFGCL1::SetDebugCL: setting CL display to ").size(), 2u);
		for (const char *start :
		     {"cZTVFGCL1::cZTVFGCL1: entry for ", "cZTVFGCL1::SetDebugCL: setting CL display to ",
		      "cZTVFGCL1::~cZTVFGCL1: entry for "})
			expectFrom(start, 1, 3, "CLSerial(1) Message");
	}
}

// The serial feature's errors go out as errors of the serial port: type 8, source 3.
TEST_F(SerialLog, SerialErrorsGoOutAsCameraLinkSerialErrors)
{
	tCIp h = open(kPilar);
	ASSERT_NE(h, nullptr);
	const struct {
		const char *fault, *text;
	} rows[] = {
	    {"THRE never set", "cZTVFGCL1::CLinit(ERR:): transmit holding register not empty"},
	    {"TEMT never set", "cZTVFGCL1::CiCLinit(ERR:): transmit not empty"},
	};
	for (const auto &r : rows) {
		gRecords.clear();
		ASSERT_EQ(ZTSimGen1UartInjectFault(kPilar, r.fault, 1), 0);
		EXPECT_EQ(CiCLinit(h, 8, 0, 0, 1), kCIEfailureErr);
		expectFrom(r.text, 8, 3, "CLSerial(1) Error");
		expectFrom("cZTVFGCL1::CLsetOurs: entry w/ 8 0 0 1", 1, 3, "CLSerial(1) Message");
	}
}

// Taking the mailbox but failing to make this frame grabber the UART's master is an error.
TEST_F(SerialLog, AFailedUartClaimIsAnError)
{
	tCIp h = open(kTesselA);
	ASSERT_NE(h, nullptr);
	auto *tessel = dynamic_cast<cZTVFGTessel *>(board(h));
	ASSERT_NE(tessel, nullptr);
	ASSERT_EQ(ZTSimInjectFault(kTesselA, "ZT_REGISTER_WRITE", EIO, 1), 0);
	gRecords.clear();
	EXPECT_NE(tessel->DoClaimUART(), kCIEnoErr);
	ASSERT_EQ(ZTSimClearFaults(), 0);
	expectFrom("cZTVFGTessel::DoClaimUART(ERR:): failed to get UART!", 8, 1, "ELDB Error");
	expectFrom("cZTVFGTessel::DoClaimUART: entry", 1, 1, "LDB Message");
	EXPECT_EQ(peek(kTesselA, 19) & 0xFF000000u, 0u) << "the mailbox is released again";
}
