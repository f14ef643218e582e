/* Symbol visibility of the exported C entries of the board library. */
#ifndef ZT_EXPORT_H
#define ZT_EXPORT_H

#define ZT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZT_EXTERN_C extern "C"
#else
#define ZT_EXTERN_C
#endif

#endif /* ZT_EXPORT_H */
