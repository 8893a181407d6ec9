/* Views: files that the kernel layer assembles from byte ranges of real files
 * and of memory, which the filter opens through krnOpen like any other file.
 * A host registers a view and passes the name it gets back as a request's
 * FileName: a picture that is not the first of its file, a picture inside a
 * document (a header made in memory, then a stretch of the document), a
 * buffer in memory.
 *
 *   KrnViewRange ranges[2] = {
 *       {KRN_VIEW_MEMORY, header, -1, NULL, 0, 16},
 *       {KRN_VIEW_FILE, NULL, handle, NULL, 339, 10660},
 *   };
 *   const char *name = krnRegisterView(ranges, 2);
 *   request.FileName = name;            fltLoad(&request);
 *   krnUnregisterView(name);
 *
 * Why a view name can never be mistaken for a path, nor a path for a view:
 * krnOpen recognises a view by the address of its name alone, the pointer
 * that krnRegisterView handed out and that the filter passes on unchanged.
 * No string from outside, whatever its bytes, can become a view, since it
 * lives at an address of its own. And the name's text is the empty string
 * (a tag for debuggers follows its terminating zero), so a copy of it that
 * reaches the file system names no file on any system: POSIX open(2) and
 * Win32 CreateFileA both refuse an empty name.
 *
 * A view reads as a regular file of the ranges' bytes back to back: krnRead
 * and krnSeek give the same results as on a file of those bytes, at the end,
 * past it and before the start, with the same 32-bit limits and the same
 * read-ahead. Opening a view with KRN_OPEN_READ_WRITE, or creating one,
 * fails: a view is read only.
 *
 * Threads: registering, opening, reading through different handles, closing
 * and unregistering may happen on any threads at once; a view opens any
 * number of times at once, each handle with a position of its own. A handle
 * is used by one thread at a time, as every handle of the services is.
 */
#ifndef WPG_VIEWS_H
#define WPG_VIEWS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a range's bytes are taken from. */
enum {
    /* Memory of the caller's: Memory + Offset, Size bytes. It is read (never
     * written) until krnUnregisterView returns, and never after. */
    KRN_VIEW_MEMORY = 1,
    /* An open file: Handle is a handle from krnOpen for reading (a POSIX
     * descriptor or a Win32 file handle of a regular file). The view keeps a
     * duplicate of it, so the caller may close its own at once. */
    KRN_VIEW_FILE = 2,
    /* A file by name, opened for reading as krnOpen opens one (a regular
     * file only, never blocking) when the view is registered. */
    KRN_VIEW_PATH = 3
};

typedef struct KrnViewRange {
    int32_t Kind;       /* KRN_VIEW_MEMORY, KRN_VIEW_FILE or KRN_VIEW_PATH */
    const void *Memory; /* KRN_VIEW_MEMORY */
    int32_t Handle;     /* KRN_VIEW_FILE */
    const char *Path;   /* KRN_VIEW_PATH */
    uint64_t Offset;    /* of the first byte taken, in the memory or the file */
    uint64_t Size;      /* bytes taken; a file range must lie within the file */
} KrnViewRange;

/* Registers a view of `count` ranges in the order given (none: a view of no
 * bytes, which reads as an empty file). Returns its name, to be passed to
 * krnOpen unchanged (the pointer itself, not a copy of the text), or null
 * when a range is refused: an unknown kind, null memory of a nonzero size, a
 * null path, a file
 * that does not open or is not a regular file, a range past the end of its
 * file, or sizes whose sum does not fit 64 bits. */
const char *krnRegisterView(const KrnViewRange *ranges, uint32_t count);

/* Ends a view: its name opens nothing from now on, and once this returns its
 * files are closed and its memory is never read again (it waits for a read
 * in progress on another thread). A handle still open
 * on it stays a handle to close; reads that need the view's bytes fail with
 * -1 (bytes its read-ahead already holds may still be delivered). Returns 1,
 * or -1 for a name that is not a registered view's. */
int32_t krnUnregisterView(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* WPG_VIEWS_H */
