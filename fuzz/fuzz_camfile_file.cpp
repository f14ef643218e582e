// Camera files from a file: the C entry and a walk of what it loaded.
#include "ZTML_C_Interface.h"
#include "ZTfuzzCamWalk.h"
#include "ZTfuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	cZTfuzzFile input(data, size, ".ztml");
	ZTMLCam cam = nullptr;
	if (ZTMLCamInitFile(&cam, input.path()) == 0 || cam)
		ZTMLHFree(cam);
	ZTML::CamFile file(input.path(), ZTML::CamFile::FilePathBuffer);
	ZTfuzzWalkFile(file);
	return 0;
}
