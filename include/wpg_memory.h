/* The memory API: WPG files and WordPerfect documents held in memory, for
 * hosts that are not C++ (the Python package among them) and for any that
 * would rather not touch the filter's records.
 *
 *   WpgmFile *file;
 *   WpgmError error;
 *   if (wpgmOpen(bytes, size, &file, &error) != WPGM_OK) fail(error.reason);
 *   WpgmPicture picture;
 *   wpgmPicture(file, 1, &picture, &error);           // size, depth, colours
 *   wpgmLoad(file, 1, WPGM_ROWS_UNPACKED, pixels, stride, capacity, &image, &error);
 *   wpgmClose(file);
 *
 * A file or document is opened from a byte range that the caller owns and
 * keeps unchanged until wpgmClose; nothing is copied. Its pictures are
 * numbered from 1 in file order, as wpgtool info lists them (for a document:
 * every bitmap of every graphics stream, in order; a drawing before the
 * bitmaps of its file or stream). Loading goes through the filter's own loader
 * (fltLoad), saving through its saver (fltSave): the memory is presented to
 * them as a file by the kernel layer.
 *
 * Every call returns WPGM_OK or a failure status, and on failure fills the
 * caller's WpgmError (when given) with the status and a reason for a person,
 * the same text wpgtool prints ("WPG version 2 file: not supported").
 *
 * Reentrant: any number of threads may call at once, each on its own files
 * and buffers, and several threads may load from one open WpgmFile. Nothing
 * is kept between calls but the open files themselves.
 *
 * In the kernel library of the ELF builds, beside the C++ host API it is
 * built on (the Win32 kernel DLL carries the services alone). C linkage, no
 * C++ type crosses: the header compiles as C and as C++. */
#ifndef WPG_MEMORY_H
#define WPG_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define WPGM_API
#else
#define WPGM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. The values are fixed: callers compare against them. */
enum {
    WPGM_OK = 1,
    WPGM_NOT_WPG = -200,      /* neither a WPG file nor a WordPerfect document */
    WPGM_UNSUPPORTED = -201,  /* a WPG2 drawing, a depth or layout not read, no bitmap */
    WPGM_DAMAGED = -202,      /* damaged or truncated */
    WPGM_BAD_ARGUMENT = -203, /* a null pointer, a picture past the last, a bad image */
    WPGM_BUFFER_TOO_SMALL = -204,
    WPGM_NO_MEMORY = -205,
    WPGM_TOO_LARGE = -206, /* more than a WPG file or this build can hold */
    WPGM_NO_FILTER = -207  /* the filter library could not be loaded */
};

/* Row layouts. Packed: as in the file, the leftmost pixel in the highest
 * bits of a byte, (width * depth + 7) / 8 bytes a row. Unpacked: one byte
 * per pixel, width bytes a row, whatever the depth. */
enum { WPGM_ROWS_PACKED = 0, WPGM_ROWS_UNPACKED = 1 };

enum { WPGM_REASON_BYTES = 256 };

typedef struct WpgmError {
    int32_t status;                 /* the call's result */
    int32_t filterStatus;           /* the filter's own status, 1 when it was not the cause */
    char reason[WPGM_REASON_BYTES]; /* zero-terminated, cut at a character boundary */
} WpgmError;

typedef struct WpgmFile WpgmFile;

/* What the picture list says about one picture, without decoding it. The
 * pictures are those wpgtool info lists: every bitmap; every drawing (a WPG
 * file or graphics stream whose records hold shapes: its whole page, before
 * its bitmaps); and every graphics stream of a document without bitmaps
 * that is no drawing (vector graphics). A drawing or a stream has a
 * recordType of 0 and every field after offset 0 (wpgmPictureKind tells
 * them apart); loading it fails with WPGM_UNSUPPORTED and the reason,
 * extracting it gives its file or stream whole. */
