// Another open of the board clears a link's receive queue inside a camera access, at each read
// of the queue in turn: the access answers the camera's value or fails, never another value.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZTci.h"
#include "ZTcxpSampleBoards.h"
#include "support/ZTseamHook.h"

namespace
{

// Link 0's receive queue: its control register (count; bit 0 clears it) and its data word.
constexpr uint32_t kRcvControl = 110, kRcvData = 111, kRcvClear = 0x1;
constexpr tCIU32 kStandard = 0, kMagic = 0xC0A79AE5u;
constexpr tCIU32 kBootBytes = 32; // Standard, Revision, the manifest's words and more
// More reads of the queue than one access makes: the last rounds meet no read.
constexpr int kReadsOfOneAccess = 16;

class CXPclearedReplies : public cZTcxpSampleBoards
{
protected:
	// Makes `access` (true when it failed) once for each read of the receive queue in turn,
	// another open clearing the queue just before that read; `settle` follows each, unhooked.
	// The clear must meet the reply's words, and fail some accesses.
	static void clearingEachRead(unsigned node, const std::function<bool()> &access,
	                             const std::function<void()> &settle = nullptr)
	{
		cZTseamHook other(node);
		int failed = 0, hits = 0;
		for (int at = 1; at <= kReadsOfOneAccess; ++at) {
			SCOPED_TRACE(at);
			bool hit = false;
			int reads = 0;
			other.Before([&](unsigned long code, const void *record) {
				if (code != ZT_REGISTER_READ || hit)
					return;
				const uint32_t reg = static_cast<const tZTreqRegRead *>(record)->reg;
				if ((reg == kRcvControl || reg == kRcvData) && ++reads == at) {
					hit = true;
					EXPECT_EQ(other.Poke(kRcvControl, kRcvClear, kRcvClear), 0);
				}
			});
			failed += access();
			other.Stop();
			hits += hit;
			if (settle)
				settle();
		}
		EXPECT_GT(hits, 2) << "the clear met the reply's words";
		EXPECT_GT(failed, 0);
	}
};

TEST_F(CXPclearedReplies, ARegisterReadAnswersTheCamerasValueOrFails)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = open(f.node);
		ASSERT_NE(h, nullptr);
		tCIU32 v = 0;
		ASSERT_EQ(CiCXPreadReg(h, 0, kStandard, &v), kCIEnoErr);
		ASSERT_EQ(v, kMagic);
		clearingEachRead(
		    f.node,
		    [&] {
			    v = 0x77u;
			    if (CiCXPreadReg(h, 0, kStandard, &v) == kCIEnoErr) {
				    EXPECT_EQ(v, kMagic);
				    return false;
			    }
			    EXPECT_EQ(v, 0x77u) << "a failed read leaves the value";
			    return true;
		    },
		    [&] { // the next access starts on a clean channel
			    ASSERT_EQ(CiCXPreadReg(h, 0, kStandard, &v), kCIEnoErr);
			    ASSERT_EQ(v, kMagic);
		    });
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}

TEST_F(CXPclearedReplies, ABlockReadAnswersTheCamerasBytesOrFails)
{
	for (const tFamily &f : kFamilies) {
		SCOPED_TRACE(f.name);
		tCIp h = open(f.node);
		ASSERT_NE(h, nullptr);
		std::vector<tCIU8> camera(kBootBytes, 0);
		tCIU32 n = 0;
		ASSERT_EQ(CiCXPreadData(h, 0, kStandard, camera.data(), kBootBytes, &n), kCIEnoErr);
		ASSERT_EQ(n, kBootBytes);
		clearingEachRead(f.node, [&] {
			std::vector<tCIU8> bytes(kBootBytes, 0xA5);
			n = 99;
			if (CiCXPreadData(h, 0, kStandard, bytes.data(), kBootBytes, &n) == kCIEnoErr) {
				EXPECT_EQ(n, kBootBytes);
				EXPECT_EQ(bytes, camera);
				return false;
			}
			EXPECT_EQ(n, 0u);
			return true;
		});
		EXPECT_EQ(CiVFGclose(h), kCIEnoErr);
	}
}

} // namespace
