/* Checks of the public records written in C (public_records_c.c): NULL or the first mismatch. */
#ifndef ZT_TEST_PUBLIC_RECORDS_C_H
#define ZT_TEST_PUBLIC_RECORDS_C_H

#ifdef __cplusplus
extern "C" {
#endif

const char *ztcTriggerViews(void);
const char *ztcLinkRecord(void);
const char *ztcConstants(void);
/* Opens the three boards of a simulated set in turn and reads their diagnostic words. */
const char *ztcDiagWords(unsigned pilar, unsigned hollis, unsigned orvik);

#ifdef __cplusplus
}
#endif

#endif
