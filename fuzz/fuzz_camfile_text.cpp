// Camera files from text: the C entry and a walk of what it loaded.
#include "ZTML_C_Interface.h"
#include "ZTfuzzCamWalk.h"
#include "ZTfuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text = ZTfuzzText(data, size);
	ZTMLCam cam = nullptr;
	if (ZTMLCamInitData(&cam, text.c_str()) == 0 || cam)
		ZTMLHFree(cam);
	ZTML::CamFile file(text.c_str(), ZTML::CamFile::XmlDataBuffer);
	ZTfuzzWalkFile(file);
	return 0;
}
