/* The camera-file C interface: XML camera files, their properties and iterators behind handles. */
#ifndef ZTML_C_INTERFACE_H
#define ZTML_C_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "ZTexport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef const void* ZTMLH;

/* One record type per handle kind, so that mixed-up arguments are caught at compile time. */
typedef struct ZTMLCamRecord { void* p; } ZTMLCamRecord;
typedef struct ZTMLPropRecord { void* p; } ZTMLPropRecord;
typedef struct ZTMLIterRecord { void* p; } ZTMLIterRecord;
typedef const ZTMLCamRecord* ZTMLCam;
typedef const ZTMLPropRecord* ZTMLProp;
typedef const ZTMLIterRecord* ZTMLIter;

typedef ZTMLH* pZTMLH;
typedef ZTMLCam* pZTMLCam;
typedef ZTMLProp* pZTMLProp;
typedef ZTMLIter* pZTMLIter;

typedef char ZTMLChar;
typedef ZTMLChar* const ZTMLCStr;
typedef const ZTMLChar* const ZTMLConstCStr;
typedef int ZTMLBool;
typedef int32_t ZTMLInt32;
typedef uint32_t ZTMLUInt32;
typedef float ZTMLFloat;
typedef double ZTMLDouble;
typedef size_t ZTMLSizeT;
typedef ptrdiff_t ZTMLpDiffT;

typedef enum ZTMLErrorCodes {
	ZTMLErr_NoError = 0,
	ZTMLErr_Inherited = 1,
	ZTMLErr_Unknown = 2,
	ZTMLErr_FileMissing = 3,
	ZTMLErr_FileLoadFailure = 4,
	ZTMLErr_FileWriteFailure = 5,
	ZTMLErr_InsufficientOutputBuffer = 6,
	ZTMLErr_InvalidXmlData = 7,
	ZTMLErr_XmlParsingError = 8,
	ZTMLErr_XmlEmittingError = 9,
	ZTMLErr_InvalidCameraProperty = 10,
	ZTMLErr_MissingChildProperty = 11,
	ZTMLErr_InvalidChildProperty = 12,
	ZTMLErr_UnknownPropertyType = 13,
	ZTMLErr_IncompatibleIterators = 14,
	ZTMLErr_AttributeMissing = 15,
	ZTMLErr_InvalidAttributeData = 16,
	ZTMLErr_DataConversionError = 17,
	ZTMLErr_InternalAllocationFailure = 18,
	ZTMLErr_NullHandle = 19,
	ZTMLErr_NullHandlePointer = 20,
	ZTMLErr_InvalidArgument = 21,
	ZTMLErr_UnknownErrorCode = 22,
	ZTMLErr_ErrorCodeCount = 22,
	/* Not a code: makes every 32-bit value, negative ones included, a valid ZTMLErr. */
	ZTMLErr_RangeFloor = -0x7FFFFFFF - 1
} ZTMLErrorCodes;
typedef ZTMLErrorCodes ZTMLErr;

typedef enum ZTMLElementTypes {
	ZTMLType_XmlNode = 1,
	ZTMLType_XmlElement = 2,
	ZTMLType_XmlComment = 4,
	ZTMLType_XmlDeclaration = 8,
	ZTMLType_XmlText = 16
} ZTMLElementTypes;
typedef unsigned int ZTMLElementType;

typedef ZTMLBool* pZTMLBool;
typedef ZTMLInt32* pZTMLInt32;
typedef ZTMLUInt32* pZTMLUInt32;
typedef ZTMLFloat* pZTMLFloat;
typedef ZTMLDouble* pZTMLDouble;
typedef ZTMLSizeT* pZTMLSizeT;
typedef ZTMLpDiffT* pZTMLpDiffT;
typedef ZTMLErr* pZTMLErr;

/* Texts out: *strLen holds the buffer size on entry and the size the text needs (NUL included)
 * on return; a null buffer asks for the size; a short buffer gets the text cut to fit and
 * ZTMLErr_InsufficientOutputBuffer. Handles returned by the ...Lcl entries belong to the handle
 * they were asked of and are never freed by the caller. A handle of the wrong kind is refused
 * as ZTMLErr_NullHandle. */

/* Version, handles, errors */
ZT_EXPORT ZTMLErr ZTMLVersion(pZTMLUInt32 pMajorVersion, pZTMLUInt32 pMinorVersion);
ZT_EXPORT ZTMLErr ZTMLCamInitFile(pZTMLCam pHCam, ZTMLConstCStr filePath);
ZT_EXPORT ZTMLErr ZTMLCamInitData(pZTMLCam pHCam, ZTMLConstCStr xmlData);
ZT_EXPORT ZTMLErr ZTMLCamInitRoot(pZTMLCam pHCam, ZTMLConstCStr rootElementName);
ZT_EXPORT ZTMLErr ZTMLPropInit(pZTMLProp pHProp);
ZT_EXPORT ZTMLErr ZTMLIterInit(pZTMLIter pHIter);
ZT_EXPORT ZTMLErr ZTMLPropInitEx(pZTMLProp* pHPropArray, ZTMLUInt32 count);
ZT_EXPORT ZTMLErr ZTMLIterInitEx(pZTMLIter* pHIterArray, ZTMLUInt32 count);
ZT_EXPORT ZTMLErr ZTMLHFree(ZTMLH hZtml);
ZT_EXPORT ZTMLErr ZTMLHFreeEx(pZTMLH* hZtmlArray, ZTMLUInt32 count);
ZT_EXPORT ZTMLBool ZTMLHEqual(ZTMLH hLeft, ZTMLH hRight);
ZT_EXPORT ZTMLErr ZTMLHLatestError(ZTMLH hZtml, ZTMLSizeT stackDepth, pZTMLErr errCode, ZTMLCStr message,
                                   pZTMLSizeT strLen);