typedef struct WpgmPicture {
    int32_t index;      /* from 1 */
    int32_t stream;     /* a document's graphics stream, from 1; 0 in a WPG file */
    int32_t recordType; /* 0x0B, or 0x14 for the second form; 0: no bitmap */
    uint32_t offset;    /* of the bitmap record, in the file or in its stream */
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel; /* as stored: 1, 4, 8 load, and 24 of a WPG2 file */
    uint32_t xResolution; /* dots per inch */
    uint32_t yResolution;
    int32_t colorCount;     /* the colormap in effect: entries of colors */
    uint8_t colors[256][3]; /* red, green, blue */
} WpgmPicture;

/* A bitmap as it crosses the API, loaded or to be saved. Loading fills it;
 * saving reads it. */
typedef struct WpgmImage {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;   /* 1, 4 or 8; a load of a WPG2 file may give 24 */
    int32_t colorCount;     /* 0 to 256; 0 at depth 4 or 8: grey levels; 0 at 24 */
    uint8_t colors[256][3]; /* red, green, blue */
    uint32_t xResolution;   /* dots per inch; saved as 16 bits, larger values as 65535 */
    uint32_t yResolution;
} WpgmImage;

/* Opens `size` bytes at `bytes` as a WPG file (version 1, or version 2,
 * whose bitmaps the host's own reader loads) or a WordPerfect 5.x document
 * and lists its pictures. Fails with WPGM_NOT_WPG for other bytes,
 * WPGM_UNSUPPORTED or WPGM_DAMAGED for a file of no bitmap and no drawing (a
 * WPG2 drawing, vector graphics only, records that run past the end).
 * A file whose pictures are listed opens even when one of them is damaged:
 * that picture's load reports it. */
WPGM_API int32_t wpgmOpen(const void *bytes, size_t size, WpgmFile **file, WpgmError *error);
/* What of the file could not be read, in one line for a person, parts
 * joined by "; ": records that broke off after the last picture listed
 * ("after picture 2: damaged or truncated: ..."), each stream of a document
 * that cannot be read or is read in part ("stream 1: ..."), the cap of
 * 16384 pictures. The empty string when the file was read whole; valid
 * until wpgmClose. Those pictures that are listed load. */
WPGM_API const char *wpgmDamage(const WpgmFile *file);
/* Closes a file from wpgmOpen; null is ignored. No call may be using it. */
WPGM_API void wpgmClose(WpgmFile *file);

/* The number of pictures, 1 or more for an open file. */
WPGM_API int32_t wpgmPictureCount(const WpgmFile *file);
/* 1 for a WordPerfect document, 0 for a WPG file. */
WPGM_API int32_t wpgmIsDocument(const WpgmFile *file);
WPGM_API int32_t wpgmPicture(const WpgmFile *file, int32_t index, WpgmPicture *picture,
                             WpgmError *error);

/* What a picture is, as wpgtool info lists it. The values are fixed. */
enum {
    WPGM_PICTURE_BITMAP = 0,  /* a bitmap record: it loads (or says why not) */
    WPGM_PICTURE_VECTOR = 1,  /* a document's stream of vector records only */
    WPGM_PICTURE_DAMAGED = 2, /* a document's stream that is broken or cut */
    WPGM_PICTURE_DRAWING = 3  /* shapes on a page, to be rendered, not loaded */
};

/* The WPGM_PICTURE_ kind of picture `index`, or WPGM_BAD_ARGUMENT for no
 * such picture. For a drawing, *pageWidth and *pageHeight (either may be
 * null) receive its page in WPG units (1200 an inch); 0 for other kinds. */
WPGM_API int32_t wpgmPictureKind(const WpgmFile *file, int32_t index, uint32_t *pageWidth,
                                 uint32_t *pageHeight);

/* Bytes of one row of `width` pixels of `bitsPerPixel` in `layout`; 0 for
 * a depth other than 1, 4, 8, 24 or a layout not listed. At 24 bits (red,
 * green and blue bytes) both layouts are 3 * width bytes. */
