// The base bodies of the virtual operations on a bare board object.
#include "ZTboardFixture.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <set>
#include <type_traits>

namespace {

// Memory handed to every pointer argument; a default must leave it untouched.
struct tProbe {
	// Aligned to 16 bytes so that the address suits the record types it is passed off as. One
	// block serves all pointer arguments of a call, which works because a default body writes to
	// none of them.
	alignas(16) unsigned char bytes[256];
	// The typed views only lend out the address. The test itself reads the block as bytes, in
	// untouched().
	char *text() { return reinterpret_cast<char *>(bytes); }
	template <typename T>
	T *as() { return reinterpret_cast<T *>(bytes); }
	bool untouched() const
	{
		for (unsigned char b : bytes)
			if (b != 0xA5)
				return false;
		return true;
	}
	// The fill is neither zero nor a small number, so a body that clears an output or stores a
	// count or a code in it is noticed. Only a write of the same byte value would go unseen.
	tProbe() { std::memset(bytes, 0xA5, sizeof bytes); }
};

// The ways in which a base body can answer. Each row of kDefaultSlots picks one, and expectedFor()
// turns it into the result, the log type, the title and the text. The forms ending in 0 log like
// their namesakes but return 0.
enum tForm { kNI, kNS, kOK, kNS0, kNI0, kISR };

// One virtual operation whose base body only logs and answers. The slot number serves the coverage
// test, while the name, form and call drive the test on the bare object.
struct tSlot {
	int slot;
	// Must be spelled exactly as the body reports itself, because the expected log text is built
	// from it.
	const char *name;
	tForm form;
	// A lambda without captures, so it converts to a plain function pointer. The result is widened
	// to long because the operations do not all return the same type.
	long (*call)(cZTVFG &board, tProbe &probe);
};

// Scalar arguments are 7 throughout and pointers lead into the probe, except for SetDebugCL, which
// gets null. The numbers left out here are listed in kWorkingSlots, and each slot must be in
// exactly one of the two tables. When a base body starts to do real work, its row moves from here
// to that list. All rows run on one board in this order, so no body may leave the object unusable
// for the next, VFGclose included, which comes first.
const tSlot kDefaultSlots[] = {
	{4, "VFGclose", kOK, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.VFGclose()); }},
	{7, "VFGloadConfig", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.VFGloadConfig(probe.text(), probe.as<tCItypedData*>())); }},
	{8, "VFGloadCameraFile", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.VFGloadCameraFile(probe.text(), 7, probe.as<tCItypedData*>())); }},
	{12, "GPOUTCONset", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.GPOUTCONset(7u, 7u)); }},
	{13, "CCnCONset", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CCnCONset(7u, 7u)); }},
	{14, "GPOUTset", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.GPOUTset(7u, 7u)); }},
	{15, "GPOUTget", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.GPOUTget(probe.as<tCIU32>())); }},
	{16, "GPINget", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.GPINget(probe.as<tCIU32>())); }},
	{17, "InterruptEnable", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.InterruptEnable(7u)); }},
	{18, "InterruptDisable", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.InterruptDisable(7u)); }},
	{19, "InterruptAlso", kOK, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.InterruptAlso(probe.as<tCIU32>(), 7)); }},
	{20, "TrigInterruptEnable", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TrigInterruptEnable()); }},
	{21, "TrigInterruptDisable", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TrigInterruptDisable()); }},
	{22, "EncInterruptEnable", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.EncInterruptEnable(7u)); }},
	{23, "EncInterruptDisable", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.EncInterruptDisable(7u)); }},
	{24, "CamFileInquire", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CamFileInquire(probe.as<tCItypedData>(), 7u, probe.as<tCIU32>(), tCIU8(7))); }},
	{25, "DrvrBuffConfigure", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DrvrBuffConfigure(7u, 7u, 7u, 7u, 7u)); }},
	{26, "UserBuffConfigure", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.UserBuffConfigure(7u, probe.as<tCIU8>(), tCIU64(7), 7u, 7u, 7u, 7u)); }},
	{27, "UserBuffConfigureSG", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.UserBuffConfigureSG(7u, probe.as<tCISGentry>(), 7u, 7u, 7u, 7u)); }},
	{28, "UserBuffConfigureSplit", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.UserBuffConfigureSplit(probe.as<tCIinterface>(), 7u, 7u, 7u, 7u, probe.as<tCIinterface>(), 7u, 7u, 7u, 7u, 7u, probe.as<tCIU8>(), tCIU64(7), 7u)); }},
	{29, "UserBuffConfigureEvenOdd", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.UserBuffConfigureEvenOdd(probe.as<tCIinterface>(), probe.as<tCIinterface>(), 7u, 7u, 7u, 7u, 7u, probe.as<tCIU8>(), tCIU64(7))); }},
	{30, "DGMAbuffConfigure", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DGMAbuffConfigure(7u, probe.as<tCIU64>(), 7u, 7u, 7u, 7u, 7u)); }},
	{31, "GPUDbuffConfigure", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.GPUDbuffConfigure(7u, probe.as<tCIU8*>(), 7u, 7u, 7u, 7u, 7u)); }},
	{32, "AqStart", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AqStart(7u)); }},
	{33, "AqStartSIP", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AqStartSIP(7u)); }},
	{34, "AqStartHiFrameRate", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AqStartHiFrameRate(7u)); }},
	{35, "AqStop", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AqStop()); }},
	{36, "AqAbort", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AqAbort()); }},
	{37, "AqSWreset", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AqSWreset()); }},
	{38, "TrigConfigure", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TrigConfigure(tCItrigConfig{7}, tCItrigConfig{7})); }},
	{39, "TrigModeSet", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TrigModeSet(7u)); }},
	{40, "TrigModeGet", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TrigModeGet(probe.as<tCIU32>())); }},
	{41, "TrigConfigGet", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TrigConfigGet(probe.as<tCItrigConfig>(), probe.as<tCItrigConfig>(), probe.as<tCIU32>())); }},
	{42, "SWtrigEnc", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.SWtrigEnc(7u, 7u)); }},
	{43, "TSsequenceGet", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TSsequenceGet(7u, probe.as<tCIU32>(), probe.as<tCITSentry>(), probe.as<tCIU32>(), probe.as<tCIU32>(), probe.as<tCIU32>(), probe.as<tCIU32>(), probe.as<tCIU32>())); }},
	{44, "TSsequenceSet", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.TSsequenceSet(7u, 7u, probe.as<tCITSentry>(), 7u, 7u, 7u, 7u, 7u)); }},
	{45, "CLclockDetected", kNS0, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLclockDetected()); }},
	{46, "CLinit", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLinit(7u, 7u, 7u, 7u)); }},
	{47, "CLgetBytesAvail", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLgetBytesAvail(probe.as<tCIU32>())); }},
	{48, "CLreadBytes", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLreadBytes(7u, probe.as<tCIU32>(), probe.as<tCIU8>())); }},
	{49, "CLwriteBytesToFIFO", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLwriteBytesToFIFO(7u, probe.as<tCIU8>())); }},
	{50, "CLwriteBytes", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLwriteBytes(7u, probe.as<tCIU8>())); }},
	{51, "CLgetOutputFIFOstatus", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLgetOutputFIFOstatus(probe.as<tCIU32>())); }},
	{52, "CLinfo", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLinfo(probe.as<tCIU32>(), probe.as<tCIU32>(), probe.as<tCIU32>(), probe.as<tCIU32>())); }},
	{53, "CLloopback", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLloopback(7u)); }},
	{54, "SetDebugCL", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.SetDebugCL(nullptr)); }},
	{55, "CLterm", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CLterm()); }},
	{56, "CXPtestRevision", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPtestRevision(7, 7)); }},
	{57, "CXPmapCameraLinks", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPmapCameraLinks(7u, probe.as<tCXPlinkRecord>())); }},
	{58, "CXPisPowerUp", kNS0, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPisPowerUp(7u)); }},
	{59, "CXPisLinkAlive", kNS0, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPisLinkAlive(7u)); }},
	{60, "CXPwriteReg", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPwriteReg(7u, 7u, 7u)); }},
	{61, "CXPreadReg", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPreadReg(7u, 7u, probe.as<tCIU32>())); }},
	{62, "CXPwriteData", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPwriteData(7u, 7u, probe.as<tCIU8>(), 7u)); }},
	{63, "CXPreadData", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPreadData(7u, 7u, probe.as<tCIU8>(), 7u, probe.as<tCIU32>())); }},
	{64, "CXPgetLink", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPgetLink(probe.as<tCIU32>())); }},
	{65, "CXPsetLink", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPsetLink(7u)); }},
	{66, "CXPautoInquire", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPautoInquire(7u, 7u, probe.as<tCIU32>())); }},
	{67, "CXPwriteRegList", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPwriteRegList(7u, 7u, probe.as<tCIU32>())); }},
	{68, "CXPgetHostTime", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPgetHostTime(7u, probe.as<tCIU64>())); }},
	{69, "CXPgetLastHeartbeat", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPgetLastHeartbeat(7u, 7u, probe.as<tCiCXPheartbeat>())); }},
	{70, "CXPreadEventPacket", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPreadEventPacket(7u, 7u, probe.as<tCiCXPeventPacket>())); }},
	{71, "CXPparseEventPacket", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.CXPparseEventPacket(7u, 7u, probe.as<tCiCXPeventPacket>(), 7u, probe.as<tCiCXPeventMessage>())); }},
	{72, "LUTcount", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.LUTcount(probe.as<tCIU32>(), probe.as<tCIU32>())); }},
	{73, "LUTsize", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.LUTsize(7u, 7u, probe.as<tCIU32>(), probe.as<tCIU32>())); }},
	{74, "LUTwrite", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.LUTwrite(7u, 7u, 7u, probe.as<tCIU32>())); }},
	{75, "LUTread", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.LUTread(7u, 7u, 7u, probe.as<tCIU32>())); }},
	{78, "FlashMemRead", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.FlashMemRead(7u, probe.as<tCIU32>())); }},
	{79, "ReadHWrev", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.ReadHWrev(probe.text())); }},
	{80, "ReadSerialNo", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.ReadSerialNo(probe.text())); }},
	{81, "MarkFirmwareLoaded", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.MarkFirmwareLoaded(probe.text(), probe.as<tCIU32>())); }},
	{83, "ReadFirmware", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.ReadFirmware(7u, 7u, probe.as<tCIU8>())); }},
	{84, "ConfigROI", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.ConfigROI(7u, 7u, 7u, 7u)); }},
	{85, "ConfigROI2", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.ConfigROI2(7u, 7u, 7u, 7u, 7u)); }},
	{86, "GetDiag", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.GetDiag(probe.as<tCIdiagStruct>())); }},
	{87, "ZTCXPCRC", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.ZTCXPCRC(7u, 7u)); }},
	{89, "DoGetModes", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DoGetModes(probe.as<void>(), probe.text(), probe.as<tCItypedData*>())); }},
	{90, "PeekFPGAidMaster", kNI0, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.PeekFPGAidMaster()); }},
	{91, "DataIsSynthetic", kNI0, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DataIsSynthetic()); }},
	{94, "AfterCONinit", kOK, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AfterCONinit(probe.as<tCItypedData>())); }},
	{95, "AfterCXPinit", kOK, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AfterCXPinit(probe.as<tCItypedData>())); }},
	{96, "GetISRdecimate", kISR, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.GetISRdecimate()); }},
	{100, "AfterLoadFirmware", kOK, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.AfterLoadFirmware()); }},
	{101, "DoOutputsLO", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DoOutputsLO()); }},
	{102, "DoRestoreOutputs", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DoRestoreOutputs()); }},
	{105, "DoApplyCamFile", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DoApplyCamFile(probe.as<tCItypedData>(), 7u)); }},
	{109, "ValidateFirmware", kOK, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.ValidateFirmware(probe.as<tCItypedData>())); }},
	{110, "WrrdDPM", kNS, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.WrrdDPM(7u, 7u, 7u, probe.as<tCIU32>(), 7u, 7u, 7u, probe.as<tCIU32>())); }},
	{117, "DoGetCamInfo", kNI, [](cZTVFG &b, tProbe &probe) { (void)probe; return long(b.DoGetCamInfo(probe.as<tCItypedData>())); }},
};

