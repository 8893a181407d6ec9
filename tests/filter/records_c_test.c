/* The public headers compile as C, and in the 32-bit ABI their static
 * assertions check every record offset. */
#include "wpg_filter.h"
#include "wpg_kernel.h"
#include "wpg_kernel_host.h"
#include "wpg_row_length.h"
#include "wpg_views.h"

#include <stddef.h>

int wpgRecordsCompileAsC(void) {
    BitmapDescriptor bitmap = {0};
    LoadRequest load = {0};
    SaveRequest save = {0};
    load.Bitmap = &bitmap;
    save.Bitmap = &bitmap;
    KrnViewRange range = {KRN_VIEW_MEMORY, 0, -1, 0, 0, 0};
    return (int)sizeof(ImageInfo) + (load.Bitmap == save.Bitmap) + STATUS_OK + REC_BITMAP2 +
           range.Kind;
}

/* Where a C program finds the red of colour table entry `index`. */
size_t wpgColorTableRedInC(unsigned index) {
    return offsetof(ColorTable, Entries) + index * sizeof(ColorTableEntry) +
           offsetof(ColorTableEntry, Red);
}

/* The depth test as a C program makes it. */
int wpgIsSupportedDepthInC(uint32_t bitsPerPixel) {
    return wpgIsSupportedDepth(bitsPerPixel);
}

/* The row length as a C program computes it, for the C++ test to compare. */
uint32_t wpgRowLengthInC(uint32_t width, uint32_t bitsPerPixel) {
    return wpgRowLength(width, bitsPerPixel);
}
