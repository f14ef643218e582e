// The device description a simulated CoaXPress camera serves. Descriptions run to megabytes, more
// than a board's model area holds for all its cameras: each one has a segment of its own.
#include "sim/models/ZTsimCXP.h"

#include "sim/ZTsimLocal.h"

#include <cstring>

namespace ZTsim::cxp
{

static_assert(kCameras <= kCameraSlots, "every camera slot has a segment name");

bool storeXml(tCamera &cam, const std::vector<uint8_t> &xml)
{
	const uint64_t token = freshSegmentToken();
	uint8_t *bytes = segmentMap(cameraXmlSegmentName(local().shmName, cam.board, cam.slot), token,
	                            xml.size(), true);
	if (!bytes)
		return false;
	std::memcpy(bytes, xml.data(), xml.size());
	cam.xmlToken = token;
	cam.xmlBytes = uint32_t(xml.size());
	return true;
}

uint8_t *xmlBytesOf(const tCamera &cam)
{
	// A packet reads its bytes one by one: the map found last serves until the camera's
	// description changes (tokens are never used twice).
	thread_local uint64_t lastToken = 0;
	thread_local uint8_t *lastBytes = nullptr;
	if (!cam.xmlBytes)
		return nullptr;
	if (cam.xmlToken != lastToken) {
		lastBytes = segmentMap(cameraXmlSegmentName(local().shmName, cam.board, cam.slot),
		                       cam.xmlToken, cam.xmlBytes, false);
		lastToken = lastBytes ? cam.xmlToken : 0;
	}
	return lastBytes;
}

} // namespace ZTsim::cxp
