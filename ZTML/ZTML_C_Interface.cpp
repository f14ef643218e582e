// The camera-file C interface: handle records, argument checks, the text-out rule and every entry.
#include "ZTML_C_Interface.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZTML/Private/ZTML_CamProperty_Private.h"
#include "ZTML/ZTML_CamFile.h"
#include "base/ZTentryBoundary.h"

using ZTML::CamFile;
using ZTML::CamProperty;
using ZTML::Error;
using ZTML::ErrorHandlerBase;
using Iter = ZTML::CamProperty::iterator;
using ConstIter = ZTML::CamProperty::const_iterator;

namespace {

constexpr uint32_t kHandleTag = 0x5A544D4Cu; // "ZTML"

// What every handle points to. `p` comes first: the public records mirror it.
struct ZTMLH_Real {
	ErrorHandlerBase* p;
	uint32_t tag = kHandleTag;
	bool local = false;
	std::unique_ptr<ZTMLH_Real> lclCamProp;
	std::unique_ptr<ZTMLH_Real> lclPropIter;

	explicit ZTMLH_Real(ErrorHandlerBase* object) : p(object) {}
	ZTMLH_Real(const ZTMLH_Real&) = delete;
	ZTMLH_Real& operator=(const ZTMLH_Real&) = delete;
	~ZTMLH_Real()
	{
		lclPropIter.reset();
		lclCamProp.reset();
		delete p;
	}
};

ZTMLH_Real* Record(const void* h)
{
	auto* r = static_cast<ZTMLH_Real*>(const_cast<void*>(h));
	return (r && r->tag == kHandleTag) ? r : nullptr;
}

// The object behind a handle when it is of kind T; null for a null handle or one of another kind.
template <typename T>
T* Marshal(const void* h)
{
	ZTMLH_Real* r = Record(h);
	return r ? dynamic_cast<T*>(r->p) : nullptr;
}

CamFile* Cam(ZTMLCam h) { return Marshal<CamFile>(h); }
CamProperty* Prop(ZTMLProp h) { return Marshal<CamProperty>(h); }
Iter* It(ZTMLIter h) { return Marshal<Iter>(h); }

template <typename T>
std::unique_ptr<ZTMLH_Real> MakeRecord(T* object)
{
	std::unique_ptr<T> owned(object);
	auto r = std::make_unique<ZTMLH_Real>(owned.get());
	owned.release();
	return r;
}

ZTMLErr Code(const Error& e)
{
	return static_cast<ZTMLErr>(e.code());
}

ZTMLErr Code(const ErrorHandlerBase& h)
{
	return Code(h.error());
}

// The catch-all frame of every entry: the library's own errors answer their code, anything
// else (out of memory included) ZTMLErr_Unknown at the shared entry boundary.
template <typename F>
ZTMLErr Guard(F&& f)
{
	return ZTentryBoundary<ZTMLErr>(ZTMLErr_Unknown, ZTMLErr_Unknown, [&]() -> ZTMLErr {
		try {
			return f();
		} catch (const Error& e) {
			return Code(e);
		}
	});
}

template <typename R, typename F>
R GuardValue(F&& f)
{
	return ZTentryBoundary<R>(R{}, R{}, f);
}

ZTMLErr TextOut(const char* text, char* buffer, ZTMLSizeT* len)
{
	if (!len)
		return ZTMLErr_InvalidArgument;
	const size_t need = std::strlen(text) + 1;
	const size_t size = *len;
	*len = need;
	if (!buffer)
		return ZTMLErr_NoError;
	if (size >= need) {
		std::memcpy(buffer, text, need);
		return ZTMLErr_NoError;
	}
	if (size == 0)
		return ZTMLErr_InsufficientOutputBuffer;
	std::memcpy(buffer, text, size - 1);
	buffer[size - 1] = '\0';
	return ZTMLErr_InsufficientOutputBuffer;
}

// The local handle of a source, made on first use as an empty object of kind T.
template <typename T>
ZTMLH_Real* Local(std::unique_ptr<ZTMLH_Real>& slot)
{
	if (!slot) {
		slot = MakeRecord(new T());
		slot->local = true;
	}
	return slot.get();
}

// target := op(source object); the answer is the target's latest error.
template <typename From, typename To, typename F>
ZTMLErr Retarget(const void* hFrom, const void* hTo, F op)
{
	From* from = Marshal<From>(hFrom);
	To* to = Marshal<To>(hTo);
	if (!from || !to)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		*to = op(*from);
		return Code(*to);
	});
}