// Slots whose base bodies do real work (the object itself, fields and CTAB, and the services
// still to come, which the test board answers itself); they have tests of their own.
const int kWorkingSlots[] = {0, 1, 2, 3, 5, 6, 9, 10, 11, 76, 77, 82, 88, 92, 93, 97, 98, 99, 103, 104, 106, 107,
	108, 111, 112, 113, 114, 115, 116};

// What a form must produce, seen from three sides: the return value, the format handed to the
// callback, and the finished entry in the log.
struct tExpected {
	long result;
	// The format as the callback receives it, before its values are put in. The first two
	// conversions take the class and the operation name.
	const char *format;
	// The text that ends up in place of the third conversion. It is kept as text even for the %d
	// of kISR, since it is only used to build the finished message.
	const char *third;
	unsigned type;
	const char *title;
};

// Keeps the wording of all default bodies in one place, so a changed message is adapted here and
// not in each row of the table.
tExpected expectedFor(tForm form)
{
	switch (form) {
	case kNI: return {kCIEnotImplemented, "%s::%s(ERR:): has '%s' here", "function not available", 8, "ELDB Error"};
	// Same message as kNI, but the operation returns a plain value and no status code, so "not
	// available" has to show as 0. PeekFPGAidMaster and DataIsSynthetic answer this way.
	case kNI0: return {0, "%s::%s(ERR:): has '%s' here", "function not available", 8, "ELDB Error"};
	case kNS: return {kCIEnotSupported, "%s::%s: rtns '%s' here", "operation not supported on hardware", 1, "LDB Message"};
	// The unsupported counterpart of the form above: CLclockDetected, CXPisPowerUp and
	// CXPisLinkAlive answer a question, and 0 reads as no.
	case kNS0: return {0, "%s::%s: rtns '%s' here", "operation not supported on hardware", 1, "LDB Message"};
	case kOK: return {0, "%s::%s: rtns '%s' here", "no error", 1, "LDB Message"};
	// Used by GetISRdecimate alone. Its result is the number 1 and not a status, and the message
	// prints it with %d instead of quoting a status text.
	case kISR: return {1, "%s::%s: rtns '%d' here", "1", 1, "LDB Message"};
	}
	// Reached only by a form without a case above. Its text pointers are null and must not be
	// joined to a string, so a new tForm needs its case here before a row uses it.
	return {};
}

