// Enumeration through the C interface: count, versions and identity over gaps and foreign nodes.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ZTci.h"
#include "ZTtestFamily.h"

namespace {

// Queries a simulated set of device nodes through the C calls and compares each answer with
// literal values. info2() gathers one CiSysVFGinfo2 call into a tInfo, which the tests check field
// by field, and expectPresets() covers the outputs of a call that found no board. Tests that
// change the node limit put it back to 25 before they end. Two derived fixtures swap the simulated
// boards by overriding boardSet().
struct tInfo {
	tCIU32 type = 0, switchSetting = 0, deviceIndex = 0, infoHi = 0, infoLo = 0, numa = 0;
	char bus[64] = {}, name[64] = {};
	tCIerrorCode rc = kCIEnoErr;
};

// Keeps the return code beside the outputs, so a test can also look at what a failed call wrote.
tInfo info2(int ordinal)
{
	tInfo i;
	i.rc = CiSysVFGinfo2(ordinal, &i.type, &i.switchSetting, &i.deviceIndex, i.bus, &i.infoHi, &i.infoLo, i.name,
		&i.numa);
	return i;
}

// A tInfo starts with zeros and empty strings, so the all-ones values and "-unknown" show that the
// call filled its outputs before it failed.
void expectPresets(const tInfo &i)
{
	EXPECT_EQ(i.type, 0xFFFFFFFFu);
	EXPECT_EQ(i.switchSetting, 0xFFFFFFFFu);
	EXPECT_EQ(i.deviceIndex, 0xFFFFFFFFu);
	EXPECT_STREQ(i.bus, "-unknown");
	EXPECT_STREQ(i.name, "-unknown");
	EXPECT_EQ(i.infoHi, 0u);
	EXPECT_EQ(i.infoLo, 0u);
}

} // namespace

using Enumeration = cZTsimTest;

TEST_F(Enumeration, CountsTheBoardsPastTheForeignNodeAndTheGap)
{
	// Starts at a value no correct answer gives. Nodes 0 to 3 and 6 to 11 hold boards: 4 + 6 = 10.
	tCIU32 count = 99;
	EXPECT_EQ(CiSysVFGenum(&count), kCIEnoErr);
	EXPECT_EQ(count, 10u);
	EXPECT_EQ(CiSysVFGenum(nullptr), kCIEnullArg);
}

TEST_F(Enumeration, IdentityOfEveryOrdinal)
{
	// Ordinals skip the foreign node 4 and the gap 5; the master bit rides on the family code.
	const struct {
		// A master row carries 4096 on top of its family code, a slave row the bare code: ordinals
		// 2 and 3 give 4099 and 3. Such a pair shares its bus address and switch setting.
		int ordinal;
		tCIU32 deviceIndex, type, switchSetting, infoHi, infoLo, numa;
		const char *bus, *name;
	} rows[] = {
		{0, 0, 1 | 4096, 0, 0x1000, 0x0, 0, "0000:01:00.0", "PLR-PCE-CLB"},
		{1, 1, 2 | 4096, 1, 0x1000, 0x1000, 0, "0000:02:00.0", "PLR-PCE-DIF (master)"},
		{2, 2, 3 | 4096, 2, 0x2000, 0x0, 0, "0000:03:00.0", "TSL-PCE-CL2-D (master, cam0, CL1)"},
		{3, 3, 3, 2, 0x2000, 0x110, 0, "0000:03:00.0", "TSL-PCE-CL2-D (slave, cam1, CL2)"},
		{4, 6, 6 | 4096, 3, 0x0, 0x0, 1, "0000:81:00.0", "HLS-PC2-CXP2, VFG0 (master)"},
		{5, 7, 6, 3, 0x0, 0x0, 1, "0000:81:00.0", "HLS-PC2-CXP2, VFG1 (slave)"},
		{6, 8, 7 | 4096, 4, 0x0, 0x0, 0, "0000:04:00.0", "ORV-PC2-2xE, VFG0 (master)"},
		{7, 9, 7, 4, 0x0, 0x0, 0, "0000:04:00.0", "ORV-PC2-2xE, VFG1 (slave)"},
		{8, 10, 8 | 4096, 5, 0x0, 0x0, 0, "0000:05:00.0", "ULO-PC2-CXP1, VFG0 (master)"},
		{9, 11, 9 | 4096, 6, 0x0, 0x0, 0, "0000:06:00.0", "RWN-PC3-CXP1-E, VFG0 (master)"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.ordinal);
		tInfo i = info2(r.ordinal);
		ASSERT_EQ(i.rc, kCIEnoErr);
		EXPECT_EQ(i.deviceIndex, r.deviceIndex);
		EXPECT_EQ(i.type, r.type);
		EXPECT_EQ(i.switchSetting, r.switchSetting);
		EXPECT_EQ(i.infoHi, r.infoHi);
		EXPECT_EQ(i.infoLo, r.infoLo);
		EXPECT_EQ(i.numa, r.numa);
		EXPECT_STREQ(i.bus, r.bus);
		EXPECT_STREQ(i.name, r.name);

		// The shorter call must agree with CiSysVFGinfo2 on type and device index.
		tCIU32 type = 0, sw = 0, index = 0;
		char bus[64];
		ASSERT_EQ(CiSysVFGinfo(r.ordinal, &type, &sw, &index, bus), kCIEnoErr);
		EXPECT_EQ(type, r.type);
		EXPECT_EQ(index, r.deviceIndex);
	}
}

