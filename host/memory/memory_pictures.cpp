// The picture list of a file in memory, from the host side's walk of its
// records over a view of the caller's bytes.
#include "memory_file.hpp"

#include "image_rows.hpp"

#include "../picture_view.hpp"
#include "layout.hpp"

#include <algorithm>

namespace wpgmemory {

namespace {

int32_t statusOfKind(wpghost::FileKind kind) {
    switch (kind) {
    case wpghost::FileKind::Pictures:
        return WPGM_OK;
    case wpghost::FileKind::Empty:
    case wpghost::FileKind::NotWpg:
        return WPGM_NOT_WPG;
    case wpghost::FileKind::NotAGraphic:
    case wpghost::FileKind::UnsupportedVersion:
    case wpghost::FileKind::VectorOnly:
    case wpghost::FileKind::UnsupportedDepth:
        return WPGM_UNSUPPORTED;
    case wpghost::FileKind::Damaged:
        break;
    }
    return WPGM_DAMAGED;
}

WpgmPicture toRecord(const wpghost::Picture &listed) {
    WpgmPicture picture{};
    picture.index = listed.index;
    picture.recordType = listed.recordType;
    picture.offset = listed.offset;
    picture.width = listed.width;
    picture.height = listed.height;
    picture.bitsPerPixel = listed.bitsPerPixel;
    picture.xResolution = listed.xResolution;
    picture.yResolution = listed.yResolution;
    picture.colorCount = toColorTable(listed.colormap, picture.colors);
    return picture;
}

KrnViewRange memoryRange(const void *bytes, uint64_t offset, uint64_t size) {
    return {KRN_VIEW_MEMORY, bytes, -1, nullptr, offset, size};
}

// One more part of what could not be read: a stream of a document, or
// where the listing broke off, after the pictures listed so far.
void addDamage(WpgmFile &file, const std::string &part) {
    if (!file.damage.empty()) file.damage += "; ";
    file.damage += part;
}

std::string afterPictures(const WpgmFile &file, const std::string &reason) {
    return "after picture " + std::to_string(file.pictures.size()) + ": " + reason;
}

wpghost::InputBytes bytesOf(const WpgmFile &file) {
    return {std::string(), file.bytes, file.size};
}

// A picture of the listing as the API's record: a drawing or a stream
// without bitmaps has no record type and nothing else but its stream.
WpgmPicture recordOf(const wpghost::SourcePicture &listed) {
    WpgmPicture picture{};
    if (listed.bitmap) picture = toRecord(*listed.bitmap);
    picture.index = listed.number;
    picture.stream = listed.stream;
    return picture;
}

// What of a document could not be read, as wpgtool says it: each stream that
// is broken or read in part, then where the index broke off.
void addDocumentDamage(WpgmFile &file) {
    for (const wpghost::DocumentStream &stream : file.listing.streams.streams) {
        const std::string where = "stream " + std::to_string(stream.index) + ": ";
        if (stream.contents.kind == wpghost::FileKind::Damaged)
            addDamage(file, where + stream.contents.reason);
        else if (!stream.contents.damage.empty())
            addDamage(file, where + "after its picture " +
                                std::to_string(stream.contents.pictures.size()) + ": " +
                                stream.contents.damage);
    }
    if (!file.listing.streams.damage.empty())
        addDamage(file, afterPictures(file, file.listing.streams.damage));
}

void listDocumentPictures(WpgmFile &file) {
    wpghost::Document document;
    try {
        document = wpghost::readDocument(file.bytes, file.size);
    } catch (const wpghost::StatusError &) {
        throw;
    } catch (const wpghost::Error &refused) {
        throw Failure(WPGM_DAMAGED, refused.what());
    }
    if (document.streams.empty())
        throw Failure(WPGM_UNSUPPORTED, "a WordPerfect document with no pictures");
    file.listing = wpghost::sourcePicturesOf(std::move(document), bytesOf(file));
    file.document = true;
    file.streamHeader = wpghost::streamHeader();
}

const WpgmPictureSource &sourceOf(const WpgmFile &file, int32_t index) {
    return file.sources.at(static_cast<size_t>(index - 1));
}

} // namespace

void listPictures(WpgmFile &file) {
    const wpghost::FileIdentity identity = wpghost::identifyBytes(file.bytes, file.size);
    if (identity.kind == wpghost::WordPerfectFile::Document) {
        listDocumentPictures(file);
    } else {
        const wpghost::View whole({memoryRange(file.bytes, 0, file.size)});
        wpghost::FileContents contents = wpghost::listPictures(whole);
        // A file of bitmaps opens whatever their depths, as wpgtool lists
        // them: a depth the loader refuses fails that picture's load. A
        // drawing opens too; a file of neither is refused with its reason.
        const int32_t status = statusOfKind(contents.kind);
        try {
            file.listing = wpghost::sourcePicturesOf(std::move(contents), bytesOf(file));
        } catch (const wpghost::StatusError &) {
            throw;
        } catch (const wpghost::Error &refused) {
            throw Failure(status == WPGM_OK ? WPGM_DAMAGED : status, refused.what());
        }
    }
    for (const wpghost::SourcePicture &listed : file.listing.pictures) {
        file.pictures.push_back(recordOf(listed));
        file.sources.push_back(
            {listed.stream > 0 ? static_cast<size_t>(listed.stream - 1) : 0, listed.inStream});
    }
    if (file.document)
        addDocumentDamage(file);
    else if (!file.listing.contents.damage.empty())
        addDamage(file, afterPictures(file, file.listing.contents.damage));
}

const wpghost::SourcePicture &listedPicture(const WpgmFile &file, int32_t index) {
    return file.listing.pictures.at(static_cast<size_t>(index - 1));
}

std::vector<KrnViewRange> pictureRanges(const WpgmFile &file, int32_t index) {
    const WpgmPictureSource &source = sourceOf(file, index);
    std::vector<KrnViewRange> ranges;
    if (file.document) {
        // The header a stream is given, then the stream without the bitmaps
        // before the picture.
        const wpghost::DocumentStream &stream = file.listing.streams.streams.at(source.stream);
        ranges.push_back(memoryRange(file.streamHeader.data(), 0, file.streamHeader.size()));
        for (const wpghost::ByteSpan &span : wpghost::documentPictureSpans(stream, source.picture))
            ranges.push_back(memoryRange(file.bytes, span.offset, span.size));
        return ranges;
    }
    for (const wpghost::ByteSpan &span :
         wpghost::pictureSpans(file.listing.contents, source.picture, file.size))
        ranges.push_back(memoryRange(file.bytes, span.offset, span.size));
    return ranges;
}

wpghost::View pictureView(const WpgmFile &file, int32_t index) {
    const WpgmPictureSource &source = sourceOf(file, index);
    if (!file.document && source.picture > 1) {
        const wpghost::Picture &listed =
            file.listing.contents.pictures.at(static_cast<size_t>(source.picture - 1));
        // Colours read past a colormap record into a bitmap that the compact
        // view leaves out come only from the file's own bytes.
        if (!listed.coloursFromView && listed.offset < file.size)
            return wpghost::compactPictureView(
                memoryRange(file.bytes, 0, wpg::kFileHeaderSize), listed,
                memoryRange(file.bytes, listed.offset, file.size - listed.offset));
    }
    return wpghost::View(pictureRanges(file, index));
}

std::vector<KrnViewRange> extractRanges(const WpgmFile &file, int32_t index,
                                        wpghost::PictureBytes &bytes) {
    const wpghost::SourcePicture &listed = listedPicture(file, index);
    if (listed.bitmap) {
        // A bitmap keeps what its load reads, cut where the load stops.
        try {
            return wpghost::extractedPictureRanges(pictureRanges(file, index));
        } catch (const wpghost::StatusError &) {
            throw;
        } catch (const wpghost::Error &refused) {
            throw Failure(WPGM_DAMAGED, refused.what());
        }
    }
    // A drawing: the whole file, or the header the saver writes and its
    // stream, bitmaps and all. A document's stream without bitmaps: the
    // header and the stream as it is.
    bytes = wpghost::pictureBytes(file.listing, listed, file.size, true);
    std::vector<KrnViewRange> ranges;
    if (!bytes.header.empty())
        ranges.push_back(memoryRange(bytes.header.data(), 0, bytes.header.size()));
    for (const wpghost::ByteSpan &span : bytes.spans)
        ranges.push_back(memoryRange(file.bytes, span.offset, span.size));
    return ranges;
}

Failure loadFailure(const WpgmFile &file, int32_t index, const wpghost::StatusError &failure) {
    if (failure.status() == STATUS_NO_MEMORY)
        return Failure(WPGM_NO_MEMORY, failure.what(), failure.status());
    const WpgmPicture &picture = file.pictures.at(static_cast<size_t>(index - 1));
    if (isWpg2(file)) {
        // The reader refuses what it does not know before any row, and
        // names the value; data that breaks inside the rows is damage.
        const bool refused = failure.status() == STATUS_BAD_FORMAT;
        return Failure(refused ? WPGM_UNSUPPORTED : WPGM_DAMAGED, failure.what(), failure.status());
    }
    const bool loadableDepth = wpgIsSupportedDepth(static_cast<uint32_t>(picture.bitsPerPixel));
    return Failure(loadableDepth ? WPGM_DAMAGED : WPGM_UNSUPPORTED, failure.what(),
                   failure.status());
}

} // namespace wpgmemory