// The vtable entry of a virtual member function (Itanium C++ ABI: the pointer holds one
// plus the entry's byte offset).
template <typename tMember>
long vtableSlot(tMember member)
{
	// The two words of a member function pointer in that ABI: the function's address or the coded
	// vtable offset, then the adjustment of the object pointer, which is not needed here.
	struct {
		uintptr_t pointer;
		ptrdiff_t adjust;
	} raw;
	// Stops the build where member pointers have another size, since the copy below would then
	// read the wrong bytes.
	static_assert(sizeof raw == sizeof member);
	// Copied byte by byte because the language has no cast from a member pointer to an integer or
	// to a struct.
	std::memcpy(&raw, &member, sizeof raw);
	// With 8-byte pointers, entry 4 lies at byte offset 32 and is coded as 33; (33 - 1) / 8 gives
	// 4 again. An even word is the address of a non-virtual function. That yields -1, which equals
	// no slot, so an operation that loses its virtual keyword fails the test too.
	return (raw.pointer & 1) ? long((raw.pointer - 1) / sizeof(void *)) : -1;
}

using DefaultBodies = BoardCore;

// Slots follow the order in which the virtual members are declared. Code compiled against the
// class calls by slot, so an operation inserted in the middle would send such callers to the wrong
// body. Here that shows as a mismatch from the inserted entry onwards. An operation added at the
// end needs a new row below, a place in one of the two slot tables, and higher counts in this test
// and the next.
TEST_F(DefaultBodies, OperationsKeepTheirSlots)
{
	// Slots 1 and 2 are the two destructor entries.
	const std::pair<int, long> slots[] = {
	{0, vtableSlot(&cZTVFG::Name)},
	{3, vtableSlot(&cZTVFG::VerifyInstance)},
	{4, vtableSlot(&cZTVFG::VFGclose)},
	{5, vtableSlot(&cZTVFG::VFGinitialize)},
	{6, vtableSlot(&cZTVFG::VFGapplyCameraFile)},
	{7, vtableSlot(&cZTVFG::VFGloadConfig)},
	{8, vtableSlot(&cZTVFG::VFGloadCameraFile)},
	{9, vtableSlot(&cZTVFG::VFGapplyCurrent)},
	{10, vtableSlot(&cZTVFG::FieldPeek)},
	{11, vtableSlot(&cZTVFG::FieldPoke)},
	{12, vtableSlot(&cZTVFG::GPOUTCONset)},
	{13, vtableSlot(&cZTVFG::CCnCONset)},
	{14, vtableSlot(&cZTVFG::GPOUTset)},
	{15, vtableSlot(&cZTVFG::GPOUTget)},
	{16, vtableSlot(&cZTVFG::GPINget)},
	{17, vtableSlot(&cZTVFG::InterruptEnable)},
	{18, vtableSlot(&cZTVFG::InterruptDisable)},
	{19, vtableSlot(&cZTVFG::InterruptAlso)},
	{20, vtableSlot(&cZTVFG::TrigInterruptEnable)},
	{21, vtableSlot(&cZTVFG::TrigInterruptDisable)},
	{22, vtableSlot(&cZTVFG::EncInterruptEnable)},
	{23, vtableSlot(&cZTVFG::EncInterruptDisable)},
	{24, vtableSlot(&cZTVFG::CamFileInquire)},
	{25, vtableSlot(&cZTVFG::DrvrBuffConfigure)},
	{26, vtableSlot(&cZTVFG::UserBuffConfigure)},
	{27, vtableSlot(&cZTVFG::UserBuffConfigureSG)},
	{28, vtableSlot(&cZTVFG::UserBuffConfigureSplit)},
	{29, vtableSlot(&cZTVFG::UserBuffConfigureEvenOdd)},
	{30, vtableSlot(&cZTVFG::DGMAbuffConfigure)},
	{31, vtableSlot(&cZTVFG::GPUDbuffConfigure)},
	{32, vtableSlot(&cZTVFG::AqStart)},
	{33, vtableSlot(&cZTVFG::AqStartSIP)},
	{34, vtableSlot(&cZTVFG::AqStartHiFrameRate)},
	{35, vtableSlot(&cZTVFG::AqStop)},
	{36, vtableSlot(&cZTVFG::AqAbort)},
	{37, vtableSlot(&cZTVFG::AqSWreset)},
	{38, vtableSlot(&cZTVFG::TrigConfigure)},
	{39, vtableSlot(&cZTVFG::TrigModeSet)},
	{40, vtableSlot(&cZTVFG::TrigModeGet)},
	{41, vtableSlot(&cZTVFG::TrigConfigGet)},
	{42, vtableSlot(&cZTVFG::SWtrigEnc)},
	{43, vtableSlot(&cZTVFG::TSsequenceGet)},
	{44, vtableSlot(&cZTVFG::TSsequenceSet)},
	{45, vtableSlot(&cZTVFG::CLclockDetected)},
	{46, vtableSlot(&cZTVFG::CLinit)},
	{47, vtableSlot(&cZTVFG::CLgetBytesAvail)},
	{48, vtableSlot(&cZTVFG::CLreadBytes)},
	{49, vtableSlot(&cZTVFG::CLwriteBytesToFIFO)},
	{50, vtableSlot(&cZTVFG::CLwriteBytes)},
	{51, vtableSlot(&cZTVFG::CLgetOutputFIFOstatus)},
	{52, vtableSlot(&cZTVFG::CLinfo)},
	{53, vtableSlot(&cZTVFG::CLloopback)},
	{54, vtableSlot(&cZTVFG::SetDebugCL)},
	{55, vtableSlot(&cZTVFG::CLterm)},
	{56, vtableSlot(&cZTVFG::CXPtestRevision)},
	{57, vtableSlot(&cZTVFG::CXPmapCameraLinks)},
	{58, vtableSlot(&cZTVFG::CXPisPowerUp)},
	{59, vtableSlot(&cZTVFG::CXPisLinkAlive)},
	{60, vtableSlot(&cZTVFG::CXPwriteReg)},
	{61, vtableSlot(&cZTVFG::CXPreadReg)},
	{62, vtableSlot(&cZTVFG::CXPwriteData)},
	{63, vtableSlot(&cZTVFG::CXPreadData)},
	{64, vtableSlot(&cZTVFG::CXPgetLink)},
	{65, vtableSlot(&cZTVFG::CXPsetLink)},
	{66, vtableSlot(&cZTVFG::CXPautoInquire)},
	{67, vtableSlot(&cZTVFG::CXPwriteRegList)},
	{68, vtableSlot(&cZTVFG::CXPgetHostTime)},
	{69, vtableSlot(&cZTVFG::CXPgetLastHeartbeat)},
	{70, vtableSlot(&cZTVFG::CXPreadEventPacket)},
	{71, vtableSlot(&cZTVFG::CXPparseEventPacket)},
	{72, vtableSlot(&cZTVFG::LUTcount)},
	{73, vtableSlot(&cZTVFG::LUTsize)},
	{74, vtableSlot(&cZTVFG::LUTwrite)},
	{75, vtableSlot(&cZTVFG::LUTread)},
	{76, vtableSlot(&cZTVFG::ReadCTABcompressed)},
	{77, vtableSlot(&cZTVFG::WriteCTABcompressed)},
	{78, vtableSlot(&cZTVFG::FlashMemRead)},
	{79, vtableSlot(&cZTVFG::ReadHWrev)},
	{80, vtableSlot(&cZTVFG::ReadSerialNo)},
	{81, vtableSlot(&cZTVFG::MarkFirmwareLoaded)},
	{82, vtableSlot(&cZTVFG::LoadFirmware)},
	{83, vtableSlot(&cZTVFG::ReadFirmware)},
	{84, vtableSlot(&cZTVFG::ConfigROI)},
	{85, vtableSlot(&cZTVFG::ConfigROI2)},
	{86, vtableSlot(&cZTVFG::GetDiag)},
	{87, vtableSlot(&cZTVFG::ZTCXPCRC)},
	{88, vtableSlot(&cZTVFG::GetActiveRegList)},
	{89, vtableSlot(&cZTVFG::DoGetModes)},
	{90, vtableSlot(&cZTVFG::PeekFPGAidMaster)},
	{91, vtableSlot(&cZTVFG::DataIsSynthetic)},
	{92, vtableSlot(&cZTVFG::GetCXPtimeout)},
	{93, vtableSlot(&cZTVFG::GetDESCfromMaster)},
	{94, vtableSlot(&cZTVFG::AfterCONinit)},
	{95, vtableSlot(&cZTVFG::AfterCXPinit)},
	{96, vtableSlot(&cZTVFG::GetISRdecimate)},
	{97, vtableSlot(&cZTVFG::SetSignalEnabled)},
	{98, vtableSlot(&cZTVFG::DoSignalQueueOp)},
	{99, vtableSlot(&cZTVFG::DoTouchAllPages)},
	{100, vtableSlot(&cZTVFG::AfterLoadFirmware)},
	{101, vtableSlot(&cZTVFG::DoOutputsLO)},
	{102, vtableSlot(&cZTVFG::DoRestoreOutputs)},
	{103, vtableSlot(&cZTVFG::DoParseCfgFile)},
	{104, vtableSlot(&cZTVFG::DoParseCamFile)},
	{105, vtableSlot(&cZTVFG::DoApplyCamFile)},
	{106, vtableSlot(&cZTVFG::DoParseFirmwareFile)},
	{107, vtableSlot(&cZTVFG::SetCameraDataApplied)},
	{108, vtableSlot(&cZTVFG::GetCameraDataApplied)},
	{109, vtableSlot(&cZTVFG::ValidateFirmware)},
	{110, vtableSlot(&cZTVFG::WrrdDPM)},
	{111, vtableSlot(&cZTVFG::SpecialTest)},
	{112, vtableSlot(&cZTVFG::SpecialDrvrIO)},
	{113, vtableSlot(&cZTVFG::SlowHCTAB)},
	{114, vtableSlot(&cZTVFG::GPD)},
	{115, vtableSlot(&cZTVFG::GetRegFieldStruct)},
	{116, vtableSlot(&cZTVFG::GetRegFieldCount)},
	{117, vtableSlot(&cZTVFG::DoGetCamInfo)},
	};
	// 118 entries less the two for the destructor, whose address cannot be taken. The check keeps
	// a row from being dropped unnoticed.
	ASSERT_EQ(std::size(slots), 116u);
	// EXPECT lets the loop run on, so the first mismatch reported marks where the order changed.
	for (const auto &[slot, entry] : slots)
		EXPECT_EQ(entry, slot);
}

