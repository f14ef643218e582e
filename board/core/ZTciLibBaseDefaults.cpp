// Base bodies of the virtual operations that a board without the feature answers with.
#include "board/core/ZTciLibBase.h"

// Each form reports the missing feature once and returns its answer; it reads no argument
// and leaves every member, the last-status word included, as it was.
tCIRC cZTVFG::DefaultBody(tDefaultForm form, const char *operation) const
{
	// Handled first because its answer is a plain number, not a status code, so it must not go
	// through ErrStr.
	if (form == kISR) {
		Report(kZTlogDebug, kZTtitleLDB, "%s::%s: rtns '%d' here", "cZTVFG", operation, 1);
		return 1;
	}
	// Decides the log level: kNI and kNI0 are reported as errors, while kOK, kNS and kNS0 leave
	// only a debug line.
	const bool missing = form == kNI || form == kNI0;
	// The code named in the log can differ from the one returned. For kNS0 the log names
	// kCIEnotSupported while the caller gets 0; for kNI both are kCIEnotImplemented.
	const tCIRC named = missing ? kCIEnotImplemented : form == kOK ? kCIEnoErr : kCIEnotSupported;
	if (missing)
		Report(kZTlogError, kZTtitleError, "%s::%s(ERR:): has '%s' here", "cZTVFG", operation, ErrStr(named));
	else
		Report(kZTlogDebug, kZTtitleLDB, "%s::%s: rtns '%s' here", "cZTVFG", operation, ErrStr(named));
	// The -0 forms answer a question negatively; their text still names what is missing.
	return (form == kNI || form == kNS) ? named : 0;
}

