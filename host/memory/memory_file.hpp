// What wpgmOpen makes of a caller's bytes: the view of them and the list of
// their pictures, each loaded from a view of its own.
#pragma once

#include "memory_errors.hpp"
#include "wpg_documents.hpp"
#include "wpg_host.hpp"
#include "wpg_memory.h"
#include "wpg_sources.hpp"
#include "wpg_views.h"

#include <memory>
#include <vector>

// Where a picture of the list comes from: the file's own records, or a
// graphics stream of a document.
struct WpgmPictureSource {
    size_t stream = 0; // into WpgmFile::document.streams, for a document
    int picture = 0;   // 1-based, within the file or the stream; 0: a stream without bitmaps
};

struct WpgmFile {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    bool document = false;
    // The pictures as every host lists them, wpgtool's info and extract too.
    wpghost::SourcePictures listing;
    std::vector<uint8_t> streamHeader; // the header each stream's view begins with
    std::vector<WpgmPicture> pictures;
    std::vector<WpgmPictureSource> sources; // one for each picture
    std::string damage;                     // wpgmDamage's text
};

namespace wpgmemory {

// A WPG version 2 file, whose pictures the host's own reader loads.
inline bool isWpg2(const WpgmFile &file) {
    return !file.document && file.listing.contents.majorVersion == 2;
}

// Fills the file's picture list from its bytes, or throws a Failure with the
// reason the file has no picture.
void listPictures(WpgmFile &file);

// The ranges of a view in which picture `index` (from 1) is the first bitmap
// the filter meets, with every colormap before it.
std::vector<KrnViewRange> pictureRanges(const WpgmFile &file, int32_t index);

// The view a load of picture `index` reads: for a picture after the first of
// a WPG file, the header, one colormap record of the colours in effect and the
// bytes from its record on, so that loading every picture of a file costs what
// the file weighs; otherwise the ranges above.
wpghost::View pictureView(const WpgmFile &file, int32_t index);

// The picture as a WPG file of its own: the bytes wpgtool extract writes. A
// bitmap is cut where its load stops reading and closed by an end record
// (wpghost::extractedPictureRanges); a document's stream without bitmaps is
// the header the saver writes and the stream, which `bytes` holds the header
// of. Throws a Failure saying why a picture has no such file.
std::vector<KrnViewRange> extractRanges(const WpgmFile &file, int32_t index,
                                        wpghost::PictureBytes &bytes);

// The picture of the shared listing behind picture `index` (from 1).
const wpghost::SourcePicture &listedPicture(const WpgmFile &file, int32_t index);

// The memory API's status for a load of picture `index` that the filter
// refused with `failure` (whose text is already the precise reason).
Failure loadFailure(const WpgmFile &file, int32_t index, const wpghost::StatusError &failure);

} // namespace wpgmemory