TEST_F(Enumeration, OrdinalPastTheLastIsARangeError)
{
	// Ten boards have ordinals 0 to 9, so 10 is the first one out of range.
	tInfo i = info2(10);
	EXPECT_EQ(i.rc, kCIErangeErr);
	EXPECT_EQ(int(i.rc), -29999);
	expectPresets(i);
	EXPECT_EQ(info2(-1).rc, kCIErangeErr);
}

TEST_F(Enumeration, NullOutputIsRefused)
{
	// Ordinal 0 is valid here, so the refusal comes from the single null output alone.
	tCIU32 v = 0;
	char name[64];
	EXPECT_EQ(CiSysVFGinfo2(0, &v, &v, &v, name, &v, &v, nullptr, &v), kCIEnullArg);
	EXPECT_EQ(CiSysVFGinfo(0, &v, &v, nullptr, name), kCIEnullArg);
}

TEST_F(Enumeration, NodeLimitBoundsTheProbe)
{
	// A successful call answers the limit it set. Nodes 0 to 2 all hold boards, so a limit of 3
	// counts three.
	EXPECT_EQ(CiSetMaxDevices(3), 3);
	tCIU32 count = 0;
	EXPECT_EQ(CiSysVFGenum(&count), kCIEnoErr);
	EXPECT_EQ(count, 3u);
	EXPECT_EQ(CiSetMaxDevices(25), 25);
}

// A negative limit used to make enumeration run on without end.
TEST_F(Enumeration, NegativeNodeLimitIsRefusedAndTheOldOneKept)
{
	// A limit of 3 differs from the 25 restored at the end, so a count of 3 after each refusal
	// shows that this limit is still in force.
	ASSERT_EQ(CiSetMaxDevices(3), 3);
	for (int bad : {-1, -25, INT32_MIN}) {
		EXPECT_EQ(CiSetMaxDevices(bad), kCIErangeErr) << bad;
		tCIU32 count = 0;
		EXPECT_EQ(CiSysVFGenum(&count), kCIEnoErr);
		EXPECT_EQ(count, 3u) << bad;
	}
	EXPECT_EQ(CiSetMaxDevices(1), 1);
	EXPECT_EQ(CiSetMaxDevices(25), 25);
}

// A limit of 0 is a limit like any other: no node is probed, so no board is seen.
TEST_F(Enumeration, NodeLimitOfZeroProbesNoNode)
{
	EXPECT_EQ(CiSetMaxDevices(0), 0);
	// Nonzero at first, so the 0 below shows that the count is written even when the call answers
	// an error.
	tCIU32 count = 7;
	EXPECT_EQ(CiSysVFGenum(&count), kCIEnoAccessibleVideo);
	EXPECT_EQ(count, 0u);
	tCIU32 library = 0, driver = 0;
	EXPECT_EQ(CiSysGetVersions(&library, &driver), kCIEnoAccessibleVideo);
	EXPECT_EQ(CiSetMaxDevices(25), 25);
	EXPECT_EQ(CiSysVFGenum(&count), kCIEnoErr);
}

TEST_F(Enumeration, VersionsOfLibraryAndDriver)
{
	tCIU32 library = 0, driver = 0;
	EXPECT_EQ(CiSysGetVersions(&library, &driver), kCIEnoErr);
	EXPECT_EQ(library, 0x90921C84u);
	EXPECT_EQ(driver, 0x90921C84u);
	EXPECT_EQ(CiSysGetVersions(nullptr, &driver), kCIEnullArg);
}