// Success, so closing a board that has no close of its own is not taken as a failure.
tCIRC cZTVFG::VFGclose() { return DefaultBody(kOK, "VFGclose"); }
// The list pointer is not written, which is why VFGinitialize sets it to null beforehand. With
// this body VFGinitialize stops at the load, stores kCIEnotImplemented in mLastStatus itself and
// never reaches LoadApplyMark.
tCIRC cZTVFG::VFGloadConfig(char *, tCItypedData **) { return DefaultBody(kNI, "VFGloadConfig"); }
// Stops VFGapplyCameraFile in the same way, before anything is applied or marked.
tCIRC cZTVFG::VFGloadCameraFile(char *, int, tCItypedData **) { return DefaultBody(kNI, "VFGloadCameraFile"); }
tCIRC cZTVFG::GPOUTCONset(tCIU32, tCIU32) { return DefaultBody(kNI, "GPOUTCONset"); }
tCIRC cZTVFG::CCnCONset(tCIU32, tCIU32) { return DefaultBody(kNI, "CCnCONset"); }
tCIRC cZTVFG::GPOUTset(tCIU32, tCIU32) { return DefaultBody(kNI, "GPOUTset"); }
// As with the other getters here, the output is left unwritten. Callers must test the returned
// code before they use the value.
tCIRC cZTVFG::GPOUTget(tCIU32 *) { return DefaultBody(kNI, "GPOUTget"); }
tCIRC cZTVFG::GPINget(tCIU32 *) { return DefaultBody(kNI, "GPINget"); }
tCIRC cZTVFG::InterruptEnable(tCIU32) { return DefaultBody(kNI, "InterruptEnable"); }
tCIRC cZTVFG::InterruptDisable(tCIU32) { return DefaultBody(kNI, "InterruptDisable"); }
// Answers success, unlike the enable and disable calls around it, and leaves the word behind the
// pointer unchanged.
tCIRC cZTVFG::InterruptAlso(tCIU32 *, int) { return DefaultBody(kOK, "InterruptAlso"); }
tCIRC cZTVFG::TrigInterruptEnable() { return DefaultBody(kNI, "TrigInterruptEnable"); }
tCIRC cZTVFG::TrigInterruptDisable() { return DefaultBody(kNI, "TrigInterruptDisable"); }
tCIRC cZTVFG::EncInterruptEnable(tCIU32) { return DefaultBody(kNI, "EncInterruptEnable"); }
tCIRC cZTVFG::EncInterruptDisable(tCIU32) { return DefaultBody(kNI, "EncInterruptDisable"); }
tCIRC cZTVFG::CamFileInquire(tCItypedData *, tCIU32, tCIU32 *, tCIU8) { return DefaultBody(kNI, "CamFileInquire"); }
tCIRC cZTVFG::DrvrBuffConfigure(tCIU32, tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "DrvrBuffConfigure"); }
// Fails without looking at the caller's memory, so no buffer is registered or kept.
tCIRC cZTVFG::UserBuffConfigure(tCIU32, tCIU8 *, tCIU64, tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "UserBuffConfigure"); }
tCIRC cZTVFG::UserBuffConfigureSG(tCIU32, tCISGentry *, tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "UserBuffConfigureSG"); }
tCIRC cZTVFG::UserBuffConfigureSplit(tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32, tCIU8 *, tCIU64, tCIU32) { return DefaultBody(kNI, "UserBuffConfigureSplit"); }
tCIRC cZTVFG::UserBuffConfigureEvenOdd(tCIp, tCIp, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32, tCIU8 *, tCIU64) { return DefaultBody(kNI, "UserBuffConfigureEvenOdd"); }
tCIRC cZTVFG::DGMAbuffConfigure(tCIU32, tCIU64 *, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "DGMAbuffConfigure"); }
tCIRC cZTVFG::GPUDbuffConfigure(tCIU32, tCIU8 **, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "GPUDbuffConfigure"); }
tCIRC cZTVFG::AqStart(tCIU32) { return DefaultBody(kNI, "AqStart"); }
tCIRC cZTVFG::AqStartSIP(tCIU32) { return DefaultBody(kNI, "AqStartSIP"); }
// Not supported rather than not implemented: the call still fails, but with a debug line where
// AqStart logs an error.
tCIRC cZTVFG::AqStartHiFrameRate(tCIU32) { return DefaultBody(kNS, "AqStartHiFrameRate"); }
tCIRC cZTVFG::AqStop() { return DefaultBody(kNI, "AqStop"); }
tCIRC cZTVFG::AqAbort() { return DefaultBody(kNI, "AqAbort"); }
tCIRC cZTVFG::AqSWreset() { return DefaultBody(kNI, "AqSWreset"); }
tCIRC cZTVFG::TrigConfigure(tCItrigConfig, tCItrigConfig) { return DefaultBody(kNI, "TrigConfigure"); }
tCIRC cZTVFG::TrigModeSet(tCIU32) { return DefaultBody(kNI, "TrigModeSet"); }
tCIRC cZTVFG::TrigModeGet(tCIU32 *) { return DefaultBody(kNI, "TrigModeGet"); }
tCIRC cZTVFG::TrigConfigGet(tCItrigConfig *, tCItrigConfig *, tCIU32 *) { return DefaultBody(kNI, "TrigConfigGet"); }
tCIRC cZTVFG::SWtrigEnc(tCIU32, tCIU32) { return DefaultBody(kNI, "SWtrigEnc"); }
// None of the output pointers is written, so the entries and counts keep whatever the caller had
// in them.
tCIRC cZTVFG::TSsequenceGet(tCIU32, tCIU32 *, tCITSentry *, tCIU32 *, tCIU32 *, tCIU32 *, tCIU32 *, tCIU32 *) { return DefaultBody(kNI, "TSsequenceGet"); }
tCIRC cZTVFG::TSsequenceSet(tCIU32, tCIU32, tCITSentry *, tCIU32, tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "TSsequenceSet"); }
// The result is read as yes or no, so it takes a -0 form. A nonzero status code returned here
// would look like a detected clock.
int cZTVFG::CLclockDetected() { return int(DefaultBody(kNS0, "CLclockDetected")); }
// The operations from here to CLterm fail with kCIEnotSupported, whereas CLclockDetected above
// answers 0.
tCIRC cZTVFG::CLinit(tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNS, "CLinit"); }
tCIRC cZTVFG::CLgetBytesAvail(tCIU32 *) { return DefaultBody(kNS, "CLgetBytesAvail"); }
tCIRC cZTVFG::CLreadBytes(tCIU32, tCIU32 *, tCIU8 *) { return DefaultBody(kNS, "CLreadBytes"); }
tCIRC cZTVFG::CLwriteBytesToFIFO(tCIU32, tCIU8 *) { return DefaultBody(kNS, "CLwriteBytesToFIFO"); }
tCIRC cZTVFG::CLwriteBytes(tCIU32, tCIU8 *) { return DefaultBody(kNS, "CLwriteBytes"); }
tCIRC cZTVFG::CLgetOutputFIFOstatus(tCIU32 *) { return DefaultBody(kNS, "CLgetOutputFIFOstatus"); }
tCIRC cZTVFG::CLinfo(tCIU32 *, tCIU32 *, tCIU32 *, tCIU32 *) { return DefaultBody(kNS, "CLinfo"); }
tCIRC cZTVFG::CLloopback(tCIU32) { return DefaultBody(kNS, "CLloopback"); }
tCIRC cZTVFG::SetDebugCL(tCIdebugFn) { return DefaultBody(kNS, "SetDebugCL"); }
tCIRC cZTVFG::CLterm() { return DefaultBody(kNS, "CLterm"); }
tCIRC cZTVFG::CXPtestRevision(int, int) { return DefaultBody(kNS, "CXPtestRevision"); }
tCIRC cZTVFG::CXPmapCameraLinks(tCIU32, tCXPlinkRecord *) { return DefaultBody(kNS, "CXPmapCameraLinks"); }
// The cast keeps only the low byte of the answer. The form returns 0, so nothing is lost and the
// link reads as not powered.
tCIU8 cZTVFG::CXPisPowerUp(tCIU32) { return tCIU8(DefaultBody(kNS0, "CXPisPowerUp")); }
tCIU8 cZTVFG::CXPisLinkAlive(tCIU32) { return tCIU8(DefaultBody(kNS0, "CXPisLinkAlive")); }
tCIRC cZTVFG::CXPwriteReg(tCIU32, tCIU32, tCIU32) { return DefaultBody(kNS, "CXPwriteReg"); }
tCIRC cZTVFG::CXPreadReg(tCIU32, tCIU32, tCIU32 *) { return DefaultBody(kNS, "CXPreadReg"); }
tCIRC cZTVFG::CXPwriteData(tCIU32, tCIU32, tCIU8 *, tCIU32) { return DefaultBody(kNS, "CXPwriteData"); }
// Neither the data nor the word behind the last pointer is set, so a caller cannot tell the
// failure from that word, only from the returned code.
tCIRC cZTVFG::CXPreadData(tCIU32, tCIU32, tCIU8 *, tCIU32, tCIU32 *) { return DefaultBody(kNS, "CXPreadData"); }
tCIRC cZTVFG::CXPgetLink(tCIU32 *) { return DefaultBody(kNS, "CXPgetLink"); }
tCIRC cZTVFG::CXPsetLink(tCIU32) { return DefaultBody(kNS, "CXPsetLink"); }
tCIRC cZTVFG::CXPautoInquire(tCIU32, tCIU32, tCIU32 *) { return DefaultBody(kNS, "CXPautoInquire"); }
tCIRC cZTVFG::CXPwriteRegList(tCIU32, tCIU32, tCIU32 *) { return DefaultBody(kNS, "CXPwriteRegList"); }
tCIRC cZTVFG::CXPgetHostTime(tCIU32, tCIU64 *) { return DefaultBody(kNS, "CXPgetHostTime"); }
tCIRC cZTVFG::CXPgetLastHeartbeat(tCIU32, tCIU32, tCiCXPheartbeat *) { return DefaultBody(kNS, "CXPgetLastHeartbeat"); }
tCIRC cZTVFG::CXPreadEventPacket(tCIU32, tCIU32, tCiCXPeventPacket *) { return DefaultBody(kNS, "CXPreadEventPacket"); }
tCIRC cZTVFG::CXPparseEventPacket(tCIU32, tCIU32, tCiCXPeventPacket *, tCIU32, tCiCXPeventMessage *) { return DefaultBody(kNS, "CXPparseEventPacket"); }
// Both outputs stay unset; a loop bounded by them must not start unless the call succeeded.
tCIRC cZTVFG::LUTcount(tCIU32 *, tCIU32 *) { return DefaultBody(kNS, "LUTcount"); }
tCIRC cZTVFG::LUTsize(tCIU32, tCIU32, tCIU32 *, tCIU32 *) { return DefaultBody(kNS, "LUTsize"); }
tCIRC cZTVFG::LUTwrite(tCIU32, tCIU32, tCIU32, tCIU32 *) { return DefaultBody(kNS, "LUTwrite"); }
tCIRC cZTVFG::LUTread(tCIU32, tCIU32, tCIU32, tCIU32 *) { return DefaultBody(kNS, "LUTread"); }
tCIRC cZTVFG::FlashMemRead(tCIU32, tCIU32 *) { return DefaultBody(kNS, "FlashMemRead"); }
// Not even a terminator is stored, so the buffer must not be printed as text after this answer.
tCIRC cZTVFG::ReadHWrev(char *) { return DefaultBody(kNS, "ReadHWrev"); }
tCIRC cZTVFG::ReadSerialNo(char *) { return DefaultBody(kNS, "ReadSerialNo"); }
// Back to the not-implemented form, so this call and ReadFirmware log errors, where the three
// reads above leave debug lines.
tCIRC cZTVFG::MarkFirmwareLoaded(char *, tCIU32 *) { return DefaultBody(kNI, "MarkFirmwareLoaded"); }
tCIRC cZTVFG::ReadFirmware(tCIU32, tCIU32, tCIU8 *) { return DefaultBody(kNI, "ReadFirmware"); }
tCIRC cZTVFG::ConfigROI(tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "ConfigROI"); }
tCIRC cZTVFG::ConfigROI2(tCIU32, tCIU32, tCIU32, tCIU32, tCIU32) { return DefaultBody(kNI, "ConfigROI2"); }
tCIRC cZTVFG::GetDiag(tCIdiagStruct *) { return DefaultBody(kNI, "GetDiag"); }
tCIRC cZTVFG::ZTCXPCRC(tCIU32, tCIU32) { return DefaultBody(kNI, "ZTCXPCRC"); }
tCIRC cZTVFG::DoGetModes(void *, char *, tCItypedData **) { return DefaultBody(kNI, "DoGetModes"); }
// Returns a value, not a status, so the caller sees 0 and only the log tells that the feature is
// missing. A status code passed through the cast could be mistaken for an id.
tCIU32 cZTVFG::PeekFPGAidMaster() { return tCIU32(DefaultBody(kNI0, "PeekFPGAidMaster")); }
// Answers no, yet uses the not-implemented form, so each call also writes an error to the log.
tCIU8 cZTVFG::DataIsSynthetic() { return tCIU8(DefaultBody(kNI0, "DataIsSynthetic")); }
// Success lets a board with nothing to add skip its own body: a caller that tests the code simply
// goes on. AfterCXPinit and AfterLoadFirmware answer likewise.
tCIRC cZTVFG::AfterCONinit(tCItypedData *) { return DefaultBody(kOK, "AfterCONinit"); }
tCIRC cZTVFG::AfterCXPinit(tCItypedData *) { return DefaultBody(kOK, "AfterCXPinit"); }
// One is the neutral factor: multiplying or dividing a count by it changes nothing, whereas 0
// could not serve as a divisor.
tCIU32 cZTVFG::GetISRdecimate() { return tCIU32(DefaultBody(kISR, "GetISRdecimate")); }
tCIRC cZTVFG::AfterLoadFirmware() { return DefaultBody(kOK, "AfterLoadFirmware"); }
tCIRC cZTVFG::DoOutputsLO() { return DefaultBody(kNI, "DoOutputsLO"); }
tCIRC cZTVFG::DoRestoreOutputs() { return DefaultBody(kNI, "DoRestoreOutputs"); }
// An engine must replace this for templates to work. With this body LoadApplyMark frees the list,
// returns kCIEnotImplemented and writes no mark.
tCIRC cZTVFG::DoApplyCamFile(tCItypedData *, tCIU32) { return DefaultBody(kNI, "DoApplyCamFile"); }
// The list is accepted without being read; a board with firmware requirements has to check them in
// its own body.
tCIRC cZTVFG::ValidateFirmware(tCItypedData *) { return DefaultBody(kOK, "ValidateFirmware"); }
tCIRC cZTVFG::WrrdDPM(tCIU32, tCIU32, tCIU32, tCIU32 *, tCIU32, tCIU32, tCIU32, tCIU32 *) { return DefaultBody(kNS, "WrrdDPM"); }
tCIRC cZTVFG::DoGetCamInfo(tCItypedData *) { return DefaultBody(kNI, "DoGetCamInfo"); }

// The engines' camera-file parsers end here: a parsed list is dumped when parser traces are on.
tCIRC cZTVFG::DoParseCamFile(char *name, tCItypedData **list)
{
	// The parser must have set mLastStatus before it ends here, since that word is the answer. The
	// pointer is tested before what it points to, and a failed parse is never dumped.
	if (mLastStatus != kCIEnoErr || !list || !*list || !DebugBit(kZTdebugParser))
		return mLastStatus;
	char title[1024];
	// The title is cut to 1023 characters; its prefix takes 8, leaving 1015 for the name. A null
	// name prints as empty.
	std::snprintf(title, sizeof title, "DPCamF: %s", name ? name : "");
	ShowTDP(title, *list);
	// Only a status of kCIEnoErr passes the test above, so this is the parser's own answer,
	// whatever ShowTDP may do to mLastStatus.
	return kCIEnoErr;
}
