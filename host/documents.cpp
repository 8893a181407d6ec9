// The pictures of a WordPerfect document: its index read through a byte
// reader, then each stream listed and loaded as a view that begins with a
// header we make, so that the walk and the filter see a WPG file.
#include "wpg_documents.hpp"

#include "byte_reader.hpp"
#include "document_index.hpp"
#include "filter_library.hpp"
#include "layout.hpp"
#include "picture_view.hpp"
#include "wpg_kernel.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace wpghost {

namespace {

FileIdentity identify(ByteReader &reader) {
    std::array<uint8_t, wpg::kFileHeaderSize> head{};
    FileIdentity identity;
    if (!reader.read(0, head)) return identity;
    const WordPerfectHeader header = classifyHeader(head);
    identity.kind = header.kind;
    if (header.kind == WordPerfectFile::Other) identity.otherReason = describeOtherKind(header);
    return identity;
}

// A view source: the document's file by name, or its bytes in memory.
struct Source {
    const std::string *path = nullptr;
    const void *memory = nullptr;

    KrnViewRange range(uint64_t offset, uint64_t size) const {
        if (path != nullptr) return {KRN_VIEW_PATH, nullptr, -1, path->c_str(), offset, size};
        return {KRN_VIEW_MEMORY, memory, -1, nullptr, offset, size};
    }
};

View pictureView(const Source &source, const DocumentStream &stream, int picture) {
    const KrnViewRange header{KRN_VIEW_MEMORY,     wpg::kFileHeaderAsWritten.data(), -1, nullptr, 0,
                              wpg::kFileHeaderSize};
    const auto &pictures = stream.contents.pictures;
    if (picture > 1 && static_cast<size_t>(picture) <= pictures.size() &&
        !pictures[static_cast<size_t>(picture - 1)].coloursFromView) {
        // The picture's record on, to the end of the stream, after one
        // colormap record of the colours in effect.
        const Picture &wanted = pictures[static_cast<size_t>(picture - 1)];
        const uint64_t from = std::min<uint64_t>(wanted.offset - wpg::kFileHeaderSize, stream.size);
        return compactPictureView(header, wanted,
                                  source.range(stream.offset + from, stream.size - from));
    }
    std::vector<KrnViewRange> ranges = {header};
    for (const ByteSpan &span : documentPictureSpans(stream, picture))
        ranges.push_back(source.range(span.offset, span.size));
    return View(ranges);
}

FileContents streamContents(const Source &source, const DocumentStream &stream,
                            const IndexedStream &found) {
    if (found.cut) {
        FileContents cut;
        cut.kind = FileKind::Damaged;
        cut.reason = "damaged or truncated: the file ends inside this record stream, after " +
                     std::to_string(found.size) + " of its " + std::to_string(found.claimed) +
                     " bytes (at offset " + std::to_string(found.offset) + ")";
        return cut;
    }
    if (stream.size == 0) {
        FileContents empty;
        empty.kind = FileKind::Damaged;
        empty.reason = "an empty record stream";
        return empty;
    }
    const View view(
        {{KRN_VIEW_MEMORY, wpg::kFileHeaderAsWritten.data(), -1, nullptr, 0, wpg::kFileHeaderSize},
         source.range(stream.offset, stream.size)});
    return listPictures(view);
}

// The most pictures a document's listing holds, as for a WPG file's walk:
// a stream without bitmaps counts as one, since it is listed as one.
constexpr size_t kMaxDocumentPictures = 16384;

std::string capReason(size_t streams, size_t listed) {
    return "the document's streams hold more than " + std::to_string(kMaxDocumentPictures) +
           " pictures; " + std::to_string(listed) + " of its " + std::to_string(streams) +
           " streams are listed, those after are not";
}

Document readFrom(ByteReader &reader, const Source &source) {
    if (identify(reader).kind != WordPerfectFile::Document)
        throw Error("not a WordPerfect 5.x document");
    const DocumentIndexReading reading = readDocumentIndex(reader);
    if (!reading.ok()) throw Error("damaged document index: " + reading.refusal);
    Document document;
    const size_t total = reading.index.streams.size();
    size_t pictures = 0;
    for (const IndexedStream &found : reading.index.streams) {
        if (pictures == kMaxDocumentPictures) {
            document.damage = capReason(total, document.streams.size());
            break;
        }
        DocumentStream stream;
        stream.index = static_cast<int>(document.streams.size() + 1);
        stream.offset = found.offset;
        stream.size = found.size;
        stream.cut = found.cut;
        stream.contents = streamContents(source, stream, found);
        std::vector<Picture> &bitmaps = stream.contents.pictures;
        if (bitmaps.size() > kMaxDocumentPictures - pictures) {
            bitmaps.resize(kMaxDocumentPictures - pictures);
            document.damage = capReason(total, document.streams.size() + 1);
        }
        pictures += std::max<size_t>(bitmaps.size(), 1);
        document.streams.push_back(std::move(stream));
        if (!document.damage.empty()) break;
    }
    // A file cut short says so first; the cap, when it stopped the listing
    // before the cut, after it.
    if (!reading.damage.empty())
        document.damage =
            document.damage.empty() ? reading.damage : reading.damage + "; " + document.damage;
    return document;
}

// Regular files only, with the messages the rest of the host API gives.
void checkOpens(const std::string &file) {
    krnClose(openForReading(file));
}

} // namespace

FileIdentity identifyFile(const std::string &file) {
    checkOpens(file);
    FileReader reader(file);
    return identify(reader);
}

FileIdentity identifyBytes(const void *data, size_t size) {
    MemoryReader reader({static_cast<const uint8_t *>(data), size});
    return identify(reader);
}

Document readDocument(const std::string &file) {
    checkOpens(file);
    FileReader reader(file);
    return readFrom(reader, {&file, nullptr});
}

Document readDocument(const void *data, size_t size) {
    MemoryReader reader({static_cast<const uint8_t *>(data), size});
    return readFrom(reader, {nullptr, data});
}

std::vector<ByteSpan> documentPictureSpans(const DocumentStream &stream, int picture) {
    const uint64_t header = wpg::kFileHeaderSize;
    if (picture == 1 && stream.contents.pictures.size() <= 1) return {{stream.offset, stream.size}};
    // The spans of the stream as a WPG file, the header at 0 included, moved
    // to where the stream lies in the document; the header is ours.
    std::vector<ByteSpan> spans;
    for (const ByteSpan &span : pictureSpans(stream.contents, picture, header + stream.size)) {
        const uint64_t start = std::max(span.offset, header);
        const uint64_t end = span.offset + span.size;
        if (end > start) spans.push_back({stream.offset + (start - header), end - start});
    }
    return spans;
}

View documentPictureView(const std::string &file, const DocumentStream &stream, int picture) {
    return pictureView({&file, nullptr}, stream, picture);
}

View documentPictureView(const void *data, const DocumentStream &stream, int picture) {
    return pictureView({nullptr, data}, stream, picture);
}

std::vector<uint8_t> streamHeader() {
    return {wpg::kFileHeaderAsWritten.begin(), wpg::kFileHeaderAsWritten.end()};
}

} // namespace wpghost