// The source's local handle in `slot`, re-targeted to op(source object); null for a bad source
// or an exception (which leaves the local handle as it was).
template <typename H, typename From, typename F>
H LocalOf(const void* hFrom, std::unique_ptr<ZTMLH_Real> ZTMLH_Real::*slot, F op)
{
	From* from = Marshal<From>(hFrom);
	if (!from)
		return nullptr;
	return GuardValue<H>([&] {
		auto value = op(*from);
		using T = decltype(value);
		ZTMLH_Real* local = Local<T>(Record(hFrom)->*slot);
		*static_cast<T*>(local->p) = value;
		return reinterpret_cast<H>(local);
	});
}

// The node a handle of any kind stands for.
bool NodeOfAny(const void* h, tinyxml2::XMLNode*& node)
{
	if (CamFile* c = Marshal<CamFile>(h)) {
		node = ZTML::PropertyAccess::node(static_cast<CamProperty>(*c));
		return true;
	}
	if (CamProperty* p = Marshal<CamProperty>(h)) {
		node = ZTML::PropertyAccess::node(*p);
		return true;
	}
	if (Iter* i = Marshal<Iter>(h)) {
		node = ZTML::PropertyAccess::node(*i);
		return true;
	}
	return false;
}

template <typename Object, typename Handle>
ZTMLErr InitOne(Handle* out)
{
	if (!out)
		return ZTMLErr_NullHandlePointer;
	return Guard([&] {
		auto r = MakeRecord(new Object());
		if (ZTMLErr e = Code(*r->p))
			return e;
		*out = reinterpret_cast<Handle>(r.release());
		return ZTMLErr_NoError;
	});
}

template <typename Object, typename Handle>
ZTMLErr InitMany(Handle** array, ZTMLUInt32 count)
{
	if (!array)
		return ZTMLErr_InvalidArgument;
	if (count == 0)
		return ZTMLErr_NoError;
	for (ZTMLUInt32 i = 0; i < count; ++i)
		if (!array[i])
			return ZTMLErr_NullHandlePointer;
	return Guard([&] {
		std::vector<std::unique_ptr<ZTMLH_Real>> made(count);
		for (ZTMLUInt32 i = 0; i < count; ++i) {
			made[i] = MakeRecord(new Object());
			if (ZTMLErr e = Code(*made[i]->p))
				return e;
		}
		for (ZTMLUInt32 i = 0; i < count; ++i)
			*array[i] = reinterpret_cast<Handle>(made[i].release());
		return ZTMLErr_NoError;
	});
}

ZTMLErr CamInit(pZTMLCam out, const char* text, CamFile::SourceBufferType type)
{
	if (!out)
		return ZTMLErr_NullHandlePointer;
	if (!text)
		return ZTMLErr_InvalidArgument;
	return Guard([&] {
		auto r = MakeRecord(new CamFile(text, type));
		if (ZTMLErr e = Code(*r->p))
			return e;
		*out = reinterpret_cast<ZTMLCam>(r.release());
		return ZTMLErr_NoError;
	});
}

// Sets a property handle to a property of a camera file; the answer is that property's error.
template <typename F>
ZTMLErr PropFromCam(ZTMLCam hCam, ZTMLProp hProp, F property_of)
{
	CamFile* c = Cam(hCam);
	CamProperty* p = Prop(hProp);
	if (!c || !p)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		*p = property_of(*c);
		return Code(*p);
	});
}

// Makes a property handle, sets it by `fill`, and hands it out only when that succeeded.
template <typename F>
ZTMLErr PropInitFrom(pZTMLProp out, F fill)
{
	return Guard([&] {
		auto r = MakeRecord(new CamProperty());
		ZTMLErr e = fill(reinterpret_cast<ZTMLProp>(r.get()));
		if (e != ZTMLErr_NoError)
			return e;
		*out = reinterpret_cast<ZTMLProp>(r.release());
		return ZTMLErr_NoError;
	});
}

// Entries that run one operation on a property handle and answer with its latest error.
template <typename F>
ZTMLErr OnProp(ZTMLProp h, F op)
{
	CamProperty* p = Prop(h);
	if (!p)
		return ZTMLErr_NullHandle;
	return Guard([&] { return Code(op(*p)); });
}

template <typename F>
ZTMLErr OnIter(ZTMLIter h, F op)
{
	Iter* i = It(h);
	if (!i)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		op(*i);
		return Code(*i);
	});
}

template <typename T, typename F>
ZTMLErr GetTyped(ZTMLProp h, T* value, F op)
{
	CamProperty* p = Prop(h);
	if (!p)
		return ZTMLErr_NullHandle;
	if (!value)
		return ZTMLErr_InvalidArgument;
	return Guard([&] { return Code(op(*p, *value)); });
}

template <typename T>
ZTMLErr GetAttrTyped(ZTMLProp h, const char* attribute, T* value)
{
	CamProperty* p = Prop(h);
	if (!p)
		return ZTMLErr_NullHandle;
	if (!attribute || !value)
		return ZTMLErr_InvalidArgument;
	return Guard([&] { return Code(p->get(attribute, *value)); });
}