TEST_F(Enumeration, FailedDynamicReadLeavesTheSwitchUnknown)
{
	// Only the switch setting depends on this read: the call still succeeds, and the type keeps
	// its master bit, 1 | 4096 = 4097.
	ASSERT_EQ(ZTSimFailRequest(0, ZT_GET_STATUS_DYNAMIC, EIO, 1), 0);
	tInfo i = info2(0);
	EXPECT_EQ(i.rc, kCIEnoErr);
	EXPECT_EQ(i.switchSetting, 0xFFFFFFFFu);
	EXPECT_EQ(i.type, 1u | 4096u);
}

TEST_F(Enumeration, FailedStaticReadIsAFailure)
{
	// Unlike the dynamic read, a failed static read fails the whole query. Ordinal 2 is node 2, as
	// no gap comes before it.
	ASSERT_EQ(ZTSimFailRequest(2, ZT_GET_STATUS_STATIC, EIO, 1), 0);
	EXPECT_EQ(info2(2).rc, kCIEfailureErr);
}

TEST_F(Enumeration, UnterminatedDriverNamesAreCutToTheCallersBuffer)
{
	// A driver record whose bus and frame-grabber names fill all 64 bytes without a NUL.
	for (unsigned offset = 0; offset < 64; offset += 4) {
		// Sixteen four-byte writes, at offsets 0 to 60, fill each name. The four bytes of a word
		// are equal, so byte order doesn't matter.
		ASSERT_EQ(ZTSimSetStatusField(0, 0, 100 + offset, 0x41414141u), 0);
		ASSERT_EQ(ZTSimSetStatusField(0, 0, 204 + offset, 0x42424242u), 0);
	}
	// Each guard directly follows a name buffer, so a write past byte 64 would change its 0x5A
	// filling. The names hold 0x5A too, so their terminator must come from the call: 63 characters
	// and a NUL.
	struct {
		char bus[64];
		char guard1[16];
		char name[64];
		char guard2[16];
	} out;
	std::memset(&out, 0x5A, sizeof out);
	tCIU32 v = 0;
	ASSERT_EQ(CiSysVFGinfo2(0, &v, &v, &v, out.bus, &v, &v, out.name, &v), kCIEnoErr);
	EXPECT_EQ(std::string(out.bus), std::string(63, 'A'));
	EXPECT_EQ(std::string(out.name), std::string(63, 'B'));
	for (int k = 0; k < 16; ++k) {
		EXPECT_EQ(out.guard1[k], 0x5A);
		EXPECT_EQ(out.guard2[k], 0x5A);
	}
}

// Two foreign nodes around an absent one: nodes exist, but none is a board.
class EnumerationNoBoard : public cZTsimTest {
protected:
	std::string boardSet() const override
	{
		return "video0 foreign driver=uvcvideo\nvideo1 absent\nvideo2 foreign driver=vivid\n";
	}
};

TEST_F(EnumerationNoBoard, NoAccessibleVideo)
{
	tCIU32 count = 7;
	EXPECT_EQ(CiSysVFGenum(&count), kCIEnoAccessibleVideo);
	EXPECT_EQ(int(kCIEnoAccessibleVideo), -30000);
	EXPECT_EQ(count, 0u);
	tInfo i = info2(0);
	EXPECT_EQ(i.rc, kCIEnoAccessibleVideo);
	expectPresets(i);
	tCIU32 library = 0, driver = 0;
	EXPECT_EQ(CiSysGetVersions(&library, &driver), kCIEnoAccessibleVideo);
	EXPECT_EQ(driver, 0xFFFFFFFFu);
	// A non-null start value shows that the failed open clears the caller's handle.
	tCIp h = reinterpret_cast<tCIp>(1);
	EXPECT_EQ(CiVFGopen(0, 0, &h), kCIEnoAccessibleVideo);
	EXPECT_EQ(h, nullptr);
}

class EnumerationOldDriver : public cZTsimTest {
protected:
	std::string boardSet() const override
	{
		return "video0 zentrel board=0 type=3 pci=0x3000 config=0x2000 fgbits=0 fg=0 master=1 version=0x80001000\n";
	}
};

// The mismatch is an error code, yet both outputs are filled, so a caller can still show the two
// versions that disagree.
TEST_F(EnumerationOldDriver, VersionMismatchStillReportsBoth)
{
	tCIU32 library = 0, driver = 0;
	EXPECT_EQ(CiSysGetVersions(&library, &driver), kCIEversionErr);
	EXPECT_EQ(library, 0x90921C84u);
	EXPECT_EQ(driver, 0x80001000u);
}
