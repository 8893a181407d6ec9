#include "batch/source_pictures.hpp"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace wpgtool {

namespace {

uint64_t fileSize(const std::string &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot read its size");
    return static_cast<uint64_t>(status.st_size);
}

// One more part of the listing's damage, after the pictures listed so far.
void addDamage(SourcePictures &listed, const std::string &reason) {
    listed.damage.push_back("after picture " + std::to_string(listed.pictures.size()) + ": " +
                            reason);
}

using Placements = std::vector<std::optional<Placement>>;

std::optional<Placement> placementOf(const std::vector<Placements> &placed,
                                     const wpghost::SourcePicture &entry) {
    const Placements &placements = placed.at(static_cast<size_t>(entry.stream));
    const auto at = static_cast<size_t>(entry.inStream - 1);
    return at < placements.size() ? placements[at] : std::nullopt;
}

// The listing's damage as the tool says it, after the pictures before it: a
// document's streams read in part, where its index broke off, or where a WPG
// file's walk stopped.
void addListingDamage(SourcePictures &listed) {
    if (!listed.document) {
        if (!listed.contents.damage.empty()) addDamage(listed, listed.contents.damage);
        return;
    }
    size_t before = 0; // the pictures up to the end of each stream
    for (const wpghost::DocumentStream &stream : listed.streams.streams) {
        while (before < listed.pictures.size() && listed.pictures[before].stream <= stream.index)
            ++before;
        if (!stream.contents.pictures.empty() && !stream.contents.damage.empty())
            listed.damage.push_back("after picture " + std::to_string(before) + ": stream " +
                                    std::to_string(stream.index) + ": " + stream.contents.damage);
    }
    if (!listed.streams.damage.empty()) addDamage(listed, listed.streams.damage);
}

// The host API's listing, drawings included, with each bitmap's placement.
SourcePictures withPlacements(wpghost::SourcePictures base) {
    std::vector<Placements> placed; // by stream, as base.drawn
    for (const auto &drawn : base.drawn)
        placed.push_back(drawn ? placementsOf(*drawn) : Placements{});
    SourcePictures listed;
    listed.document = base.document;
    for (const wpghost::SourcePicture &entry : base.pictures) {
        SourcePicture picture;
        static_cast<wpghost::SourcePicture &>(picture) = entry;
        if (entry.bitmap) picture.placement = placementOf(placed, entry);
        // A stream without bitmaps that is neither a drawing nor vector
        // graphics cannot be read: its picture fails wherever it is asked for.
        picture.damaged = !entry.bitmap && !entry.drawing && !entry.vectorOnly;
        listed.pictures.push_back(std::move(picture));
    }
    listed.contents = std::move(base.contents);
    listed.streams = std::move(base.streams);
    addListingDamage(listed);
    return listed;
}

const wpghost::DocumentStream &streamOf(const SourcePictures &pictures,
                                        const SourcePicture &picture) {
    return pictures.streams.streams.at(static_cast<size_t>(picture.stream - 1));
}

// The view of a picture that is not the whole of its input.
wpghost::View viewOf(const std::string &path, const SourcePictures &pictures,
                     const SourcePicture &picture) {
    if (pictures.document)
        return wpghost::documentPictureView(path, streamOf(pictures, picture),
                                            std::max(picture.inStream, 1));
    std::vector<KrnViewRange> ranges;
    for (const wpghost::ByteSpan &span :
         wpghost::pictureSpans(pictures.contents, picture.inStream, fileSize(path)))
        ranges.push_back({KRN_VIEW_PATH, nullptr, -1, path.c_str(), span.offset, span.size});
    return wpghost::View(ranges);
}

// A WPG2 bitmap, which the filter does not read: what its listing says, in
// the fields the information query gives.
wpghost::FileInfo describeWpg2(const wpghost::Picture &bitmap) {
    if (!bitmap.loadable()) throw std::runtime_error(bitmap.refusal);
    return wpghost::describeWpg2Picture(bitmap);
}

bool wholeFile(const SourcePictures &pictures, const SourcePicture &picture) {
    return !pictures.document && picture.inStream == 1;
}

} // namespace

SourcePictures listSourcePictures(const std::string &path) {
    const wpghost::FileIdentity identity = wpghost::identifyFile(path);
    if (identity.kind == wpghost::WordPerfectFile::Other)
        throw std::runtime_error(identity.otherReason);
    SourcePictures listed;
    try {
        const wpghost::InputBytes input{path};
        if (identity.kind == wpghost::WordPerfectFile::Document)
            listed = withPlacements(wpghost::sourcePicturesOf(wpghost::readDocument(path), input));
        else
            listed = withPlacements(wpghost::sourcePicturesOf(wpghost::listPictures(path), input));
    } catch (const wpghost::StatusError &) {
        throw;
    } catch (const wpghost::Error &error) {
        throw std::runtime_error(error.what());
    }
    for (size_t i = 0; i < listed.pictures.size(); ++i)
        listed.pictures[i].number = static_cast<int>(i + 1);
    return listed;
}