template <typename T>
ZTMLErr SetAttrTyped(ZTMLProp h, const char* attribute, T value)
{
	CamProperty* p = Prop(h);
	if (!p)
		return ZTMLErr_NullHandle;
	if (!attribute)
		return ZTMLErr_InvalidArgument;
	return Guard([&] { return Code(p->set(attribute, value)); });
}

// The parent that an iterator-based edit works on: the parent of the node at the iterator's
// position. False, with the failure's code, when the position has no node or no parent.
bool EditParent(Iter& at, CamProperty& parent, ZTMLErr& failure)
{
	CamProperty here = *at;
	parent = here.parent();
	if (!here.error()) {
		failure = Code(here);
		return false;
	}
	return true;
}

// An edit on the object of hSource that may also set the optional handle hOut.
template <typename Source, typename Out, typename F>
ZTMLErr WithOptionalOut(const void* hSource, const void* hOut, F edit)
{
	Source* source = Marshal<Source>(hSource);
	if (!source)
		return ZTMLErr_NullHandle;
	Out* out = nullptr;
	if (hOut && !(out = Marshal<Out>(hOut)))
		return ZTMLErr_NullHandle;
	return Guard([&] { return edit(*source, out); });
}

// The outcome of an edit is the parent's latest error: the iterator it returns may carry the
// error of an empty end position even when the edit succeeded.
template <typename F>
ZTMLErr IterInsertWith(ZTMLIter hBefore, ZTMLIter hChildOpt, F doInsert)
{
	return WithOptionalOut<Iter, Iter>(hBefore, hChildOpt, [&](Iter& before, Iter* child) {
		CamProperty parent;
		ZTMLErr failure;
		if (!EditParent(before, parent, failure))
			return failure;
		Iter made = doInsert(parent, ConstIter(before));
		if (child)
			*child = made;
		return Code(parent);
	});
}

template <typename F>
ZTMLErr PushBackWith(ZTMLProp hParent, ZTMLProp hChildOpt, F push)
{
	return WithOptionalOut<CamProperty, CamProperty>(hParent, hChildOpt, [&](CamProperty& parent, CamProperty* child) {
		CamProperty made = push(parent);
		if (child)
			*child = made;
		// A failed append gives an empty child without error; the failure is the parent's.
		return ZTML::PropertyAccess::node(made) ? Code(made) : Code(parent);
	});
}

} // namespace

extern "C" {

ZT_EXPORT ZTMLErr ZTMLVersion(pZTMLUInt32 pMajorVersion, pZTMLUInt32 pMinorVersion)
{
	if (!pMajorVersion || !pMinorVersion)
		return ZTMLErr_InvalidArgument;
	return Guard([&] {
		unsigned major = 0, minor = 0;
		ZTML::Version(major, minor);
		*pMajorVersion = major;
		*pMinorVersion = minor;
		return ZTMLErr_NoError;
	});
}

ZT_EXPORT ZTMLErr ZTMLCamInitFile(pZTMLCam pHCam, ZTMLConstCStr filePath)
{
	return CamInit(pHCam, filePath, CamFile::FilePathBuffer);
}

ZT_EXPORT ZTMLErr ZTMLCamInitData(pZTMLCam pHCam, ZTMLConstCStr xmlData)
{
	return CamInit(pHCam, xmlData, CamFile::XmlDataBuffer);
}

ZT_EXPORT ZTMLErr ZTMLCamInitRoot(pZTMLCam pHCam, ZTMLConstCStr rootElementName)
{
	return CamInit(pHCam, rootElementName, CamFile::RootNameBuffer);
}

ZT_EXPORT ZTMLErr ZTMLPropInit(pZTMLProp pHProp)
{
	return InitOne<CamProperty>(pHProp);
}

ZT_EXPORT ZTMLErr ZTMLIterInit(pZTMLIter pHIter)
{
	return InitOne<Iter>(pHIter);
}

ZT_EXPORT ZTMLErr ZTMLPropInitEx(pZTMLProp* pHPropArray, ZTMLUInt32 count)
{
	return InitMany<CamProperty>(pHPropArray, count);
}

ZT_EXPORT ZTMLErr ZTMLIterInitEx(pZTMLIter* pHIterArray, ZTMLUInt32 count)
{
	return InitMany<Iter>(pHIterArray, count);
}

// Local handles belong to their source and are refused here like any unusable handle.
ZT_EXPORT ZTMLErr ZTMLHFree(ZTMLH hZtml)
{
	ZTMLH_Real* r = Record(hZtml);
	if (!r || r->local)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		delete r;
		return ZTMLErr_NoError;
	});
}

