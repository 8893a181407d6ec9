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
    const wpghost::FileIdentity identity = wpghost::identifyFile(path);
    if (identity.kind == wpghost::WordPerfectFile::Other)
        throw std::runtime_error(identity.otherReason);
    try {
        if (identity.kind == wpghost::WordPerfectFile::Document)
            return wpghost::sourcePicturesOf(wpghost::readDocument(path));
        return wpghost::sourcePicturesOf(wpghost::listPictures(path));
    } catch (const wpghost::StatusError &) {
        throw;
    } catch (const wpghost::Error &error) {
        throw std::runtime_error(error.what());
    }
}

size_t bitmapCount(const SourcePictures &pictures) {
    size_t count = 0;
    for (const SourcePicture &picture : pictures.pictures)
        if (picture.bitmap) ++count;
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

PictureBytes pictureBytes(const std::string &path, const SourcePictures &pictures,
                          const SourcePicture &picture, bool alone) {
    return wpghost::pictureBytes(pictures, picture, fileSize(path), alone);
}

} // namespace wpgtool
