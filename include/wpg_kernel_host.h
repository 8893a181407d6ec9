/* The kernel layer's own calls for hosts: what the filter never calls, but a
 * host needs around the services. */
#ifndef WPG_KERNEL_HOST_H
#define WPG_KERNEL_HOST_H

#include "wpg_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of entries of a palette from krnCreatePalette (0 for null). */
int32_t krnPaletteSize(KrnPalette palette);
/* Its entries, 4 bytes each: blue, green, red, 0. */
const uint8_t *krnPaletteEntries(KrnPalette palette);
/* Releases a palette; the filter hands palettes over and never releases them. */
void krnReleasePalette(KrnPalette palette);

#ifdef __cplusplus
}
#endif

#endif /* WPG_KERNEL_HOST_H */