ZT_EXPORT ZTMLErr ZTMLHFreeEx(pZTMLH* hZtmlArray, ZTMLUInt32 count)
{
	if (!hZtmlArray)
		return ZTMLErr_InvalidArgument;
	if (count == 0)
		return ZTMLErr_NoError;
	for (ZTMLUInt32 i = 0; i < count; ++i)
		if (!hZtmlArray[i])
			return ZTMLErr_NullHandlePointer;
	return Guard([&] {
		for (ZTMLUInt32 i = 0; i < count; ++i) {
			ZTMLH_Real* r = Record(*hZtmlArray[i]);
			if (r && !r->local)
				delete r;
		}
		return ZTMLErr_NoError;
	});
}

ZT_EXPORT ZTMLBool ZTMLHEqual(ZTMLH hLeft, ZTMLH hRight)
{
	return GuardValue<ZTMLBool>([&] {
		tinyxml2::XMLNode *left = nullptr, *right = nullptr;
		if (!NodeOfAny(hLeft, left) || !NodeOfAny(hRight, right))
			return 0;
		return left == right ? 1 : 0;
	});
}

ZT_EXPORT ZTMLErr ZTMLHLatestError(ZTMLH hZtml, ZTMLSizeT stackDepth, pZTMLErr errCode, ZTMLCStr message,
                                   pZTMLSizeT strLen)
{
	ErrorHandlerBase* h = Marshal<ErrorHandlerBase>(hZtml);
	if (!h)
		return ZTMLErr_NullHandle;
	if (!errCode && !strLen)
		return ZTMLErr_InvalidArgument;
	return Guard([&] {
		Error e = h->error();
		for (ZTMLSizeT i = 0; i < stackDepth && e.code() != Error::NoError; ++i)
			e = e.next();
		if (errCode)
			*errCode = Code(e);
		return strLen ? TextOut(e.message(), message, strLen) : ZTMLErr_NoError;
	});
}

ZT_EXPORT ZTMLErr ZTMLHClearError(ZTMLH hZtml)
{
	ErrorHandlerBase* h = Marshal<ErrorHandlerBase>(hZtml);
	if (!h)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		h->clear_error();
		return ZTMLErr_NoError;
	});
}

static const char* ErrorText(ZTMLErr code, int column)
{
	const unsigned row = static_cast<unsigned>(code) < Error::ErrorCodeCount ? static_cast<unsigned>(code)
	                                                                          : Error::ErrorCodeCount;
	return Error::ErrorCodeMessages[row][column];
}

ZT_EXPORT ZTMLErr ZTMLErrName(ZTMLErr code, ZTMLCStr message, pZTMLSizeT strLen)
{
	return TextOut(ErrorText(code, 0), message, strLen);
}

ZT_EXPORT ZTMLErr ZTMLErrMessage(ZTMLErr code, ZTMLCStr message, pZTMLSizeT strLen)
{
	return TextOut(ErrorText(code, 1), message, strLen);
}

ZT_EXPORT ZTMLErr ZTMLCamProp(ZTMLCam hCamFile, ZTMLProp hCamProp)
{
	return PropFromCam(hCamFile, hCamProp, [](CamFile& c) { return static_cast<CamProperty>(c); });
}

ZT_EXPORT ZTMLErr ZTMLCamPropInit(ZTMLCam hCamFile, pZTMLProp pHCamProp)
{
	if (!Cam(hCamFile) || !pHCamProp)
		return ZTMLErr_NullHandle;
	return PropInitFrom(pHCamProp, [&](ZTMLProp h) { return ZTMLCamProp(hCamFile, h); });
}

ZT_EXPORT ZTMLErr ZTMLCamRootProp(ZTMLCam hCamFile, ZTMLProp hRootProp)
{
	return PropFromCam(hCamFile, hRootProp, [](CamFile& c) { return c.root(); });
}

ZT_EXPORT ZTMLErr ZTMLCamRootPropInit(ZTMLCam hCamFile, pZTMLProp pHRootProp)
{
	if (!Cam(hCamFile) || !pHRootProp)
		return ZTMLErr_NullHandle;
	return PropInitFrom(pHRootProp, [&](ZTMLProp h) { return ZTMLCamRootProp(hCamFile, h); });
}

ZT_EXPORT ZTMLErr ZTMLCamWriteFile(ZTMLCam hCam, ZTMLConstCStr filePath)
{
	CamFile* c = Cam(hCam);
	if (!c)
		return ZTMLErr_NullHandle;
	if (!filePath)
		return ZTMLErr_InvalidArgument;
	return Guard([&] { return Code(c->write(filePath)); });
}

ZT_EXPORT ZTMLErr ZTMLCamWriteData(ZTMLCam hCam, ZTMLCStr xmlDataStr, pZTMLSizeT strSize)
{
	CamFile* c = Cam(hCam);
	if (!c)
		return ZTMLErr_NullHandle;
	if (!strSize)
		return ZTMLErr_InvalidArgument;
	return Guard([&] { return Code(c->write(xmlDataStr, *strSize)); });
}

