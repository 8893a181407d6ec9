/* Drawings through the memory API: the drawing of a WPG file or of a
 * WordPerfect document's graphics stream held in memory, rendered to RGBA
 * rows or to PNG, SVG or PDF bytes (shapes only: placed bitmaps are not
 * drawn here). In the render library (wpgrender) of the native build.
 *
 *   WpgrOutput out;
 *   WpgrOptions options = {150.0, 0, 0, 0};
 *   if (wpgrRender(bytes, size, 0, WPGR_PNG, &options, &out, &error) == WPGM_OK) {
 *       use(out.bytes, out.size);
 *       wpgrFree(&out);
 *   }
 *
 * Statuses and errors are the memory API's (wpg_memory.h). */
#ifndef WPG_RENDER_H
#define WPG_RENDER_H

#include "wpg_memory.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { WPGR_RGBA = 0, WPGR_PNG = 1, WPGR_SVG = 2, WPGR_PDF = 3 };

typedef struct WpgrOptions {
    double dpi;          /* 0: 150 */
    uint32_t width;      /* pixels, 0: from dpi or height, keeping the aspect */
    uint32_t height;     /* pixels, 0: from dpi or width */
    int32_t transparent; /* 1: a transparent page (RGBA PNG) */
} WpgrOptions;

typedef struct WpgrOutput {
    uint8_t *bytes; /* freed by wpgrFree */
    size_t size;
    uint32_t width; /* pixels for WPGR_RGBA and WPGR_PNG */
    uint32_t height;
} WpgrOutput;

/* Renders the drawing of `size` bytes at `bytes`: a WPG file (stream 0), or
 * graphics stream `stream` (from 1) of a WordPerfect document. Fails with
 * WPGM_UNSUPPORTED for a stream without shape records, WPGM_DAMAGED for
 * records that do not fit, WPGM_TOO_LARGE for a raster past the options'
 * size (at most 1 GiB of surface). */
WPGM_API int32_t wpgrRender(const void *bytes, size_t size, int32_t stream, int32_t format,
                            const WpgrOptions *options, WpgrOutput *output, WpgmError *error);
/* What the drawing is, without rendering it: its page in 1/1200 inch, its
 * shapes and the records skipped as of types without a known layout. Fails
 * as wpgrRender does. */
typedef struct WpgrDrawing {
    uint32_t pageWidth;
    uint32_t pageHeight;
    uint32_t shapes;
    uint32_t skippedRecords;
} WpgrDrawing;
WPGM_API int32_t wpgrDescribe(const void *bytes, size_t size, int32_t stream, WpgrDrawing *drawing,
                              WpgmError *error);

/* Frees what wpgrRender gave; a zeroed output is ignored. */
WPGM_API void wpgrFree(WpgrOutput *output);

#ifdef __cplusplus
}
#endif

#endif
