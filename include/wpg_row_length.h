/* The byte length of one row of pixels, as every row the filter reads,
 * writes or hands over is laid out: packed, leftmost pixel in the highest
 * bits, with no fill bytes. Coded rows, the filter's row buffers and the
 * host's rows all use it. */
#ifndef WPG_ROW_LENGTH_H
#define WPG_ROW_LENGTH_H

#include <stdint.h>

#ifdef __cplusplus
#define WPG_ROW_LENGTH_INLINE constexpr inline
#else
#define WPG_ROW_LENGTH_INLINE static inline
#endif

/* Whether rows of this depth are read and written: 1, 4 or 8 bits per pixel. */
WPG_ROW_LENGTH_INLINE int wpgIsSupportedDepth(uint32_t bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

/* Bytes of a row of `width` pixels at 1, 4 or 8 bits per pixel; 0 for any
 * other depth. Divides before it adds, so it cannot wrap for any width. */
WPG_ROW_LENGTH_INLINE uint32_t wpgRowLength(uint32_t width, uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return width / 8 + (width % 8 != 0 ? 1u : 0u);
    case 4:
        return width / 2 + width % 2;
    case 8:
        return width;
    default:
        return 0;
    }
}

#undef WPG_ROW_LENGTH_INLINE

#endif /* WPG_ROW_LENGTH_H */