TEST_F(DefaultBodies, TheSlotTableCoversEveryOperation)
{
	// Starts with the 29 working slots; the rows of the default table are then added one by one.
	std::set<int> slots(std::begin(kWorkingSlots), std::end(kWorkingSlots));
	// The insert reports false for a slot that is already there, so an operation listed in both
	// tables, or twice in the default table, is named by its number.
	for (const tSlot &row : kDefaultSlots)
		EXPECT_TRUE(slots.insert(row.slot).second) << row.slot;
	// 29 working and 89 default slots. With 118 different numbers from 0 up and 117 as the
	// largest, none can be missing in between.
	EXPECT_EQ(slots.size(), 118u);
	EXPECT_EQ(*slots.rbegin(), 117);
}

TEST_F(DefaultBodies, BareObjectAnswersEveryDefaultSlot)
{
	// Messages are checked twice, as the callback receives them and as they reach the log, so both
	// captures must be running before the first row.
	CaptureCallback();
	cTestVFG board(0xFFFFFFFFu, 0);
	// The object must start without an error; otherwise the status checks in the loop would say
	// nothing about the defaults.
	ASSERT_EQ(board.VFGcirc(), 0);
	for (const tSlot &row : kDefaultSlots) {
		SCOPED_TRACE(row.name);
		const tExpected want = expectedFor(row.form);
		// A failure stored just before must survive the default.
		board.SetLastStatus(kCIEtimeoutErr);
		// Both captures are emptied after the status has been set and just before the call, so the
		// single message expected below can only come from the default body.
		gCallback.clear();
		gLog.clear();
		// A new probe for each row, so one body's stray write is not blamed on those after it.
		tProbe probe;
		EXPECT_EQ(row.call(board, probe), want.result);
		// For AqStart this gives "cZTVFG::AqStart(ERR:): has 'function not available' here", for
		// CLinit "cZTVFG::CLinit: rtns 'operation not supported on hardware' here". The class part
		// is the base class even though the object is a cTestVFG, because it is the base body that
		// speaks.
		const std::string text = std::string("cZTVFG::") + row.name +
			(row.form == kNI || row.form == kNI0 ? "(ERR:): has '" : ": rtns '") + want.third + "' here";
		// ASSERT and not EXPECT, as the lines below index the first entry and an empty list would
		// make that undefined. Exactly one also rules out a body that reports twice.
		ASSERT_EQ(gCallback.size(), 1u);
		EXPECT_EQ(gCallback[0].format, want.format);  // the format and its values, not the text
		EXPECT_EQ(gCallback[0].text, text);
		ASSERT_EQ(gLog.size(), 1u);
		EXPECT_EQ(gLog[0].type, want.type);
		EXPECT_EQ(gLog[0].source, 1u);
		EXPECT_EQ(gLog[0].title, want.title);
		EXPECT_EQ(gLog[0].text, text);
		EXPECT_TRUE(probe.untouched());
		// A default returns its own code but does not store it. Otherwise an optional operation
		// that a board lacks would hide the failure that a caller is about to ask for.
		EXPECT_EQ(board.VFGcirc(), kCIEtimeoutErr);
	}
}

