// Another open of the board clears a link's receive queue inside a camera access, at each read
// of the queue in turn: the access answers the camera's value or fails, never another value.
#include <cstring>
#include <string>
#include <vector>

#include "ZTci.h"
#include "support/ZTseamHook.h"
#include "support/ZTsimFixture.h"

namespace
{

struct tFamily {
	const char *name;
	unsigned node;
};
// One frame grabber of each CoaXPress family of the default set, its camera on host link 0.
constexpr tFamily kFamilies[] = {{"Hollis", 6}, {"Ulo", 10}, {"Rowan", 11}};

// Link 0's receive queue: its control register (count; bit 0 clears it) and its data word.
constexpr uint32_t kRcvControl = 110, kRcvData = 111, kRcvClear = 0x1;
constexpr tCIU32 kStandard = 0, kMagic = 0xC0A79AE5u;
constexpr tCIU32 kBootBytes = 32; // Standard, Revision, the manifest's words and more
// More reads of the queue than one access makes: the last rounds meet no read.
constexpr int kReadsOfOneAccess = 16;

class CXPclearedReplies : public cZTsimTest
{
protected:
	void SetUp() override
	{
		cZTsimTest::SetUp();
		const int wiring[4] = {0, -1, -1, -1};
		for (const tFamily &f : kFamilies)
			ASSERT_EQ(ZTSimCXPAttachCamera(f.node, nullptr, wiring), 0) << f.name;
		ASSERT_EQ(ZTSimUseVirtualTime(1), 0);
	}

	// Before the library's `at`-th read of the receive queue from now on, another open clears
	// the queue; `hit` tells whether that read came.
	void clearBefore(cZTseamHook &other, int at, bool &hit)
	{
		hit = false;
		int reads = 0;
		other.Before([&other, at, &hit, reads](unsigned long code, const void *record) mutable {
			if (code != ZT_REGISTER_READ || hit)
				return;
			const uint32_t reg = static_cast<const tZTreqRegRead *>(record)->reg;
			if ((reg == kRcvControl || reg == kRcvData) && ++reads == at) {
				hit = true;
				EXPECT_EQ(other.Poke(kRcvControl, kRcvClear, kRcvClear), 0);
			}
		});
	}
};

TEST_F(CXPclearedReplies, ARegisterReadAnswersTheCamerasValueOrFails)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_EQ(CiVFGopen(f.node, 1, &h), kCIEnoErr);
		tCIU32 v = 0;
		ASSERT_EQ(CiCXPreadReg(h, 0, kStandard, &v), kCIEnoErr);
		ASSERT_EQ(v, kMagic);
		cZTseamHook other(f.node);
		int failed = 0, hits = 0;
		for (int at = 1; at <= kReadsOfOneAccess; ++at) {
			SCOPED_TRACE(at);
			bool hit = false;
			clearBefore(other, at, hit);
			v = 0x77u;
			const tCIRC rc = CiCXPreadReg(h, 0, kStandard, &v);
			other.Stop();
			hits += hit;
			if (rc == kCIEnoErr) {
				EXPECT_EQ(v, kMagic);
			} else {
				++failed;
				EXPECT_EQ(v, 0x77u) << "a failed read leaves the value";
			}
			// The next access starts on a clean channel.
			ASSERT_EQ(CiCXPreadReg(h, 0, kStandard, &v), kCIEnoErr);
			ASSERT_EQ(v, kMagic);
		}
		EXPECT_GT(hits, 2) << "the clear met the reply's words";
		EXPECT_GT(failed, 0);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}

TEST_F(CXPclearedReplies, ABlockReadAnswersTheCamerasBytesOrFails)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = nullptr;
		ASSERT_EQ(CiVFGopen(f.node, 1, &h), kCIEnoErr);
		std::vector<tCIU8> camera(kBootBytes, 0);
		tCIU32 n = 0;
		ASSERT_EQ(CiCXPreadData(h, 0, kStandard, camera.data(), kBootBytes, &n), kCIEnoErr);
		ASSERT_EQ(n, kBootBytes);
		cZTseamHook other(f.node);
		int failed = 0, hits = 0;
		for (int at = 1; at <= kReadsOfOneAccess; ++at) {
			SCOPED_TRACE(at);
			bool hit = false;
			clearBefore(other, at, hit);
			std::vector<tCIU8> bytes(kBootBytes, 0xA5);
			n = 99;
			const tCIRC rc = CiCXPreadData(h, 0, kStandard, bytes.data(), kBootBytes, &n);
			other.Stop();
			hits += hit;
			if (rc == kCIEnoErr) {
				EXPECT_EQ(n, kBootBytes);
				EXPECT_EQ(bytes, camera);
			} else {
				++failed;
				EXPECT_EQ(n, 0u);
			}
		}
		EXPECT_GT(hits, 2) << "the clear met the reply's words";
		EXPECT_GT(failed, 0);
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}

} // namespace