ZT_EXPORT ZTMLErr ZTMLPropRoot(ZTMLProp hProp, ZTMLProp hRootProp)
{
	return Retarget<CamProperty, CamProperty>(hProp, hRootProp, [](CamProperty& p) { return p.root(); });
}

ZT_EXPORT ZTMLProp ZTMLPropRootLcl(ZTMLProp hProp)
{
	return LocalOf<ZTMLProp, CamProperty>(hProp, &ZTMLH_Real::lclCamProp, [](CamProperty& p) { return p.root(); });
}

ZT_EXPORT ZTMLErr ZTMLPropParent(ZTMLProp hChild, ZTMLProp hParent)
{
	return Retarget<CamProperty, CamProperty>(hChild, hParent, [](CamProperty& p) { return p.parent(); });
}

ZT_EXPORT ZTMLProp ZTMLPropParentLcl(ZTMLProp hChild)
{
	return LocalOf<ZTMLProp, CamProperty>(hChild, &ZTMLH_Real::lclCamProp, [](CamProperty& p) { return p.parent(); });
}

ZT_EXPORT ZTMLErr ZTMLPropAssign(ZTMLProp hTo, ZTMLProp hFrom)
{
	return Retarget<CamProperty, CamProperty>(hFrom, hTo, [](CamProperty& p) { return p; });
}

ZT_EXPORT ZTMLBool ZTMLPropEqual(ZTMLProp hLeft, ZTMLProp hRight)
{
	CamProperty* l = Prop(hLeft);
	CamProperty* r = Prop(hRight);
	if (!l || !r)
		return 0;
	return *l == *r ? 1 : 0;
}

ZT_EXPORT ZTMLErr ZTMLPropName(ZTMLProp hProp, ZTMLCStr name, pZTMLSizeT strSize)
{
	CamProperty* p = Prop(hProp);
	if (!p)
		return ZTMLErr_NullHandle;
	if (!strSize)
		return ZTMLErr_InvalidArgument;
	return Guard([&] { return TextOut(p->name(), name, strSize); });
}

ZT_EXPORT ZTMLBool ZTMLPropIs(ZTMLProp hProp, ZTMLElementType flags)
{
	CamProperty* p = Prop(hProp);
	if (!p)
		return 0;
	return GuardValue<ZTMLBool>([&] { return p->is(flags) ? 1 : 0; });
}

ZT_EXPORT ZTMLSizeT ZTMLPropChildCount(ZTMLProp hParent, ZTMLConstCStr name)
{
	CamProperty* p = Prop(hParent);
	if (!p)
		return 0;
	return GuardValue<ZTMLSizeT>([&] { return p->count(name); });
}

ZT_EXPORT ZTMLErr ZTMLPropChild(ZTMLProp hParent, ZTMLProp hChild, ZTMLConstCStr name, ZTMLSizeT offset)
{
	return Retarget<CamProperty, CamProperty>(hParent, hChild,
	                                          [&](CamProperty& p) { return p.child(name, offset); });
}

ZT_EXPORT ZTMLErr ZTMLPropDescendent(ZTMLProp hParent, ZTMLProp hDescendent, ZTMLConstCStr path)
{
	CamProperty* from = Prop(hParent);
	CamProperty* to = Prop(hDescendent);
	if (!from || !to)
		return ZTMLErr_NullHandle;
	if (!path)
		return ZTMLErr_InvalidArgument;
	return Guard([&] {
		CamProperty at = *from;
		const std::string walk = path;
		size_t pos = 0;
		while (pos <= walk.size() && at.error()) {
			size_t slash = walk.find('/', pos);
			if (slash == std::string::npos)
				slash = walk.size();
			const std::string segment = walk.substr(pos, slash - pos);
			pos = slash + 1;
			if (segment.empty() || segment == ".")
				continue;
			if (segment == "..")
				at = at.parent();
			else
				at = at.child(segment.c_str(), 0);
		}
		*to = at;
		return Code(*to);
	});
}

ZT_EXPORT ZTMLErr ZTMLPropClear(ZTMLProp hParent)
{
	return OnProp(hParent, [](CamProperty& p) { return p.clear(), p.error(); });
}

ZT_EXPORT ZTMLErr ZTMLPropPushBack(ZTMLProp hParent, ZTMLConstCStr name, ZTMLProp hChildOpt)
{
	return PushBackWith(hParent, hChildOpt, [&](CamProperty& p) { return p.push_back(name); });
}

ZT_EXPORT ZTMLErr ZTMLPropPushBackTyped(ZTMLProp hParent, ZTMLElementTypes type, ZTMLProp hChildOpt)
{
	return PushBackWith(hParent, hChildOpt,
	                    [&](CamProperty& p) { return p.push_back(static_cast<CamProperty::XmlNodeType>(type)); });
}

