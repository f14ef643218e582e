// A process killed at every point of a camera's attach (its description stored with it) or
// detach: the next process finds the camera on all its host links, serving its whole
// description, or on none of them, and every camera slot of the board free to use again.
#include "CXPrawHost.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kNode = 0; // a four-link board
constexpr unsigned kMaxSteps = 24;
constexpr uint32_t kUrl = 0x100000, kUrlBytes = 0x200;

struct tCameraCase {
	const char *name;
	bool detach; // else an attach
};
const tCameraCase kCases[] = {{"Attach", false}, {"Detach", true}};

class CXPCameraKills : public cCXPsimTest, public ::testing::WithParamInterface<tCameraCase>
{
protected:
	const int twoLinks_[4] = {0, 1, -1, -1}; // one camera, connection n on host link n

	// The description the camera on `link` serves, as its URL names it; "" for no camera, "?"
	// for one that serves no whole description.
	std::string description(uint32_t link)
	{
		char url[kUrlBytes + 1] = {};
		if (ZTSimCXPPeek(kNode, link, kUrl, url, kUrlBytes) != 0)
			return "";
		unsigned address = 0, size = 0;
		const char *fields = std::strchr(url, ';');
		if (!fields || std::sscanf(fields, ";%X;%X", &address, &size) != 2 || size == 0)
			return "?";
		std::string xml(size, '\0');
		return ZTSimCXPPeek(kNode, link, address, xml.data(), size) == 0 ? xml : "?";
	}
	void detachAll()
	{
		for (unsigned l = 0; l < 4; l++)
			ZTSimCXPDetachCamera(kNode, l);
	}
};

TEST_P(CXPCameraKills, TheNextProcessFindsTheCameraWholeOnAllItsLinksOrOnNone)
{
	ASSERT_EQ(ZTSimCXPAttachCamera(kNode, nullptr, twoLinks_), 0);
	const std::string whole = description(0);
	ASSERT_FALSE(whole.empty() || whole == "?");
	ASSERT_EQ(description(1), whole);
	detachAll();
	bool passedAll = false;
	for (unsigned step = 1; step <= kMaxSteps && !passedAll && !HasFailure(); step++) {
		SCOPED_TRACE("died at point " + std::to_string(step));
		if (GetParam().detach) {
			ASSERT_EQ(ZTSimCXPAttachCamera(kNode, nullptr, twoLinks_), 0);
		}
		const pid_t victim = fork();
		ASSERT_GE(victim, 0);
		if (victim == 0) {
			ZTSimDieAtStep(step);
			const int e = GetParam().detach ? ZTSimCXPDetachCamera(kNode, 0)
			                                : ZTSimCXPAttachCamera(kNode, nullptr, twoLinks_);
			_exit(e == 0 ? 0 : 2);
		}
		int status = 0;
		ASSERT_EQ(waitpid(victim, &status, 0), victim);
		if (WIFEXITED(status)) {
			ASSERT_EQ(WEXITSTATUS(status), 0) << "the victim's change was refused";
			passedAll = true;
		}
		const std::string on0 = description(0), on1 = description(1);
		EXPECT_EQ(on0, on1) << "a camera on one of its host links only";
		EXPECT_TRUE(on0.empty() || on0 == whole) << "a description not whole";
		// A camera that is gone leaves its host links free.
		if (on0.empty() && on1.empty()) {
			EXPECT_EQ(ZTSimCXPAttachCamera(kNode, nullptr, twoLinks_), 0)
			    << "a host link still wired to the camera that left";
		}
		detachAll();
		// No slot is left taken: four cameras fit the board, one on each host link.
		for (int l = 0; l < 4; l++) {
			int one[4] = {-1, -1, -1, -1};
			one[l] = 0;
			EXPECT_EQ(ZTSimCXPAttachCamera(kNode, nullptr, one), 0) << "host link " << l;
		}
		detachAll();
	}
	EXPECT_TRUE(passedAll || HasFailure()) << "a victim died at each of " << kMaxSteps << " points";
}

INSTANTIATE_TEST_SUITE_P(AttachAndDetach, CXPCameraKills, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
