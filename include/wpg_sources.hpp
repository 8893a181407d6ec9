// The pictures of a WPG file or a WordPerfect document, listed one way for
// every host: wpgtool's info and extract, and the memory API (the Python
// package among its callers), so that all of them name the same pictures and
// extract the same bytes.
//
// A picture is a bitmap of a WPG file, a bitmap of a document's graphics
// stream, or a stream without bitmaps (vector graphics, or a broken stream,
// with the reason), numbered from 1 in the order the file gives them.
#pragma once

#include "wpg_documents.hpp"
#include "wpg_host.hpp"

#include <optional>
#include <string>
#include <vector>

namespace wpghost {

struct SourcePicture {
    int number = 0;   // 1 for the first picture of the file
    int stream = 0;   // the document's stream (1-based); 0 in a WPG file
    int inStream = 0; // the bitmap within the stream or the WPG file (1-based); 0: none
    std::optional<Picture> bitmap; // none: a stream without bitmaps
    // Why there is nothing to decode: "vector graphics only (nothing to
    // decode)" for a stream of vector records, the reason for a stream that
    // is broken.
    std::string nothingToDecode;
    bool vectorOnly = false;
};

struct SourcePictures {
    bool document = false;
    std::vector<SourcePicture> pictures;
    // Where the listing stopped early, the pictures before it listed: a WPG
    // file's walk that broke, or a document whose index is cut.
    std::string damage;
    FileContents contents; // a WPG file's
    Document streams;      // a document's
};

// The listing of a WPG file's walk; throws Error with contents.reason when
// it found no bitmap.
WPG_HOST_API SourcePictures sourcePicturesOf(FileContents contents);
// The listing of a document's streams: each bitmap a picture, each stream
// without bitmaps one picture with nothing to decode. Throws Error for a
// document without graphics streams.
WPG_HOST_API SourcePictures sourcePicturesOf(Document document);

// "3 pictures", "1 picture".
WPG_HOST_API std::string picturesText(size_t count);

// The bytes of the picture as a WPG file: the header to write first (none
// for a WPG file, whose own comes with the spans; the one the saver writes
// for a document's stream), then spans of the input of `fileSize` bytes:
// every record but the bitmaps before the picture, and with `alone` the
// bitmaps after it too (what extract writes: the colormaps and attribute
// records around the picture are kept as they are).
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
