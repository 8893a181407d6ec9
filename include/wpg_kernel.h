/* The imaging kernel's services, as the filter calls them, with the export
 * ordinals of platforms that bind by ordinal. The kernel layer of this project
 * implements them over POSIX; tests put a fake kernel in their place.
 */
#ifndef WPG_KERNEL_H
#define WPG_KERNEL_H

#include "wpg_filter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* krnOpen flags and permission modes. */
enum {
    KRN_OPEN_READ_WRITE = 0x0002,
    KRN_OPEN_CREATE = 0x0100,
    KRN_OPEN_TRUNCATE = 0x0200,
    KRN_OPEN_BINARY = 0x8000,
    KRN_MODE_WRITABLE = 0x80,
    KRN_MODE_READABLE = 0x100
};

/* krnSeek origins. */
enum { KRN_SEEK_SET = 0, KRN_SEEK_CUR = 1 };

/* Ordinal 189. Returns a file handle, negative when the file did not open.
 * Without KRN_OPEN_READ_WRITE only a regular file opens (never blocking on a
 * FIFO or device), and its handle reads ahead: it is then read and positioned
 * through krnRead and krnSeek alone. */
int32_t krnOpen(const char *name, int32_t flags, int32_t mode);
/* Ordinal 190. Returns the number of bytes read: the full count except at the
 * end of the file, negative on an error. */
int32_t krnRead(int32_t file, void *buffer, uint32_t count);
/* Ordinal 191. Returns the new position from the start, negative on error. */
int32_t krnSeek(int32_t file, int32_t offset, int32_t origin);
/* Ordinal 192. Returns the number of bytes written. */
int32_t krnWrite(int32_t file, const void *buffer, uint32_t count);
/* Ordinal 188. */
int32_t krnClose(int32_t file);
/* Ordinal 174. Returns a block of size bytes, or null. */
void *krnAlloc(uint32_t size);
/* Ordinal 179. */
int32_t krnFree(void *block);
/* Ordinal 134. Sets Width, Height and BitsPerPixel of the descriptor. */
int32_t krnInitBitmap(BitmapDescriptor *bitmap, int32_t width, int32_t height,
                      int32_t bitsPerPixel);
/* Ordinal 163. Makes a palette of count entries of 4 bytes (blue, green, red,
 * 0). */
KrnPalette krnCreatePalette(const void *entries, int32_t count);

#ifdef __cplusplus
}
#endif

#endif /* WPG_KERNEL_H */
