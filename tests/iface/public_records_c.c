/* The public records, views and constants as a C program uses them: written against the headers
 * alone, compiled as C99. Each check answers NULL or the first mismatch it found. */
#include "public_records_c.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "ZTci.h"
#include "ZTsim.h"

static char sWhy[256];

#define CHECK(cond)                                                                          \
	do {                                                                                 \
		if (!(cond)) {                                                               \
			snprintf(sWhy, sizeof sWhy, "line %d: %s", __LINE__, #cond);         \
			return sWhy;                                                         \
		}                                                                            \
	} while (0)

const char *ztcTriggerViews(void)
{
	tCItrigConfig t;

	CHECK(sizeof(tCItrigConfig) == 4);

	memset(&t, 0, sizeof t);
	t.vCfg.trigDelay = 0x3FF;
	t.vCfg.trigIntCfg = 3;
	t.vCfg.trigSel = 3;
	t.vCfg.trigPol = 1;
	t.vCfg.trigEnable = 1;
	CHECK(t.allBits == 0xFFFF);
	t.allBits = 0;
	t.vCfg.trigIntCfg = 1;
	t.vCfg.trigSel = 2;
	t.vCfg.trigEnable = 1;
	CHECK(t.allBits == (1u << 10 | 2u << 12 | 1u << 15));

	t.allBits = 0;
	t.hCfg.encDiv = 0x3FF;
	t.hCfg.encSel = 3;
	t.hCfg.encPol = 1;
	t.hCfg.encEnable = 1;
	CHECK(t.allBits == 0x3FFF);
	t.allBits = 0;
	t.hCfg.encPol = 1;
	CHECK(t.allBits == 1u << 12);

	t.allBits = 0;
	t.vCfgCXP.trigDelay = 0x3FF;
	t.vCfgCXP.trigSel = 0x3F;
	t.vCfgCXP.trigPol = 1;
	t.vCfgCXP.trigEnable = 1;
	CHECK(t.allBits == 0x3FFFF);
	t.allBits = 0;
	t.vCfgCXP.trigSel = 5;
	t.vCfgCXP.trigPol = 1;
	CHECK(t.allBits == (5u << 10 | 1u << 16));

	/* Each field of the CoaXPress encoder view on its own: bits 0, 6, 7, 8, 14, 15. */
	t.allBits = 0;
	t.hCfgCXP.encSelA = 1;
	CHECK(t.allBits == 1u << 0);
	t.allBits = 0;
	t.hCfgCXP.encPolA = 1;
	CHECK(t.allBits == 1u << 6);
	t.allBits = 0;
	t.hCfgCXP.encEnA = 1;
	CHECK(t.allBits == 1u << 7);
	t.allBits = 0;
	t.hCfgCXP.encSelB = 1;
	CHECK(t.allBits == 1u << 8);
	t.allBits = 0;
	t.hCfgCXP.encPolB = 1;
	CHECK(t.allBits == 1u << 14);
	t.allBits = 0;
	t.hCfgCXP.encEnB = 1;
	CHECK(t.allBits == 1u << 15);

	/* A whole word read back through the views. */
	t.allBits = 0xFFFFFFFFu;
	CHECK(t.vCfg._unsused == 0xFFFF && t.hCfg._unused == 0x3FFFF);
	CHECK(t.vCfgCXP._unused == 0x3FFF && t.hCfgCXP._unsused == 0xFFFF);
	t.allBits = 2u << 12 | 1u << 14;
	CHECK(t.vCfg.trigSel == 2 && t.vCfg.trigPol == 1 && t.vCfg.trigEnable == 0);
	return NULL;
}

const char *ztcLinkRecord(void)
{
	tCXPlinkRecord r;

	CHECK(sizeof(tCXPlinkRecord) == 44);
	CHECK(offsetof(tCXPlinkRecord, VFG) == 0);
	CHECK(offsetof(tCXPlinkRecord, numLinks) == 4);
	CHECK(offsetof(tCXPlinkRecord, Master) == 8);
	CHECK(offsetof(tCXPlinkRecord, myLinks) == 12);
	CHECK(offsetof(tCXPlinkRecord, CamLinks) == 28);
	CHECK(sizeof r.myLinks == 16 && sizeof r.CamLinks == 16);
	return NULL;
}

const char *ztcConstants(void)
{
	CHECK(kCIAQSidle == 1);
	CHECK(kCIAQSsnapShotInProcess == 2);
	CHECK(kCIAQSsnapShotDone == 3);
	CHECK(kCIAQScontinuousInProcess == 4);
	CHECK(kCIAQSerrorDone == 5);
	CHECK(kCIAQScontinuousStopping == 6);
	CHECK(kCIAQScontinuousDone == 7);
	CHECK(kCIAQSstateMask == 0xF);
	CHECK(kCIAQSaqIsSIP == 0x10);
	CHECK(kCIAQSaqUnderrun == 0x20);
	CHECK(kCIAQSaqAbort == 0x40);

	CHECK(kCIcamFile_bitsPerPix == 0);
	CHECK(kCIcamFile_packed == 1);
	CHECK(kCIcamFile_hROIoffset == 2);
	CHECK(kCIcamFile_hROIsize == 3);
	CHECK(kCIcamFile_vROIoffset == 4);
	CHECK(kCIcamFile_vROIsize == 5);
	CHECK(kCIcamFile_format == 6);
	CHECK(kCIcamFile_acqTimeout == 7);
	CHECK(kCIcamFile_acqOffWhenClosing == 8);
	CHECK(kCIcamFile_maxCXPversion == 9);
	CHECK(kCIcamFile_bitDepthOption == 10);
	CHECK(kCIcamFile_requiresTLParamsLocked == 11);
	CHECK(kCIcamFile_loadedToDrvr == 4096);
	CHECK(kCIcamFile_appliedToVFG == 4097);
	CHECK((tCIU32)kCIcamFile_isDefault == 0x80000000u);
	return NULL;
}

/* Opens a board for reading; NULL when it does not open. */
static tCIp openBoard(unsigned node)
{
	tCIp h = NULL;
	return CiVFGopen(node, 0, &h) == kCIEnoErr ? h : NULL;
}

const char *ztcDiagWords(unsigned pilar, unsigned hollis, unsigned orvik)
{
	tCIdiagStruct d;
	tCIp h;
	tCIRC rc;

	CHECK(sizeof(tCIdiagStruct) == 4);

	/* First generation: CON3 AQSTAT, FACTIVE, FCOUNT; CON4 LCOUNT, PCOUNT, FENCOUNT; CON6
	 * VCOUNT, HCOUNT. The registers hold what is set here, without the board's model. */
	h = openBoard(pilar);
	CHECK(h != NULL);
	CHECK(ZTSimUsePlainRegisters(pilar, 1) == 0);
	CHECK(ZTSimRegisterPoke(pilar, 3, 2u << 2 | 1u << 4 | 5u << 5) == 0);
	CHECK(ZTSimRegisterPoke(pilar, 4, 1u << 21 | 2u << 23 | 3u << 25) == 0);
	CHECK(ZTSimRegisterPoke(pilar, 6, 0x1ABCDu | 2u << 28) == 0);
	d.allBits = 0xFFFFFFFFu;
	rc = CiGetDiag(h, &d);
	CHECK(ZTSimUsePlainRegisters(pilar, 0) == 0);
	CiVFGclose(h);
	CHECK(rc == kCIEnoErr);
	CHECK(d.diagCL.AQSTAT == 2 && d.diagCL.FACTIVE == 1 && d.diagCL.FCOUNT == 5);
	CHECK(d.diagCL.LCOUNT == 1 && d.diagCL.PCOUNT == 2 && d.diagCL.FENCOUNT == 3);
	CHECK(d.diagCL.VCOUNT == 0x1ABCD && d.diagCL.HCOUNT == 2 && d.diagCL._unused == 0);

	/* CoaXPress: link 0's counters (received and grants in CON120, dropped and CRC errors in
	 * CON121), the trigger and encoder selections of CON62 and CON68. */
	h = openBoard(hollis);
	CHECK(h != NULL);
	CHECK(ZTSimRegisterPoke(hollis, 120, 0x0025u << 16 | 0x0013u) == 0);
	CHECK(ZTSimRegisterPoke(hollis, 121, 0x001Au << 16 | 0x0007u) == 0);
	CHECK(ZTSimRegisterPoke(hollis, 62, 0xA0000000u) == 0);
	CHECK(ZTSimRegisterPoke(hollis, 68, 0x00000002u) == 0);
	d.allBits = 0xFFFFFFFFu;
	rc = CiGetDiag(h, &d);
	CiVFGclose(h);
	CHECK(rc == kCIEnoErr);
	CHECK(d.diagCXP.pktRcvdCnt == 3 && d.diagCXP.crcErrCnt == 0xA);
	CHECK(d.diagCXP.pktDropCnt == 7 && d.diagCXP.pktGntCnt == 5);
	CHECK(d.diagCXP.link == 0);
	CHECK(d.diagCXP.trigSelected == 1 && d.diagCXP.encASelected == 0);
	CHECK(d.diagCXP.encBSelected == 1);
	CHECK(d.diagCXP.encQSelected == 0 && d.diagCXP.encDivSelected == 1);

	/* Orvik boards report no diagnostics: the word is 0. */
	h = openBoard(orvik);
	CHECK(h != NULL);
	d.allBits = 0xFFFFFFFFu;
	rc = CiGetDiag(h, &d);
	CiVFGclose(h);
	CHECK(rc == kCIEnoErr && d.allBits == 0);
	return NULL;
}
