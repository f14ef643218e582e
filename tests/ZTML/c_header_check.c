/* Uses the camera-file C interface from C, so that the public header stays valid C. */
#include <string.h>

#include "ZTML_C_Interface.h"

int ztml_c_roundtrip(char* out, size_t out_size)
{
	ZTMLCam cam = 0;
	ZTMLProp root = 0, child = 0;
	ZTMLErr err = ZTMLCamInitRoot(&cam, "camera");
	if (err != ZTMLErr_NoError)
		return err;
	err = ZTMLCamRootPropInit(cam, &root);
	if (err == ZTMLErr_NoError)
		err = ZTMLPropInit(&child);
	if (err == ZTMLErr_NoError)
		err = ZTMLPropPushBack(root, "mode", child);
	if (err == ZTMLErr_NoError)
		err = ZTMLPropSetAttrDouble(child, "rate", 12.5);
	if (err == ZTMLErr_NoError)
		err = ZTMLPropSetUInt32Hex(child, 0xABCu);
	if (err == ZTMLErr_NoError)
		err = ZTMLCamWriteData(cam, out, &out_size);
	ZTMLHFree(child);
	ZTMLHFree(root);
	ZTMLHFree(cam);
	return err;
}
