// The pictures inside WordPerfect 5.x documents, through the host API.
//
// A document keeps its graphics in its prefix as WPG record streams without
// the 16-byte file header. Each stream is offered as a WPG file of its own:
// a view of a header made in memory, then the stream's bytes in the document.
//
//   wpghost::Document document = wpghost::readDocument("letter.wp");
//   for (const wpghost::DocumentStream &stream : document.streams)
//       if (stream.contents.kind == wpghost::FileKind::Pictures) {
//           wpghost::View view = wpghost::documentPictureView("letter.wp", stream, 1);
//           wpghost::Image image = filter.load(view);
//       }
//
// The document's index is read as found in real files; an index that does
// not fit that layout (a chain of blocks that loops or leaves the prefix,
// packets that overlap or run past it, stream sizes that do not add up) is
// refused whole with a one-line reason.
#pragma once

#include "wpg_host.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wpghost {

// One record stream of a document's graphics packet.
struct DocumentStream {
    int index = 0;       // 1 for the first stream the index names
    uint64_t offset = 0; // of the stream's first record in the document
    uint32_t size = 0;
    // Its pictures, as listPictures() lists a WPG file: kind VectorOnly for a
    // stream of vector records only (nothing to decode), Damaged with the
    // reason for a stream that is empty or broken.
    FileContents contents;
    // The file ends inside the stream (a document cut short): only `size`
    // of its bytes are there, and contents says so. Such a stream is no
    // picture, whatever records the part that is there holds.
    bool cut = false;
};

struct Document {
    std::vector<DocumentStream> streams; // none: a document without pictures
    // Why the document's pictures are not all listed whole; empty for a whole
    // document. A document cut short: its index or its last stream is
    // incomplete; the streams the file holds whole are listed, the one it
    // ends inside is listed Damaged, with the reason. A document of more
    // pictures than a WPG file may hold (16384, a stream without bitmaps
    // counted as one): the streams past the cap are not listed. Both
    // reasons, joined by "; ", when both apply.
    std::string damage;
};

// What the first 16 bytes of a file say it is.
enum class WordPerfectFile {
    NotWordPerfect, // no 0xFF "WPC" mark (or fewer than 16 bytes)
    Graphic,        // a WPG file, for listPictures() and the filter
    Document,       // a WordPerfect 5.x document, for readDocument()
    Other,          // another WordPerfect file: otherReason says which
};

struct FileIdentity {
    WordPerfectFile kind = WordPerfectFile::NotWordPerfect;
    // For Other: "WordPerfect file of type 0x0B (not a graphic or a document)".
    std::string otherReason;
};

// Reads the first 16 bytes of `file`; throws StatusError(STATUS_OPEN_FAILED)
// when it does not open.
WPG_HOST_API FileIdentity identifyFile(const std::string &file);
WPG_HOST_API FileIdentity identifyBytes(const void *data, size_t size);

// Reads a document's index and lists the pictures of each stream. Throws
// Error with the reason when the file is not a 5.x document or its index is
// refused, StatusError(STATUS_OPEN_FAILED) when it does not open.
WPG_HOST_API Document readDocument(const std::string &file);
// The same for a document in memory, which must stay in place as long as
// any view made from it.
WPG_HOST_API Document readDocument(const void *data, size_t size);

// The bytes of the document that picture `picture` (1-based, within the
// stream) is made of after the header we put first: the stream without the
// bitmaps before that picture, as offsets in the document.
WPG_HOST_API std::vector<ByteSpan> documentPictureSpans(const DocumentStream &stream, int picture);

// A view of that picture as a WPG file: the header the saver writes, then
// what loads as documentPictureSpans() do: for picture 2 on, one colormap
// record of the colours in effect and the stream from the picture's record
// on, so that each costs what it weighs. Picture 1 of a stream is the whole
// stream.
WPG_HOST_API View documentPictureView(const std::string &file, const DocumentStream &stream,
                                      int picture);
WPG_HOST_API View documentPictureView(const void *data, const DocumentStream &stream, int picture);

// The header the views put before a stream: the file header the saver writes.
WPG_HOST_API std::vector<uint8_t> streamHeader();

} // namespace wpghost