ZT_EXPORT ZTMLErr ZTMLPropBegin(ZTMLProp hParent, ZTMLIter hBegin, ZTMLConstCStr name)
{
	return Retarget<CamProperty, Iter>(hParent, hBegin, [&](CamProperty& p) { return p.begin(name); });
}

ZT_EXPORT ZTMLErr ZTMLPropEnd(ZTMLProp hParent, ZTMLIter hEnd, ZTMLConstCStr name)
{
	return Retarget<CamProperty, Iter>(hParent, hEnd, [&](CamProperty& p) { return p.end(name); });
}

ZT_EXPORT ZTMLErr ZTMLPropIter(ZTMLProp hProp, ZTMLIter hIter)
{
	return Retarget<CamProperty, Iter>(hProp, hIter, [](CamProperty& p) { return p.iter(false); });
}

ZT_EXPORT ZTMLIter ZTMLPropIterLcl(ZTMLProp hProp)
{
	return LocalOf<ZTMLIter, CamProperty>(hProp, &ZTMLH_Real::lclPropIter, [](CamProperty& p) { return p.iter(false); });
}

ZT_EXPORT ZTMLErr ZTMLPropGetStr(ZTMLProp hProp, ZTMLCStr str, pZTMLSizeT strLen)
{
	CamProperty* p = Prop(hProp);
	if (!p)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		const char* text = "";
		if (ZTMLErr e = Code(p->get(text)))
			return e;
		return TextOut(text, str, strLen);
	});
}

ZT_EXPORT ZTMLErr ZTMLPropGetBool(ZTMLProp hProp, pZTMLBool value)
{
	if (!value)
		return ZTMLErr_InvalidArgument;
	bool flag = false;
	ZTMLErr r = ZTMLErr_NullHandle;
	if (CamProperty* p = Prop(hProp))
		r = Guard([&] { return Code(p->get(flag)); });
	*value = flag ? 1 : 0;
	return r;
}

ZT_EXPORT ZTMLErr ZTMLPropGetInt32(ZTMLProp hProp, pZTMLInt32 value)
{
	return GetTyped(hProp, value, [](CamProperty& p, int& v) { return p.get(v); });
}

ZT_EXPORT ZTMLErr ZTMLPropGetUInt32(ZTMLProp hProp, pZTMLUInt32 value)
{
	return GetTyped(hProp, value, [](CamProperty& p, unsigned int& v) { return p.get(v); });
}

ZT_EXPORT ZTMLErr ZTMLPropGetFloat(ZTMLProp hProp, pZTMLFloat value)
{
	return GetTyped(hProp, value, [](CamProperty& p, float& v) { return p.get(v); });
}

ZT_EXPORT ZTMLErr ZTMLPropGetDouble(ZTMLProp hProp, pZTMLDouble value)
{
	return GetTyped(hProp, value, [](CamProperty& p, double& v) { return p.get(v); });
}

ZT_EXPORT ZTMLErr ZTMLPropSetStr(ZTMLProp hProp, ZTMLConstCStr str)
{
	if (Prop(hProp) && !str)
		return ZTMLErr_InvalidArgument;
	return OnProp(hProp, [&](CamProperty& p) { return p.set(str); });
}

ZT_EXPORT ZTMLErr ZTMLPropSetBool(ZTMLProp hProp, ZTMLBool value)
{
	return OnProp(hProp, [&](CamProperty& p) { return p.set(value != 0, true); });
}

ZT_EXPORT ZTMLErr ZTMLPropSetInt32(ZTMLProp hProp, ZTMLInt32 value)
{
	return OnProp(hProp, [&](CamProperty& p) { return p.set(static_cast<int>(value)); });
}

ZT_EXPORT ZTMLErr ZTMLPropSetUInt32(ZTMLProp hProp, ZTMLUInt32 value)
{
	return OnProp(hProp, [&](CamProperty& p) { return p.set(static_cast<unsigned int>(value), 10u); });
}

ZT_EXPORT ZTMLErr ZTMLPropSetUInt32Hex(ZTMLProp hProp, ZTMLUInt32 value)
{
	return OnProp(hProp, [&](CamProperty& p) { return p.set(static_cast<unsigned int>(value), 16u); });
}

ZT_EXPORT ZTMLErr ZTMLPropSetFloat(ZTMLProp hProp, ZTMLFloat value)
{
	return OnProp(hProp, [&](CamProperty& p) { return p.set(static_cast<float>(value)); });
}

ZT_EXPORT ZTMLErr ZTMLPropSetDouble(ZTMLProp hProp, ZTMLDouble value)
{
	return OnProp(hProp, [&](CamProperty& p) { return p.set(static_cast<double>(value)); });
}