std::string damageText(const SourcePictures &pictures) {
    std::string text;
    for (const std::string &part : pictures.damage)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::vector<std::string> listingFailures(const SourcePictures &pictures) {
    std::vector<std::string> failures;
    for (const SourcePicture &picture : pictures.pictures)
        if (picture.damaged)
            failures.push_back("picture " + std::to_string(picture.number) + ": " +
                               picture.nothingToDecode);
    failures.insert(failures.end(), pictures.damage.begin(), pictures.damage.end());
    return failures;
}

uint64_t listingBytes(const SourcePictures &pictures) {
    const auto colours = [](const wpghost::Picture &picture) {
        return sizeof picture + picture.colormap.capacity() * sizeof(wpghost::Color);
    };
    uint64_t bytes = sizeof pictures;
    for (const SourcePicture &picture : pictures.pictures)
        bytes += sizeof picture + (picture.bitmap ? colours(*picture.bitmap) : 0);
    for (const wpghost::Picture &picture : pictures.contents.pictures)
        bytes += colours(picture);
    for (const wpghost::DocumentStream &stream : pictures.streams.streams) {
        bytes += sizeof stream;
        for (const wpghost::Picture &picture : stream.contents.pictures)
            bytes += colours(picture);
    }
    return bytes;
}

size_t bitmapCount(const SourcePictures &pictures) {
    size_t count = 0;
    for (const SourcePicture &picture : pictures.pictures)
        if (picture.bitmap || picture.drawing) ++count;
    return count;
}

wpghost::FileInfo describePicture(const wpghost::Filter &filter, const std::string &path,
                                  const SourcePictures &pictures, const SourcePicture &picture) {
    if (picture.bitmap && picture.bitmap->version == 2) return describeWpg2(*picture.bitmap);
    if (wholeFile(pictures, picture)) return filter.describe(path);
    // The information query gathers no colours: a header and the bitmap
    // record alone tell it all, at the same cost for the last picture of a
    // file as for the first.
    const wpghost::Picture &bitmap = picture.bitmap.value();
    const uint64_t length =
        (bitmap.end > bitmap.offset ? bitmap.end : fileSize(path)) - bitmap.offset;
    std::vector<KrnViewRange> ranges;
    std::vector<uint8_t> header;
    if (pictures.document) {
        header = wpghost::streamHeader();
        const wpghost::DocumentStream &stream = streamOf(pictures, picture);
        const uint64_t start = stream.offset + bitmap.offset - header.size();
        const uint64_t streamEnd = stream.offset + stream.size;
        ranges.push_back({KRN_VIEW_MEMORY, header.data(), -1, nullptr, 0, header.size()});
        ranges.push_back(
            {KRN_VIEW_PATH, nullptr, -1, path.c_str(), start, std::min(length, streamEnd - start)});
    } else {
        ranges.push_back(
            {KRN_VIEW_PATH, nullptr, -1, path.c_str(), 0, wpghost::streamHeader().size()});
        ranges.push_back({KRN_VIEW_PATH, nullptr, -1, path.c_str(), bitmap.offset,
                          std::min(length, fileSize(path) - bitmap.offset)});
    }
    return filter.describe(wpghost::View(ranges));
}

void loadPicture(const wpghost::Filter &filter, const std::string &path,
                 const SourcePictures &pictures, const SourcePicture &picture,
                 wpghost::RowSink &sink) {
    // The listing serves every picture's load: the file is not walked again.
    if (!pictures.document) return filter.load(path, pictures.contents, picture.inStream, sink);
    filter.load(viewOf(path, pictures, picture), sink);
}

std::vector<KrnViewRange> extractedRanges(const std::string &path, const SourcePictures &pictures,
                                          const SourcePicture &picture) {
    static const std::vector<uint8_t> header = wpghost::streamHeader();
    std::vector<KrnViewRange> ranges;
    std::vector<wpghost::ByteSpan> spans;
    if (pictures.document) {
        ranges.push_back({KRN_VIEW_MEMORY, header.data(), -1, nullptr, 0, header.size()});
        spans = wpghost::documentPictureSpans(streamOf(pictures, picture),
                                              std::max(picture.inStream, 1));
    } else if (picture.drawing) {
        spans = {{0, fileSize(path)}};
    } else {
        spans = wpghost::pictureSpans(pictures.contents, picture.inStream, fileSize(path));
    }
    for (const wpghost::ByteSpan &span : spans)
        ranges.push_back({KRN_VIEW_PATH, nullptr, -1, path.c_str(), span.offset, span.size});
    // A drawing is its whole stream, the bitmaps it places included, and so
    // is a stream of vector records.
    if (!picture.bitmap) return ranges;
    try {
        return wpghost::extractedPictureRanges(ranges);
    } catch (const wpghost::StatusError &) {
        throw;
    } catch (const wpghost::Error &refused) {
        throw std::runtime_error(refused.what());
    }
}

} // namespace wpgtool
