// What the first-generation families share: the three features over one board object, the
// family's identity, the instance check, the register tables and the step after a firmware load.
#pragma once

#include <cstdio>

#include "board/gen1/ZTciLibCL1.h"
#include "board/gen1/ZTciLibDMAQ1.h"
#include "board/gen1/ZTciLibIO1.h"

// What differs between the families beyond their own operations.
struct tZTgen1Family {
	const char *className;
	uint64_t kind;           // of the handle
	const char *stem;        // of the default configuration-file name
	const char *nameFormat;  // of Name(), with the frame-grabber number
	const char *leavingText; // the destructor's diagnostic, with the device index
	bool hardwareUart;       // the board's frame grabbers share one UART by a hardware claim
	const tRegFieldStruct *fields;
	int fieldCount;
	const tCIU32 *activeRegisters;
};

// A family class derives from cZTVFGgen1Family<itself> and gives its tZTgen1Family as kFamily.
// Being the most-derived class, it builds the virtual bases itself: cZTVFG, cZTVFGDMAQ1,
// cZTVFGIO1, cZTVFGCL1, in that order.
template <class tFamily>
class cZTVFGgen1Family : public virtual cZTVFGDMAQ1,
                         public virtual cZTVFGIO1,
                         public virtual cZTVFGCL1
{
public:
	cZTVFGgen1Family(unsigned deviceIndex, unsigned openFlags)
	    : cZTVFG(deviceIndex, openFlags), cZTVFGDMAQ1(deviceIndex, openFlags),
	      cZTVFGIO1(deviceIndex, openFlags), cZTVFGCL1(deviceIndex, openFlags)
	{
		const tZTgen1Family &f = tFamily::kFamily;
		tFamily *self = static_cast<tFamily *>(this);
		Report("%s::%s: entry for %d, %d flags (%p)", f.className, f.className,
		       int(deviceIndex), int(openFlags), static_cast<void *>(self));
		mCamEntries = GetM52entries();
		std::snprintf(mCfgStem, sizeof mCfgStem, "%s", f.stem);
		mHandle = {f.kind, self};
		std::snprintf(mName, sizeof mName, f.nameFormat, int(mStatic.fgNumber));
		ShowOpts();
	}

	~cZTVFGgen1Family() override { Report(tFamily::kFamily.leavingText, mIndex); }

	// The serial feature, then the acquisition feature, then the board object; the I/O
	// feature holds nothing to check.
	tCIRC VerifyInstance() override
	{
		mLastStatus = cZTVFGCL1::VerifyInstance();
		if (mLastStatus == kCIEnoErr)
			mLastStatus = cZTVFGDMAQ1::VerifyInstance();
		if (mLastStatus != kCIEnoErr)
			return mLastStatus;
		return cZTVFG::VerifyInstance();
	}

	// New firmware forgets who owned the serial port: the owner slot is emptied and this
	// object no longer takes itself for the owner.
	tCIRC AfterLoadFirmware() override
	{
		Report("%s::AfterLoadFirmware: entry", tFamily::kFamily.className);
		TDPtoDriver(nullptr, kSerialOwnerSlot, 0);
		ownerLock = 0;
		baudRate = 0;
		return tFamily::kFamily.hardwareUart ? DoUnclaimUART() : kCIEnoErr;
	}

	// The serial number as the Pilar boards keep it: two digits in CON38, two in CON0.
	tCIRC ReadSerialNo(char *text) override
	{
		if (tCIRC rc = StartAnswer(text); rc != kCIEnoErr)
			return rc;
		tCIU32 con0 = 0, con38 = 0;
		if (tCIRC rc = RegPeek(0, &con0); rc != kCIEnoErr)
			return rc;
		if (tCIRC rc = RegPeek(38, &con38); rc != kCIEnoErr)
			return rc;
		std::snprintf(text, kSerialTextRoom, "%02X%01X%01X", (con38 >> 8) & 0xFFu,
		              (con0 >> 8) & 0xFu, con0 & 0xFu);
		return mLastStatus = kCIEnoErr;
	}

	const tRegFieldStruct *GetRegFieldStruct() override { return tFamily::kFamily.fields; }
	int GetRegFieldCount() override { return tFamily::kFamily.fieldCount; }
	tCIU32 *GetActiveRegList() override
	{
		return const_cast<tCIU32 *>(tFamily::kFamily.activeRegisters);
	}

protected:
	// Board answers in text: a null text is refused, the text starts empty, and only the
	// board's master frame grabber answers.
	tCIRC StartAnswer(char *text)
	{
		if (!text)
			return mLastStatus = kCIEnullArg;
		text[0] = '\0';
		return mStatic.isMaster ? kCIEnoErr : (mLastStatus = kCIEnotMaster);
	}

	static constexpr tCIU32 kSerialOwnerSlot = 6;
	// Serial-number texts are at most eight characters.
	static constexpr size_t kSerialTextRoom = 9;
};
