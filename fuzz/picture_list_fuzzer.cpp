// The host side's walk of a file's pictures, over views of arbitrary bytes,
// on the real kernel layer. The input, cut into memory ranges at points its
// last byte chooses, must read back through the view byte for byte; the walk
// must give a list that makes sense (pictures in file order, inside the
// file, a reason whenever there is nothing to load); and each picture's view
// (the file without the bitmaps before it) must begin with that picture, the
// colours in effect included, as the walk of that view itself finds it: also
// where a colormap record reads entries past its end from a bitmap that the
// view leaves out. The view a listed picture loads from (a header, one
// colormap record made of its colours, the bytes from its record on) must
// give the same picture and colours wherever the walk gathered them itself.
#include "wpg_documents.hpp"
#include "wpg_host.hpp"
#include "wpg_kernel.h"
#include "wpg_views.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const char *condition, int line) {
    std::fprintf(stderr, "picture_list_fuzzer.cpp:%d: check failed: %s\n", line, condition);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : fail(#condition, __LINE__))

// At most this many pictures of an input are loaded through views of their own.
constexpr size_t kPicturesChecked = 6;

// The record a WPG2 picture is listed at: its bitmap data.
constexpr uint8_t kWpg2BitmapData = 0x0E;

std::vector<KrnViewRange> memoryRanges(const uint8_t *bytes,
                                       const std::vector<wpghost::ByteSpan> &spans) {
    std::vector<KrnViewRange> ranges;
    for (const wpghost::ByteSpan &span : spans)
        ranges.push_back({KRN_VIEW_MEMORY, bytes, -1, nullptr, span.offset, span.size});
    return ranges;
}

// Reads the whole view in pieces of changing size; it must give `bytes` and
// then nothing more.
void checkReadsBack(const wpghost::View &view, const uint8_t *bytes, size_t size) {
    const int32_t handle = krnOpen(view.name(), KRN_OPEN_BINARY, KRN_MODE_READABLE);
    CHECK(handle >= 0);
    std::vector<uint8_t> got(size + 1);
    size_t at = 0;
    for (uint32_t piece = 1; at < size; piece = piece * 3 % 20011 + 1) {
        const int32_t read = krnRead(handle, got.data() + at, piece);
        CHECK(read >= 0 && static_cast<uint32_t>(read) <= piece);
        if (read == 0) break;
        at += static_cast<size_t>(read);
    }
    CHECK(at == size);
    CHECK(krnRead(handle, got.data() + at, 1) == 0);
    CHECK(size == 0 || std::memcmp(got.data(), bytes, size) == 0);
    CHECK(krnSeek(handle, 0, KRN_SEEK_CUR) == static_cast<int32_t>(size));
    krnClose(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The last byte chooses the cuts; the rest is the file, in a block of
    // its exact size so that a read past it shows.
    const uint8_t cuts = data[size - 1];
    const size_t fileSize = size - 1;
    const std::unique_ptr<uint8_t[]> file(new uint8_t[fileSize == 0 ? 1 : fileSize]);
    std::memcpy(file.get(), data, fileSize);

    std::vector<wpghost::ByteSpan> pieces;
    size_t from = 0;
    for (int k = 0; k < (cuts & 7); ++k) {
        const size_t to = std::min(fileSize, from + ((cuts >> 3) + 1) * (k + 1) * 3);
        pieces.push_back({from, to - from});
        from = to;
    }
    pieces.push_back({from, fileSize - from});
    const wpghost::View whole(memoryRanges(file.get(), pieces));
    checkReadsBack(whole, file.get(), fileSize);

    const wpghost::FileContents contents = wpghost::listPictures(whole);
    CHECK((contents.kind == wpghost::FileKind::Pictures) == contents.reason.empty());
    if (contents.kind == wpghost::FileKind::Pictures) {
        bool anyLoadable = false;
        for (const wpghost::Picture &picture : contents.pictures)
            anyLoadable |= picture.loadable();
        CHECK(anyLoadable);
    }
    uint32_t previous = 15;
    for (const wpghost::Picture &picture : contents.pictures) {
        CHECK(picture.offset > previous && picture.offset < fileSize);
        CHECK(picture.end > picture.offset);
        CHECK(picture.version == 2
                  ? picture.recordType == kWpg2BitmapData
                  : picture.recordType == REC_BITMAP || picture.recordType == REC_BITMAP2);
        CHECK(picture.colormap.size() <= 256);
        previous = picture.offset;
    }
    // A WPG2 file's pictures are read by the host's own reader from the whole
    // file, not through views without the bitmaps before them; the reader's
    // own target (wpg2) checks their decodes.
    if (contents.majorVersion == 2) {
        for (const wpghost::Picture &picture : contents.pictures)
            CHECK(picture.version == 2);
        return 0;
    }

    for (size_t n = 1; n <= std::min(kPicturesChecked, contents.pictures.size()); ++n) {
        const wpghost::Picture &wanted = contents.pictures[n - 1];
        const std::vector<wpghost::ByteSpan> spans =
            wpghost::pictureSpans(contents, static_cast<int>(n), fileSize);
        uint64_t end = 0, keptBefore = 0;
        for (const wpghost::ByteSpan &span : spans) {
            CHECK(span.size > 0 && span.offset >= end && span.offset + span.size <= fileSize);
            // The bytes the view keeps before the picture: where it stands in the view.
            if (span.offset < wanted.offset)
                keptBefore +=
                    std::min<uint64_t>(span.offset + span.size, wanted.offset) - span.offset;
            end = span.offset + span.size;
        }
        const wpghost::View view(memoryRanges(file.get(), spans));
        const wpghost::FileContents alone = wpghost::listPictures(view);
        // Only a colormap record that reads past its end into bytes the view
        // leaves out can make the view's walk fail; the list then gives the
        // picture no colours, as the filter's scan finds none.
        if (alone.pictures.empty()) {
            CHECK(wanted.colormap.empty());
            continue;
        }
        const wpghost::Picture &first = alone.pictures.front();
        CHECK(first.offset == keptBefore);
        CHECK(first.recordType == wanted.recordType);
        CHECK(first.width == wanted.width && first.height == wanted.height);
        CHECK(first.bitsPerPixel == wanted.bitsPerPixel);
        CHECK(first.xResolution == wanted.xResolution && first.yResolution == wanted.yResolution);
        CHECK(first.colormap == wanted.colormap);

        // The same bytes as the records of a stream behind a header we make.
        if (n == 1 || wanted.coloursFromView) continue;
        wpghost::DocumentStream stream;
        stream.offset = 16;
        stream.size = static_cast<uint32_t>(fileSize - 16);
        stream.contents = contents;
        const wpghost::View compact =
            wpghost::documentPictureView(file.get(), stream, static_cast<int>(n));
        const wpghost::FileContents made = wpghost::listPictures(compact);
        CHECK(!made.pictures.empty());
        const wpghost::Picture &loaded = made.pictures.front();
        CHECK(loaded.recordType == wanted.recordType);
        CHECK(loaded.width == wanted.width && loaded.height == wanted.height);
        CHECK(loaded.bitsPerPixel == wanted.bitsPerPixel);
        CHECK(loaded.colormap == wanted.colormap);
    }
    return 0;
}
