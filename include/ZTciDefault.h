/* The board library's built-in defaults: the install-directory list searched for files. */
#ifndef ZT_CI_DEFAULT_H
#define ZT_CI_DEFAULT_H

#include "ZTexport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Index 0: the default ';'-separated install-directory list (the same library-owned string on
   every call); any other index: NULL. */
ZT_EXPORT const char *CiGetZTdefault(int index);

#ifdef __cplusplus
}
#endif

#endif /* ZT_CI_DEFAULT_H */
