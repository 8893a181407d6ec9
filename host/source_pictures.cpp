// One listing of the pictures of a file for every host: the tool's and the
// memory API's, so that they list and extract the same pictures.
#include "wpg_sources.hpp"

#include "stream_drawings.hpp"

#include <algorithm>

namespace wpghost {

namespace {

constexpr const char *kVectorOnly = "vector graphics only (nothing to decode)";

void number(SourcePictures &listed) {
    for (size_t i = 0; i < listed.pictures.size(); ++i)
        listed.pictures[i].number = static_cast<int>(i + 1);
}

// `spans` without the bytes [start, end).
std::vector<ByteSpan> without(const std::vector<ByteSpan> &spans, uint64_t start, uint64_t end) {
    std::vector<ByteSpan> kept;
    for (const ByteSpan &span : spans) {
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

// The picture of a stream's drawing: its whole page, no bitmap.
SourcePicture drawingPicture(const DrawnRecords &drawn, int stream) {
    SourcePicture picture;
    picture.stream = stream;
    picture.drawing = drawn.records;
    picture.nothingToDecode = drawn.problem;
    return picture;
}

} // namespace

SourcePictures sourcePicturesOf(FileContents contents, const InputBytes &input) {
    const DrawnRecords drawn = fileDrawing(input, contents);
    if (contents.pictures.empty() && !drawn.isDrawing()) throw Error(contents.reason);
    SourcePictures listed;
    listed.damage = contents.damage;
    listed.drawn.push_back(drawn.records);
    if (drawn.isDrawing()) listed.pictures.push_back(drawingPicture(drawn, 0));
    for (const Picture &bitmap : contents.pictures) {
        SourcePicture picture;
        picture.inStream = bitmap.index;
        picture.bitmap = bitmap;
        listed.pictures.push_back(std::move(picture));
    }
    listed.contents = std::move(contents);
    number(listed);
    return listed;
}

SourcePictures sourcePicturesOf(Document document, const InputBytes &input) {
    if (document.streams.empty()) throw Error("a WordPerfect document with no pictures");
    SourcePictures listed;
    listed.document = true;
    listed.drawn.emplace_back(); // streams count from 1
    for (const DocumentStream &stream : document.streams) {
        // A stream the file ends inside is refused with that reason, not
        // read as the drawing its first records begin.
        const DrawnRecords drawn = stream.cut ? DrawnRecords{} : streamDrawing(input, stream);
        listed.drawn.push_back(drawn.records);
        const auto &bitmaps = stream.contents.pictures;
        // A drawing is one picture, in place of the one a stream without
        // bitmaps is listed as, and before the bitmaps it places.
        if (drawn.isDrawing()) {
            listed.pictures.push_back(drawingPicture(drawn, stream.index));
        } else if (bitmaps.empty()) {
            SourcePicture picture;
            picture.stream = stream.index;
            picture.vectorOnly = stream.contents.kind == FileKind::VectorOnly;
            picture.nothingToDecode = picture.vectorOnly ? kVectorOnly : stream.contents.reason;
            listed.pictures.push_back(std::move(picture));
        }
        for (const Picture &bitmap : bitmaps) {
            SourcePicture picture;
            picture.stream = stream.index;
            picture.inStream = bitmap.index;
            picture.bitmap = bitmap;
            listed.pictures.push_back(std::move(picture));
        }
    }
    listed.damage = document.damage;
    listed.streams = std::move(document);
    number(listed);
    return listed;
}

std::string picturesText(size_t count) {
    return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

PictureBytes pictureBytes(const SourcePictures &pictures, const SourcePicture &picture,
                          uint64_t fileSize, bool alone) {
    return pictureBytes(pictures.document, pictures.contents, pictures.streams, picture, fileSize,
                        alone);
}

PictureBytes pictureBytes(bool document, const FileContents &contents, const Document &streams,
                          const SourcePicture &picture, uint64_t fileSize, bool alone) {
    PictureBytes bytes;
    if (picture.drawing && !document) {
        bytes.spans = {{0, fileSize}};
        return bytes;
    }
    const std::vector<Picture> *bitmaps = &contents.pictures;
    uint64_t base = 0; // where the bitmaps' offsets count from
    if (document) {
        const DocumentStream &stream = streams.streams.at(static_cast<size_t>(picture.stream - 1));
        bytes.header = streamHeader();
        bytes.spans = documentPictureSpans(stream, std::max(picture.inStream, 1));
        bitmaps = &stream.contents.pictures;
        base = stream.offset - bytes.header.size();
    } else {
        bytes.spans = pictureSpans(contents, picture.inStream, fileSize);
    }
    // The bitmaps after it are left out too: a reader would never reach them.
    // A drawing keeps the bitmaps it places.
    if (alone && !picture.drawing)
        for (const Picture &later : *bitmaps)
            if (later.index > picture.inStream && later.end > later.offset)
                bytes.spans = without(bytes.spans, base + later.offset, base + later.end);
    return bytes;
}

} // namespace wpghost