WPGM_API size_t wpgmRowBytes(int32_t width, int32_t bitsPerPixel, int32_t layout);

/* Loads picture `index` through the filter's loader into `pixels`: row y at
 * pixels + y * stride, top row first, in `layout`. `capacity` is the size of
 * the block at `pixels`; it must hold (height - 1) * stride + the row's bytes,
 * and a stride below the row's bytes is refused. `image` (may be null)
 * receives the size, depth, palette and resolution: the loader's palette,
 * 2 entries at depth 1. On failure nothing is promised of the block. */
WPGM_API int32_t wpgmLoad(const WpgmFile *file, int32_t index, int32_t layout, uint8_t *pixels,
                          size_t stride, size_t capacity, WpgmImage *image, WpgmError *error);
/* The same into rows that need not be evenly spaced: rows[y] receives row y;
 * `rowCount` rows of `rowCapacity` bytes each are given. */
WPGM_API int32_t wpgmLoadRows(const WpgmFile *file, int32_t index, int32_t layout,
                              uint8_t *const *rows, int32_t rowCount, size_t rowCapacity,
                              WpgmImage *image, WpgmError *error);

/* The same as wpgmLoad for a picture that may be damaged: when the loader
 * fails after it began, *rowsLoaded is the number of rows at the top that
 * were written whole (the other rows of the block are untouched) and
 * `image` is filled; when it fails before, *rowsLoaded is 0 and `image` is
 * not filled. The status is the load's: WPGM_OK with every row, or the
 * failure and its reason. */
WPGM_API int32_t wpgmLoadPartial(const WpgmFile *file, int32_t index, int32_t layout,
                                 uint8_t *pixels, size_t stride, size_t capacity, WpgmImage *image,
                                 int32_t *rowsLoaded, WpgmError *error);

/* Saves an image through the filter's saver as a complete WPG file in a new
 * block: *bytes (free it with wpgmFree) of *size bytes. The rows are at
 * pixels + y * stride in `layout`, of the image's bitsPerPixel (1, 4 or 8),
 * and the file is of that depth. Depth 1 keeps black and white: each of the
 * two colours (black and white when colorCount is 0) becomes the nearer of
 * the two. Every pixel value must be below 1 << bitsPerPixel. On failure
 * *bytes is null and *size 0: nothing half-written is handed out. */
WPGM_API int32_t wpgmSave(const WpgmImage *image, int32_t layout, const uint8_t *pixels,
                          size_t stride, uint8_t **bytes, size_t *size, WpgmError *error);

/* `count` files from wpgmSave as one WPG file of their pictures, in order,
 * each with its own colormap, in a new block (free it with wpgmFree). */
WPGM_API int32_t wpgmJoin(const uint8_t *const *files, const size_t *sizes, int32_t count,
                          uint8_t **bytes, size_t *size, WpgmError *error);

/* Picture `index` as a standalone WPG file in a new block (free it with
 * wpgmFree): the bytes wpgtool extract writes. For a WPG file, the file
 * without its other bitmaps (the colormaps and other records around the
 * picture kept as they are); for a picture of a document, a WPG header and
 * its stream without the stream's other bitmaps. A drawing keeps the
 * bitmaps it places: the whole WPG file, or a header and its whole stream. A picture of a WPG2 file
 * has no such records: WPGM_UNSUPPORTED (load it and save it instead). */
WPGM_API int32_t wpgmExtract(const WpgmFile *file, int32_t index, uint8_t **bytes, size_t *size,
                             WpgmError *error);

/* Releases a block from wpgmSave, wpgmJoin or wpgmExtract; null is ignored. */
WPGM_API void wpgmFree(void *bytes);

/* A fixed text naming a status, e.g. "WPGM_DAMAGED". */
WPGM_API const char *wpgmStatusName(int32_t status);

#ifdef __cplusplus
}
#endif

#endif /* WPG_MEMORY_H */
