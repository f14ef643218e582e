// The public records as a C program sees them; the checks themselves are C (public_records_c.c).
#include <gtest/gtest.h>

#include "public_records_c.h"
#include "support/ZTsimFixture.h"

namespace
{

const char *orNone(const char *why)
{
	return why ? why : "";
}

// The default set: a Pilar at /dev/video0, a Hollis at /dev/video6, an Orvik at /dev/video8.
constexpr unsigned kPilar = 0, kHollis = 6, kOrvik = 8;

class PublicRecordsInC : public cZTsimTest
{
};

TEST_F(PublicRecordsInC, ViewsOfTheTriggerWordLandOnTheirBits)
{
	EXPECT_STREQ(orNone(ztcTriggerViews()), "");
}

TEST_F(PublicRecordsInC, LinkRecordLayoutAndConstantValues)
{
	EXPECT_STREQ(orNone(ztcLinkRecord()), "");
	EXPECT_STREQ(orNone(ztcConstants()), "");
}

TEST_F(PublicRecordsInC, DiagnosticWordsReadByNameOnThreeFamilies)
{
	EXPECT_STREQ(orNone(ztcDiagWords(kPilar, kHollis, kOrvik)), "");
}

} // namespace
