// The pictures of a WPG file or a WordPerfect document, listed one way for
// every host: wpgtool's info and extract, and the memory API (the Python
// package among its callers), so that all of them name the same pictures and
// extract the same bytes.
//
// A picture is a bitmap of a WPG file, a bitmap of a document's graphics
// stream, a drawing (a WPG file or stream that holds shape records: one
// picture, its whole page, listed before its bitmaps), or a stream without
// bitmaps (vector graphics, or a broken stream, with the reason), numbered
// from 1 in the order the file gives them.
#pragma once

#include "wpg_documents.hpp"
#include "wpg_host.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wpg::drawing {
struct Drawing; // drawing.hpp, the drawing reader's model (ELF builds)
}

namespace wpghost {

struct SourcePicture {
    int number = 0;   // 1 for the first picture of the file
    int stream = 0;   // the document's stream (1-based); 0 in a WPG file
    int inStream = 0; // the bitmap within the stream or the WPG file (1-based); 0: none
    std::optional<Picture> bitmap; // none: a stream without bitmaps
    // Why there is nothing to decode: "vector graphics only (nothing to
    // decode)" for a stream of vector records, the reason for a stream that
    // is broken.
    // ... and for a drawing whose records broke off after a shape, why
    // ("damaged drawing: ...").
    std::string nothingToDecode;
    bool vectorOnly = false;
    // A drawing: the page and shapes of its stream (inStream 0, no bitmap).
    std::shared_ptr<const wpg::drawing::Drawing> drawing;
};

struct SourcePictures {
    bool document = false;
    std::vector<SourcePicture> pictures;
    // Where the listing stopped early, the pictures before it listed: a WPG
    // file's walk that broke, or a document whose index is cut.
    std::string damage;
    FileContents contents; // a WPG file's
    Document streams;      // a document's
    // The records of each stream read as a drawing, by stream (0 for a WPG
    // file's own), also where they hold no shape: the boxes of its bitmaps
    // are there. Null where nothing was read.
    std::vector<std::shared_ptr<const wpg::drawing::Drawing>> drawn;
};

// Where the input's bytes are, for reading its drawings: the file at
// `path`, or, when `data` is not null, `size` bytes of the caller's memory
// (which outlive the call).
struct InputBytes {
    std::string path;
    const void *data = nullptr;
    uint64_t size = 0;
};

// The listing of a WPG file's walk, with its drawing when its records hold
// shapes; throws Error with contents.reason when it holds neither a bitmap
// nor a drawing.
WPG_HOST_API SourcePictures sourcePicturesOf(FileContents contents, const InputBytes &input);
// The listing of a document's streams: each drawing a picture before its
// stream's bitmaps, each bitmap a picture, each other stream without bitmaps
// one picture with nothing to decode. Throws Error for a document without
// graphics streams.
WPG_HOST_API SourcePictures sourcePicturesOf(Document document, const InputBytes &input);

// "3 pictures", "1 picture".
WPG_HOST_API std::string picturesText(size_t count);

// The bytes of the picture as a WPG file: the header to write first (none
// for a WPG file, whose own comes with the spans; the one the saver writes
// for a document's stream), then spans of the input of `fileSize` bytes:
// every record but the bitmaps before the picture, and with `alone` the
// bitmaps after it too (what extract writes: the colormaps and attribute
// records around the picture are kept as they are). A drawing is its whole
// stream, the bitmaps it places included: the whole of a WPG file.
struct PictureBytes {
    std::vector<uint8_t> header;
    std::vector<ByteSpan> spans;
};
WPG_HOST_API PictureBytes pictureBytes(const SourcePictures &pictures, const SourcePicture &picture,
                                       uint64_t fileSize, bool alone);
// The same from the parts of a listing, for a host that keeps its own list
// of pictures beside them (wpgtool's, with its drawings).
WPG_HOST_API PictureBytes pictureBytes(bool document, const FileContents &contents,
                                       const Document &streams, const SourcePicture &picture,
                                       uint64_t fileSize, bool alone);

} // namespace wpghost
