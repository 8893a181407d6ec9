// The information query on arbitrary bytes: it answers STATUS_OK or
// STATUS_BAD_FORMAT, writes only its eight fields of the ImageInfo (none on
// failure), never touches the request, and releases everything.
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

constexpr char kCompression[] = "Run Length";

// The bytes of the ImageInfo that a successful query writes.
constexpr fuzz::ByteRange kWritten[] = {
    {offsetof(ImageInfo, Format), 4},      {offsetof(ImageInfo, Width), 12},
    {offsetof(ImageInfo, ImageBytes), 4},  {offsetof(ImageInfo, Compression), sizeof kCompression},
    {offsetof(ImageInfo, XResolution), 8},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fake::Kernel &kernel = fake::Kernel::instance();
    kernel.setJournaling(false);
    kernel.putFile("in.wpg", std::vector<uint8_t>(data, data + size));
    const int32_t handle = kernel.openForHost("in.wpg");
    // The host may hand the file over at any position; the query seeks first.
    kernel.seek(handle, static_cast<int32_t>(size / 3), 0);

    fuzz::Guarded<ImageInfo> info;
    fuzz::Guarded<InfoRequest> request;
    request.value.FileHandle = handle;
    request.value.Info = &info.value;
    const fuzz::Guarded<ImageInfo> infoBefore = info;
    const fuzz::Guarded<InfoRequest> requestBefore = request;

    const int32_t status = fltInfo(&request.value);

    FUZZ_CHECK(info.guardsIntact());
    FUZZ_CHECK(std::memcmp(&request, &requestBefore, sizeof request) == 0);
    if (status == STATUS_BAD_FORMAT) {
        FUZZ_CHECK(std::memcmp(&info, &infoBefore, sizeof info) == 0);
    } else {
        FUZZ_CHECK_EQ(status, STATUS_OK);
        FUZZ_CHECK(fuzz::sameOutside(&info.value, &infoBefore.value, sizeof(ImageInfo), kWritten,
                                     std::size(kWritten)));
        const ImageInfo &got = info.value;
        FUZZ_CHECK_EQ(got.Format, FORMAT_WPG);
        // Width, height and depth are 16-bit fields of the file.
        FUZZ_CHECK(got.Width >= 0 && got.Width <= 0xFFFF);
        FUZZ_CHECK(got.Height >= 0 && got.Height <= 0xFFFF);
        FUZZ_CHECK(got.BitsPerPixel >= 0 && got.BitsPerPixel <= 0xFFFF);
        FUZZ_CHECK(got.XResolution <= 0xFFFF && got.YResolution <= 0xFFFF);
        const uint32_t w = static_cast<uint32_t>(got.Width);
        const uint32_t bpp = static_cast<uint32_t>(got.BitsPerPixel);
        FUZZ_CHECK_EQ(got.ImageBytes,
                      (((w * bpp + 31u) >> 3) & ~3u) * static_cast<uint32_t>(got.Height));
        FUZZ_CHECK(std::memcmp(got.Compression, kCompression, sizeof kCompression) == 0);
    }

    kernel.closeForHost(handle);
    fuzz::checkReleasedAndReset();
    return 0;
}