ZT_EXPORT ZTMLErr ZTMLPropGetAttrStr(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLCStr str, pZTMLSizeT strLen)
{
	CamProperty* p = Prop(hProp);
	if (!p)
		return ZTMLErr_NullHandle;
	if (!attribute)
		return ZTMLErr_InvalidArgument;
	return Guard([&] {
		const char* text = "";
		if (ZTMLErr e = Code(p->get(attribute, text)))
			return e;
		return TextOut(text, str, strLen);
	});
}

ZT_EXPORT ZTMLErr ZTMLPropGetAttrBool(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLBool value)
{
	if (!value)
		return ZTMLErr_InvalidArgument;
	bool flag = false;
	ZTMLErr r = ZTMLErr_NullHandle;
	if (CamProperty* p = Prop(hProp))
		r = attribute ? Guard([&] { return Code(p->get(attribute, flag)); }) : ZTMLErr_InvalidArgument;
	*value = flag ? 1 : 0;
	return r;
}

ZT_EXPORT ZTMLErr ZTMLPropGetAttrInt32(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLInt32 value)
{
	return GetAttrTyped(hProp, attribute, value);
}

ZT_EXPORT ZTMLErr ZTMLPropGetAttrUInt32(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLUInt32 value)
{
	return GetAttrTyped(hProp, attribute, value);
}

ZT_EXPORT ZTMLErr ZTMLPropGetAttrFloat(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLFloat value)
{
	return GetAttrTyped(hProp, attribute, value);
}

ZT_EXPORT ZTMLErr ZTMLPropGetAttrDouble(ZTMLProp hProp, ZTMLConstCStr attribute, pZTMLDouble value)
{
	return GetAttrTyped(hProp, attribute, value);
}

ZT_EXPORT ZTMLErr ZTMLPropSetAttrStr(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLConstCStr str)
{
	if (Prop(hProp) && attribute && !str)
		return ZTMLErr_InvalidArgument;
	return SetAttrTyped(hProp, attribute, static_cast<const char*>(str));
}

ZT_EXPORT ZTMLErr ZTMLPropSetAttrBool(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLBool value)
{
	return SetAttrTyped(hProp, attribute, value != 0);
}

ZT_EXPORT ZTMLErr ZTMLPropSetAttrInt32(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLInt32 value)
{
	return SetAttrTyped(hProp, attribute, static_cast<int>(value));
}

ZT_EXPORT ZTMLErr ZTMLPropSetAttrUInt32(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLUInt32 value)
{
	return SetAttrTyped(hProp, attribute, static_cast<unsigned int>(value));
}

ZT_EXPORT ZTMLErr ZTMLPropSetAttrFloat(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLFloat value)
{
	return SetAttrTyped(hProp, attribute, static_cast<float>(value));
}

ZT_EXPORT ZTMLErr ZTMLPropSetAttrDouble(ZTMLProp hProp, ZTMLConstCStr attribute, ZTMLDouble value)
{
	return SetAttrTyped(hProp, attribute, static_cast<double>(value));
}

ZT_EXPORT ZTMLSizeT ZTMLPropAttrCount(ZTMLProp hProp)
{
	CamProperty* p = Prop(hProp);
	if (!p)
		return 0;
	return GuardValue<ZTMLSizeT>([&] { return p->attribute_count(); });
}

ZT_EXPORT ZTMLErr ZTMLPropAttrName(ZTMLProp hProp, ZTMLSizeT index, ZTMLCStr attributeName, pZTMLSizeT strLen)
{
	CamProperty* p = Prop(hProp);
	if (!p)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		const char* text = p->attribute(index);
		ZTMLErr r = TextOut(text, attributeName, strLen);
		return r != ZTMLErr_NoError ? r : Code(*p);
	});
}

ZT_EXPORT ZTMLErr ZTMLPropAttrErase(ZTMLProp hProp, ZTMLConstCStr attribute)
{
	if (Prop(hProp) && !attribute)
		return ZTMLErr_InvalidArgument;
	return OnProp(hProp, [&](CamProperty& p) { return p.erase_attribute(attribute); });
}

ZT_EXPORT ZTMLErr ZTMLPropAttrEraseAt(ZTMLProp hProp, ZTMLSizeT index)
{
	return OnProp(hProp, [&](CamProperty& p) { return p.erase_attribute(static_cast<size_t>(index)); });
}

ZT_EXPORT ZTMLErr ZTMLIterInc(ZTMLIter hIter)
{
	return OnIter(hIter, [](Iter& i) { ++i; });
}

ZT_EXPORT ZTMLErr ZTMLIterDec(ZTMLIter hIter)
{
	return OnIter(hIter, [](Iter& i) { --i; });
}

ZT_EXPORT ZTMLErr ZTMLIterAdvance(ZTMLIter hIter, ZTMLIter hSibling, ZTMLpDiffT dist)
{
	return Retarget<Iter, Iter>(hIter, hSibling, [&](Iter& i) { return i + dist; });
}