ZT_EXPORT ZTMLErr ZTMLHClearError(ZTMLH hZtml);
ZT_EXPORT ZTMLErr ZTMLErrName(ZTMLErr code, ZTMLCStr message, pZTMLSizeT strLen);
ZT_EXPORT ZTMLErr ZTMLErrMessage(ZTMLErr code, ZTMLCStr message, pZTMLSizeT strLen);

/* Camera files */
ZT_EXPORT ZTMLErr ZTMLCamProp(ZTMLCam hCamFile, ZTMLProp hCamProp);
ZT_EXPORT ZTMLErr ZTMLCamPropInit(ZTMLCam hCamFile, pZTMLProp pHCamProp);
ZT_EXPORT ZTMLErr ZTMLCamRootProp(ZTMLCam hCamFile, ZTMLProp hRootProp);
ZT_EXPORT ZTMLErr ZTMLCamRootPropInit(ZTMLCam hCamFile, pZTMLProp pHRootProp);
ZT_EXPORT ZTMLErr ZTMLCamWriteFile(ZTMLCam hCam, ZTMLConstCStr filePath);
/* A buffer shorter than the document receives an empty text. */
ZT_EXPORT ZTMLErr ZTMLCamWriteData(ZTMLCam hCam, ZTMLCStr xmlDataStr, pZTMLSizeT strSize);

/* Navigation and tree editing */
ZT_EXPORT ZTMLErr ZTMLPropRoot(ZTMLProp hProp, ZTMLProp hRootProp);
ZT_EXPORT ZTMLProp ZTMLPropRootLcl(ZTMLProp hProp);
ZT_EXPORT ZTMLErr ZTMLPropParent(ZTMLProp hChild, ZTMLProp hParent);
ZT_EXPORT ZTMLProp ZTMLPropParentLcl(ZTMLProp hChild);
ZT_EXPORT ZTMLErr ZTMLPropAssign(ZTMLProp hTo, ZTMLProp hFrom);
ZT_EXPORT ZTMLBool ZTMLPropEqual(ZTMLProp hLeft, ZTMLProp hRight);
ZT_EXPORT ZTMLErr ZTMLPropName(ZTMLProp hProp, ZTMLCStr name, pZTMLSizeT strSize);
ZT_EXPORT ZTMLBool ZTMLPropIs(ZTMLProp hProp, ZTMLElementType flags);
ZT_EXPORT ZTMLSizeT ZTMLPropChildCount(ZTMLProp hParent, ZTMLConstCStr name);
ZT_EXPORT ZTMLErr ZTMLPropChild(ZTMLProp hParent, ZTMLProp hChild, ZTMLConstCStr name, ZTMLSizeT offset);
/* Walks a "/"-separated path of child names, ".." and "."; hDescendent may be hParent. */
ZT_EXPORT ZTMLErr ZTMLPropDescendent(ZTMLProp hParent, ZTMLProp hDescendent, ZTMLConstCStr path);
ZT_EXPORT ZTMLErr ZTMLPropClear(ZTMLProp hParent);
ZT_EXPORT ZTMLErr ZTMLPropPushBack(ZTMLProp hParent, ZTMLConstCStr name, ZTMLProp hChildOpt);
ZT_EXPORT ZTMLErr ZTMLPropPushBackTyped(ZTMLProp hParent, ZTMLElementTypes type, ZTMLProp hChildOpt);
ZT_EXPORT ZTMLErr ZTMLPropBegin(ZTMLProp hParent, ZTMLIter hBegin, ZTMLConstCStr name);
ZT_EXPORT ZTMLErr ZTMLPropEnd(ZTMLProp hParent, ZTMLIter hEnd, ZTMLConstCStr name);
ZT_EXPORT ZTMLErr ZTMLPropIter(ZTMLProp hProp, ZTMLIter hIter);
ZT_EXPORT ZTMLIter ZTMLPropIterLcl(ZTMLProp hProp);

