// The pictures of an input, whatever holds them: the bitmaps of a WPG file,
// or the record streams of a WordPerfect document (each bitmap one picture,
// a stream without bitmaps one picture with nothing to decode). A stream
// that holds shape records is a drawing: one picture before its bitmaps.
// Numbered from 1 in the order the file gives them. The listing is the host
// API's (wpg_sources.hpp), the memory API's and so the Python package's
// too; the tool adds the drawings and the bitmaps' placements to it.
#pragma once

#include "drawings/drawing_pictures.hpp"
#include "wpg_documents.hpp"
#include "wpg_host.hpp"
#include "wpg_sources.hpp"

#include <optional>
#include <string>
#include <vector>

namespace wpgtool {

// A picture of the host API's listing (number, stream, bitmap, or why there
// is nothing to decode), and what the tool reads of drawings besides.
struct SourcePicture : wpghost::SourcePicture {
    // A drawing: the whole page of its stream (inStream 0, no bitmap).
    std::shared_ptr<const wpg::drawing::Drawing> drawing;
    // A bitmap's place on its stream's page, when it has one (second form).
    std::optional<Placement> placement;
};

struct SourcePictures {
    bool document = false;
    std::vector<SourcePicture> pictures;
    std::string damage; // a WPG file whose walk stopped early, pictures before it listed
    wpghost::FileContents contents; // a WPG file's
    wpghost::Document streams;      // a document's
};

// Lists the pictures of `path`; throws std::runtime_error with the reason a
// person reads when it holds none ("a WordPerfect document with no
// pictures", "not a WPG file", ...), StatusError(STATUS_OPEN_FAILED) when it
// does not open.
SourcePictures listSourcePictures(const std::string &path);

using wpghost::picturesText;

// The pictures that a conversion can take: every bitmap (those of depths the
// loader refuses fail with their reason) and every drawing.
size_t bitmapCount(const SourcePictures &pictures);

// Describes and loads one picture: picture 1 of a WPG file exactly as the
// file itself, the others through a view without the bitmaps before them.
wpghost::FileInfo describePicture(const wpghost::Filter &filter, const std::string &path,
                                  const SourcePictures &pictures, const SourcePicture &picture);
void loadPicture(const wpghost::Filter &filter, const std::string &path,
                 const SourcePictures &pictures, const SourcePicture &picture,
                 wpghost::RowSink &sink);

// The bytes of the picture as a WPG file: the header to write first (none
// for a WPG file, whose own comes with the spans; the one the saver writes
// for a document's stream), then spans of the input: every record but the
// bitmaps before the picture, and with `alone` the bitmaps after it too.
using wpghost::PictureBytes;
PictureBytes pictureBytes(const std::string &path, const SourcePictures &pictures,
                          const SourcePicture &picture, bool alone);

} // namespace wpgtool