ZT_EXPORT ZTMLErr ZTMLIterBegin(ZTMLIter hIter, ZTMLIter hBegin)
{
	return Retarget<Iter, Iter>(hIter, hBegin, [](Iter& i) { return i.begin(); });
}

ZT_EXPORT ZTMLErr ZTMLIterEnd(ZTMLIter hIter, ZTMLIter hEnd)
{
	return Retarget<Iter, Iter>(hIter, hEnd, [](Iter& i) { return i.end(); });
}

ZT_EXPORT ZTMLIter ZTMLIterBeginLcl(ZTMLIter hIter)
{
	return LocalOf<ZTMLIter, Iter>(hIter, &ZTMLH_Real::lclPropIter, [](Iter& i) { return i.begin(); });
}

ZT_EXPORT ZTMLIter ZTMLIterEndLcl(ZTMLIter hIter)
{
	return LocalOf<ZTMLIter, Iter>(hIter, &ZTMLH_Real::lclPropIter, [](Iter& i) { return i.end(); });
}

ZT_EXPORT ZTMLBool ZTMLIterIsEnd(ZTMLIter hIter)
{
	Iter* i = It(hIter);
	if (!i)
		return 0;
	return GuardValue<ZTMLBool>([&] { return *i == i->end() ? 1 : 0; });
}

// A distance that could be computed answers 0, whatever error the end iterator carried before.
ZT_EXPORT ZTMLErr ZTMLIterDist(ZTMLIter hFirst, ZTMLIter hLast, pZTMLpDiffT distance)
{
	Iter* first = It(hFirst);
	Iter* last = It(hLast);
	if (!first || !last)
		return ZTMLErr_NullHandle;
	if (!distance)
		return ZTMLErr_InvalidArgument;
	return Guard([&] {
		*distance = *last - *first;
		return ZTMLErr_NoError;
	});
}

ZT_EXPORT ZTMLBool ZTMLIterEqual(ZTMLIter hLeft, ZTMLIter hRight)
{
	Iter* l = It(hLeft);
	Iter* r = It(hRight);
	if (!l || !r)
		return 0;
	return *l == *r ? 1 : 0;
}

ZT_EXPORT ZTMLErr ZTMLIterProp(ZTMLIter hIter, ZTMLProp hProp)
{
	return Retarget<Iter, CamProperty>(hIter, hProp, [](Iter& i) { return *i; });
}

ZT_EXPORT ZTMLProp ZTMLIterPropLcl(ZTMLIter hIter)
{
	return LocalOf<ZTMLProp, Iter>(hIter, &ZTMLH_Real::lclCamProp, [](Iter& i) { return *i; });
}

ZT_EXPORT ZTMLErr ZTMLIterInsert(ZTMLIter hBefore, ZTMLConstCStr name, ZTMLIter hChildOpt)
{
	return IterInsertWith(hBefore, hChildOpt,
	                      [&](CamProperty& parent, const ConstIter& before) { return parent.insert(before, name); });
}

ZT_EXPORT ZTMLErr ZTMLIterInsertTyped(ZTMLIter hBefore, ZTMLElementTypes type, ZTMLIter hChildOpt)
{
	return IterInsertWith(hBefore, hChildOpt, [&](CamProperty& parent, const ConstIter& before) {
		return parent.insert(before, static_cast<CamProperty::XmlNodeType>(type));
	});
}

ZT_EXPORT ZTMLErr ZTMLIterInsertRange(ZTMLIter hBefore, ZTMLIter hFirst, ZTMLIter hLast)
{
	Iter* before = It(hBefore);
	Iter* first = It(hFirst);
	Iter* last = It(hLast);
	if (!before || !first || !last)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		CamProperty parent;
		ZTMLErr failure;
		if (!EditParent(*before, parent, failure))
			return failure;
		return Code(parent.insert(ConstIter(*before), ConstIter(*first), ConstIter(*last)));
	});
}

ZT_EXPORT ZTMLErr ZTMLIterErase(ZTMLIter hIter)
{
	Iter* at = It(hIter);
	if (!at)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		CamProperty parent;
		ZTMLErr failure;
		if (!EditParent(*at, parent, failure))
			return failure;
		Iter next = parent.erase(ConstIter(*at));
		*at = next;
		return Code(parent);
	});
}

ZT_EXPORT ZTMLErr ZTMLIterEraseRange(ZTMLIter hFirst, ZTMLIter hLast)
{
	Iter* first = It(hFirst);
	Iter* last = It(hLast);
	if (!first || !last)
		return ZTMLErr_NullHandle;
	return Guard([&] {
		CamProperty parent;
		ZTMLErr failure;
		if (!EditParent(*first, parent, failure))
			return failure;
		parent.erase(ConstIter(*first), ConstIter(*last));
		return Code(parent);
	});
}

} // extern "C"
