// The pictures of an input, whatever holds them: the bitmaps of a WPG file,
// or the record streams of a WordPerfect document (each bitmap one picture,
// a stream without bitmaps one picture with nothing to decode). A stream
// that holds shape records is a drawing: one picture before its bitmaps.
// Numbered from 1 in the order the file gives them. The listing, drawings
// included, is the host API's (wpg_sources.hpp), the memory API's and so the
// Python package's too; the tool adds the bitmaps' placements to it.
#pragma once

#include "drawings/drawing_pictures.hpp"
#include "wpg_documents.hpp"
#include "wpg_host.hpp"
#include "wpg_sources.hpp"

#include <optional>
#include <string>
#include <vector>

namespace wpgtool {

// A picture of the host API's listing (number, stream, bitmap or drawing,
// or why there is nothing to decode), and what the tool adds to it.
struct SourcePicture : wpghost::SourcePicture {
    // A bitmap's place on its stream's page, when it has one (second form).
    std::optional<Placement> placement;
    // A document's stream that cannot be read at all: nothingToDecode is
    // its reason, and the picture fails wherever it is asked for.
    bool damaged = false;
};

struct SourcePictures {
    bool document = false;
    std::vector<SourcePicture> pictures;
    // Why the listing stopped short, pictures before it listed: a WPG file
    // whose walk stopped early, a document's stream read in part, the cap
    // on a document's pictures. Each says where ("after picture 3: ...").
    std::vector<std::string> damage;
    wpghost::FileContents contents; // a WPG file's
    wpghost::Document streams;      // a document's
};

// Lists the pictures of `path`; throws std::runtime_error with the reason a
// person reads when it holds none ("a WordPerfect document with no
// pictures", "not a WPG file", ...), StatusError(STATUS_OPEN_FAILED) when it
// does not open.
SourcePictures listSourcePictures(const std::string &path);

// The listing's damage in one line: its parts joined by "; ".
std::string damageText(const SourcePictures &pictures);

// What a conversion of every picture fails with besides its pictures' own
// failures: "picture 2: <reason>" for each stream that cannot be read, then
// each part of the damage.
std::vector<std::string> listingFailures(const SourcePictures &pictures);

// The memory the listing holds: its pictures and their colours, a
// document's streams. Bounded by the cap on pictures (16384), and counted
// against --max-memory before any conversion of the file.
uint64_t listingBytes(const SourcePictures &pictures);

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

// The picture as a WPG file of its own, as ranges of a view: for a bitmap,
// what wpghost::extractedPictureRanges keeps of the view it loads from (the
// file without the bitmaps before it); for a document's stream without
// bitmaps, the header the saver writes and the stream. Throws
// std::runtime_error when the picture cannot be extracted.
std::vector<KrnViewRange> extractedRanges(const std::string &path, const SourcePictures &pictures,
                                          const SourcePicture &picture);

} // namespace wpgtool
