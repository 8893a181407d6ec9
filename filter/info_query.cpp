// windows.h comes before the project's headers, which take back the name
// STATUS_NO_MEMORY from it.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "info_query.hpp"

#include "header_scan.hpp"
#include "wpg_kernel.h"

#if !defined(_WIN32)
#include <cstring>
#endif

namespace wpg {
namespace {

constexpr char kCompression[] = "Run Length";

// Rows rounded up to whole 32-bit words, in 32-bit unsigned arithmetic: a
// product that does not fit keeps its low 32 bits, as hosts expect.
uint32_t alignedImageBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    const uint32_t rowBytes = ((width * bitsPerPixel + 31u) >> 3) & ~3u;
    return rowBytes * height;
}

// Exactly the name and its terminating zero: the field's size is the
// kernel's, and the bytes after the zero stay the kernel's too. Windows hosts
// get the platform's own string copy.
void copyCompressionName(char *field) {
#if defined(_WIN32)
    lstrcpyA(field, kCompression);
#else
    std::memcpy(field, kCompression, sizeof kCompression);
#endif
}

} // namespace

int32_t queryInfo(const InfoRequest &request) noexcept {
    // The kernel may hand the file over at any position.
    krnSeek(request.FileHandle, 0, KRN_SEEK_SET);
    ScanResult scan;
    if (wpgScanHeader(request.FileHandle, &scan, 0) != STATUS_OK) return STATUS_BAD_FORMAT;

    ImageInfo &info = *request.Info;
    info.Format = FORMAT_WPG;
    info.Width = static_cast<int32_t>(scan.width);
    info.Height = static_cast<int32_t>(scan.height);
    info.BitsPerPixel = static_cast<int32_t>(scan.bitsPerPixel);
    info.ImageBytes = alignedImageBytes(scan.width, scan.height, scan.bitsPerPixel);
    info.XResolution = scan.xResolution;
    info.YResolution = scan.yResolution;
    copyCompressionName(info.Compression);
    return STATUS_OK;
}

} // namespace wpg
