#include "batch/source_pictures.hpp"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace wpgtool {

namespace {

constexpr const char *kVectorOnly = "vector graphics only (nothing to decode)";

uint64_t fileSize(const std::string &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot read its size");
    return static_cast<uint64_t>(status.st_size);
}

SourcePicture drawingPicture(const StreamDrawing &drawn, int stream) {
    SourcePicture picture;
    picture.stream = stream;
    picture.drawing = drawn.drawing;
    picture.nothingToDecode = drawn.problem;
    return picture;
}

std::optional<Placement> placementOf(const StreamDrawing &drawn, int bitmap) {
    const auto at = static_cast<size_t>(bitmap - 1);
    return at < drawn.placements.size() ? drawn.placements[at] : std::nullopt;
}

// A WPG version 1 file whose header is whole: its records may hold a drawing.
bool holdsRecords(const wpghost::FileContents &contents) {
    using wpghost::FileKind;
    const FileKind kind = contents.kind;
    return kind == FileKind::Pictures || kind == FileKind::VectorOnly ||
           kind == FileKind::UnsupportedDepth ||
           (kind == FileKind::Damaged && contents.majorVersion == 1);
}

void listDocument(const std::string &path, SourcePictures &listed) {
    listed.document = true;
    try {
        listed.streams = wpghost::readDocument(path);
    } catch (const wpghost::StatusError &) {
        throw;
    } catch (const wpghost::Error &error) {
        throw std::runtime_error(error.what());
    }
    if (listed.streams.streams.empty())
        throw std::runtime_error("a WordPerfect document with no pictures");
    for (const wpghost::DocumentStream &stream : listed.streams.streams) {
        const auto &bitmaps = stream.contents.pictures;
        const StreamDrawing drawn =
            readStreamDrawing(wpghost::documentPictureView(path, stream, 1));
        if (drawn.drawing) listed.pictures.push_back(drawingPicture(drawn, stream.index));
        if (bitmaps.empty() && !drawn.drawing) {
            SourcePicture picture;
            picture.stream = stream.index;
            picture.vectorOnly = stream.contents.kind == wpghost::FileKind::VectorOnly;
            picture.nothingToDecode = picture.vectorOnly ? kVectorOnly : stream.contents.reason;
            listed.pictures.push_back(std::move(picture));
        }
        for (const wpghost::Picture &bitmap : bitmaps) {
            SourcePicture picture;
            picture.stream = stream.index;
            picture.inStream = bitmap.index;
            picture.bitmap = bitmap;
            picture.placement = placementOf(drawn, bitmap.index);
            listed.pictures.push_back(std::move(picture));
        }
    }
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
    for (const wpghost::ByteSpan &span : pictureBytes(path, pictures, picture, false).spans)
        ranges.push_back({KRN_VIEW_PATH, nullptr, -1, path.c_str(), span.offset, span.size});
    return wpghost::View(ranges);
}

bool wholeFile(const SourcePictures &pictures, const SourcePicture &picture) {
    return !pictures.document && picture.inStream == 1;
}

} // namespace

SourcePictures listSourcePictures(const std::string &path) {
    SourcePictures listed;
    const wpghost::FileIdentity identity = wpghost::identifyFile(path);
    if (identity.kind == wpghost::WordPerfectFile::Document) {
        listDocument(path, listed);
    } else if (identity.kind == wpghost::WordPerfectFile::Other) {
        throw std::runtime_error(identity.otherReason);
    } else {
        listed.contents = wpghost::listPictures(path);
        StreamDrawing drawn;
        if (holdsRecords(listed.contents)) drawn = readStreamDrawing(path);
        if (drawn.drawing) listed.pictures.push_back(drawingPicture(drawn, 0));
        if (listed.contents.pictures.empty() && !drawn.drawing)
            throw std::runtime_error(listed.contents.reason);
        listed.damage = listed.contents.damage;
        for (const wpghost::Picture &bitmap : listed.contents.pictures) {
            SourcePicture picture;
            picture.inStream = bitmap.index;
            picture.bitmap = bitmap;
            picture.placement = placementOf(drawn, bitmap.index);
            listed.pictures.push_back(std::move(picture));
        }
    }
    for (size_t i = 0; i < listed.pictures.size(); ++i)
        listed.pictures[i].number = static_cast<int>(i + 1);
    return listed;
}

std::string picturesText(size_t count) {
    return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

size_t bitmapCount(const SourcePictures &pictures) {
    size_t count = 0;
    for (const SourcePicture &picture : pictures.pictures)
        if (picture.bitmap || picture.drawing) ++count;
    return count;
}

wpghost::FileInfo describePicture(const wpghost::Filter &filter, const std::string &path,
                                  const SourcePictures &pictures, const SourcePicture &picture) {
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

namespace {

// `spans` without the bytes [start, end).
std::vector<wpghost::ByteSpan> without(const std::vector<wpghost::ByteSpan> &spans, uint64_t start,
                                       uint64_t end) {
    std::vector<wpghost::ByteSpan> kept;
    for (const wpghost::ByteSpan &span : spans) {
        const uint64_t spanEnd = span.offset + span.size;
        if (span.offset < start)
            kept.push_back({span.offset, std::min(spanEnd, start) - span.offset});
        if (spanEnd > end) {
            const uint64_t from = std::max(span.offset, end);
            kept.push_back({from, spanEnd - from});
        }
    }
    return kept;
}

} // namespace

PictureBytes pictureBytes(const std::string &path, const SourcePictures &pictures,
                          const SourcePicture &picture, bool alone) {
    PictureBytes bytes;
    if (picture.drawing) {
        // A drawing is its whole stream, the bitmaps it places included.
        if (!pictures.document) {
            bytes.spans.push_back({0, fileSize(path)});
            return bytes;
        }
        bytes.header = wpghost::streamHeader();
        bytes.spans = wpghost::documentPictureSpans(streamOf(pictures, picture), 1);
        return bytes;
    }
    const std::vector<wpghost::Picture> *bitmaps = &pictures.contents.pictures;
    uint64_t base = 0; // where the bitmaps' offsets count from
    if (pictures.document) {
        const wpghost::DocumentStream &stream = streamOf(pictures, picture);
        bytes.header = wpghost::streamHeader();
        bytes.spans = wpghost::documentPictureSpans(stream, std::max(picture.inStream, 1));
        bitmaps = &stream.contents.pictures;
        base = stream.offset - bytes.header.size();
    } else {
        bytes.spans = wpghost::pictureSpans(pictures.contents, picture.inStream, fileSize(path));
    }
    // The bitmaps after it are left out too: a reader would never reach them.
    if (alone)
        for (const wpghost::Picture &later : *bitmaps)
            if (later.index > picture.inStream && later.end > later.offset)
                bytes.spans = without(bytes.spans, base + later.offset, base + later.end);
    return bytes;
}

} // namespace wpgtool