// No slot is left to the families: a bare object is a whole object, and its camera-file body
// parses nothing, dumps a list under parser traces and answers the last status.
TEST_F(DefaultBodies, BareObjectHasACameraFileBody)
{
	EXPECT_FALSE(std::is_abstract_v<cZTVFG>);
	// Set ahead of the construction, so that it is in force for the object's whole life.
	setenv("ZENTREL_DEBUG_PRIVATE", "8", 1);
	// A plain cZTVFG and not the cTestVFG of the other tests, so that the base body of
	// DoParseCamFile is certain to be the one called.
	cZTVFG bare(0xFFFFFFFFu, 0);
	ASSERT_EQ(bare.VFGcirc(), 0);
	tCItypedData *list = nullptr;
	const tCIU32 word = 7;
	ASSERT_EQ(bare.AddTDP(&list, kCItdpU32, 1, "word", &word), kCIEnoErr);
	char name[] = "x.ztml";

	gLog.clear();
	// Both ways of having no list are tried, a null argument and a pointer to a null list. Neither
	// may log a dump, and the second must not be given a list.
	tCItypedData *none = nullptr;
	EXPECT_EQ(bare.DoParseCamFile(name, nullptr), kCIEnoErr);
	EXPECT_EQ(bare.DoParseCamFile(name, &none), kCIEnoErr);
	EXPECT_EQ(none, nullptr);
	EXPECT_TRUE(LogTexts("PARS_LDB Message").empty());

	// Given a list, the body logs a heading with the file name and then one line per entry, with
	// the name padded to a fixed width, its index 1 and the value 7 as eight hex digits. The list
	// itself is not changed into anything parsed from the file.
	EXPECT_EQ(bare.DoParseCamFile(name, &list), kCIEnoErr);
	EXPECT_EQ(LogTexts("PARS_LDB Message"),
	          (std::vector<std::string>{"cZTVFG::ShowTDP(PARS): DPCamF: x.ztml",
	                                    "  word                : (  1) (0x00000007"}));

	// A failure stored before is answered, and nothing is dumped.
	char empty[] = "";
	char found[cZTVFG::kPathCapacity];
	// The refused scan leaves kCIEinvalidArg as the object's last status. DoParseCamFile then
	// answers that code, although its own arguments are the same as in the successful call above.
	ASSERT_EQ(bare.ScanDirCI(empty, name, found, nullptr), kCIEinvalidArg);
	// Removes what the scan may have logged and the earlier dump, so that the check for no parser
	// messages covers only the next call.
	gLog.clear();
	EXPECT_EQ(bare.DoParseCamFile(name, &list), kCIEinvalidArg);
	EXPECT_TRUE(LogTexts("PARS_LDB Message").empty());
	// The list stays with the test through all the calls: DoParseCamFile neither keeps nor frees
	// it, so it is released here once.
	cZTVFG::FreeTDP(list);
}

TEST_F(DefaultBodies, TrigModeGetLeavesTheCallersVariable)
{
	cTestVFG board(0xFFFFFFFFu, 0);
	// Any value the body would not produce by itself will do; that it survives shows the failure
	// leaves the output alone. Callers must therefore check the result before they use the mode.
	tCIU32 mode = 1234;
	EXPECT_EQ(board.TrigModeGet(&mode), kCIEnotImplemented);
	EXPECT_EQ(mode, 1234u);
	// The base body never writes through the pointer, so null gets the same answer as a valid
	// address and not an argument error.
	EXPECT_EQ(board.TrigModeGet(nullptr), kCIEnotImplemented);
}

} // namespace