/* Value texts */
ZT_EXPORT ZTMLErr ZTMLPropGetStr(ZTMLProp hProp, ZTMLCStr str, pZTMLSizeT strLen);
ZT_EXPORT ZTMLErr ZTMLPropGetBool(ZTMLProp hProp, pZTMLBool value);
ZT_EXPORT ZTMLErr ZTMLPropGetInt32(ZTMLProp hProp, pZTMLInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropGetUInt32(ZTMLProp hProp, pZTMLUInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropGetFloat(ZTMLProp hProp, pZTMLFloat value);
ZT_EXPORT ZTMLErr ZTMLPropGetDouble(ZTMLProp hProp, pZTMLDouble value);
ZT_EXPORT ZTMLErr ZTMLPropSetStr(ZTMLProp hProp, ZTMLConstCStr str);
ZT_EXPORT ZTMLErr ZTMLPropSetBool(ZTMLProp hProp, ZTMLBool value);
ZT_EXPORT ZTMLErr ZTMLPropSetInt32(ZTMLProp hProp, ZTMLInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropSetUInt32(ZTMLProp hProp, ZTMLUInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropSetUInt32Hex(ZTMLProp hProp, ZTMLUInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropSetFloat(ZTMLProp hProp, ZTMLFloat value);
ZT_EXPORT ZTMLErr ZTMLPropSetDouble(ZTMLProp hProp, ZTMLDouble value);

/* Attributes */
ZT_EXPORT ZTMLErr ZTMLPropGetAttrStr(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLCStr str, pZTMLSizeT strLen);
ZT_EXPORT ZTMLErr ZTMLPropGetAttrBool(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLBool value);
ZT_EXPORT ZTMLErr ZTMLPropGetAttrInt32(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropGetAttrUInt32(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLUInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropGetAttrFloat(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLFloat value);
ZT_EXPORT ZTMLErr ZTMLPropGetAttrDouble(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLDouble value);
ZT_EXPORT ZTMLErr ZTMLPropSetAttrStr(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLConstCStr str);
ZT_EXPORT ZTMLErr ZTMLPropSetAttrBool(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLBool value);
ZT_EXPORT ZTMLErr ZTMLPropSetAttrInt32(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropSetAttrUInt32(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLUInt32 value);
ZT_EXPORT ZTMLErr ZTMLPropSetAttrFloat(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLFloat value);
ZT_EXPORT ZTMLErr ZTMLPropSetAttrDouble(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLDouble value);
ZT_EXPORT ZTMLSizeT ZTMLPropAttrCount(ZTMLProp hProp);
ZT_EXPORT ZTMLErr ZTMLPropAttrName(ZTMLProp hProp, ZTMLSizeT index, ZTMLCStr attributeName, pZTMLSizeT strLen);
ZT_EXPORT ZTMLErr ZTMLPropAttrErase(ZTMLProp hProp, ZTMLConstCStr attribute);
ZT_EXPORT ZTMLErr ZTMLPropAttrEraseAt(ZTMLProp hProp, ZTMLSizeT index);

/* Iterators */
ZT_EXPORT ZTMLErr ZTMLIterInc(ZTMLIter hIter);
ZT_EXPORT ZTMLErr ZTMLIterDec(ZTMLIter hIter);
ZT_EXPORT ZTMLErr ZTMLIterAdvance(ZTMLIter hIter, ZTMLIter hSibling, ZTMLpDiffT dist);
ZT_EXPORT ZTMLErr ZTMLIterBegin(ZTMLIter hIter, ZTMLIter hBegin);
ZT_EXPORT ZTMLErr ZTMLIterEnd(ZTMLIter hIter, ZTMLIter hEnd);
ZT_EXPORT ZTMLIter ZTMLIterBeginLcl(ZTMLIter hIter);
ZT_EXPORT ZTMLIter ZTMLIterEndLcl(ZTMLIter hIter);
ZT_EXPORT ZTMLBool ZTMLIterIsEnd(ZTMLIter hIter);
ZT_EXPORT ZTMLErr ZTMLIterDist(ZTMLIter hFirst, ZTMLIter hLast, pZTMLpDiffT distance);
ZT_EXPORT ZTMLBool ZTMLIterEqual(ZTMLIter hLeft, ZTMLIter hRight);
ZT_EXPORT ZTMLErr ZTMLIterProp(ZTMLIter hIter, ZTMLProp hProp);
ZT_EXPORT ZTMLProp ZTMLIterPropLcl(ZTMLIter hIter);
/* Insertion and removal work on the parent of the node at the first iterator's position, so an
 * iterator at the end of its sequence cannot be used; append with ZTMLPropPushBack. */
ZT_EXPORT ZTMLErr ZTMLIterInsert(ZTMLIter hBefore, ZTMLConstCStr name, ZTMLIter hChildOpt);
ZT_EXPORT ZTMLErr ZTMLIterInsertTyped(ZTMLIter hBefore, ZTMLElementTypes type, ZTMLIter hChildOpt);
ZT_EXPORT ZTMLErr ZTMLIterInsertRange(ZTMLIter hBefore, ZTMLIter hFirst, ZTMLIter hLast);
ZT_EXPORT ZTMLErr ZTMLIterErase(ZTMLIter hIter);
ZT_EXPORT ZTMLErr ZTMLIterEraseRange(ZTMLIter hFirst, ZTMLIter hLast);

#ifdef __cplusplus
}
#endif

#endif /* ZTML_C_INTERFACE_H */
