/*
 * Turns a picture from a listed WPG2 file into packed rows, or into a refusal text, where an empty
 * string means success. The layout comes first, since it bounds the size before memory is
 * allocated and fixes the exact length the output must have. The pixels are then expanded from
 * run-length codes or copied as they stand. Decoding by number lists the file first and hands the
 * chosen entry to the same steps.
 */
#include "decode.hpp"

#include "wpg2_format.hpp"

#include <cstring>

namespace wpg::wpg2 {

std::string layoutOf(const Picture &picture, size_t maxPixelBytes, PixelLayout &layout) {
    if (!picture.decodable()) return picture.refusal;
    return pixelLayout(picture.width, picture.height, picture.bitsPerPixel, maxPixelBytes, layout);
}

std::string decodePixels(std::span<const uint8_t> file, const Picture &picture,
                         const PixelLayout &layout, std::span<uint8_t> out) {
    if (!picture.decodable()) return picture.refusal;
    if (out.size() != layout.totalBytes)
        return "a block of " + std::to_string(out.size()) + " bytes for a picture of " +
               std::to_string(layout.totalBytes);
    // The offset is tested first so that the subtraction cannot wrap. In a 100-byte file, offset
    // 90 leaves 10 bytes, so a length of 20 is refused.
    if (picture.pixelsOffset > file.size() ||
        picture.pixelsLength > file.size() - picture.pixelsOffset)
        return "picture " + std::to_string(picture.index) + " lies past the end of the file";
    const std::span<const uint8_t> pixels =
        file.subspan(picture.pixelsOffset, picture.pixelsLength);
    if (picture.compression == kRunLength)
        return decodeRunLength(pixels, picture.pixelsOffset, layout.rowBytes, out);
    size_t start = 0;
    std::string refusal = uncompressedRowsStart(pixels, picture.pixelsOffset, layout, start);
    if (!refusal.empty()) return refusal;
    // A picture of zero width or height has no bytes, and memcpy must not be given the null
    // pointers that empty spans may hold.
    if (!out.empty()) std::memcpy(out.data(), pixels.data() + start, out.size());
    return {};
}

Decoding decodePicture(std::span<const uint8_t> file, const Picture &picture,
                       size_t maxPixelBytes) {
    Decoding decoding;
    DecodedPicture &decoded = decoding.picture;
    decoding.refusal = layoutOf(picture, maxPixelBytes, decoded.layout);
    if (!decoding.ok()) return decoding;
    decoded.pixels.resize(decoded.layout.totalBytes);
    decoding.refusal = decodePixels(file, picture, decoded.layout, decoded.pixels);
    if (!decoding.ok()) {
        // Drops the layout and the partly written rows, so a refusal carries no picture.
        decoding.picture = DecodedPicture{};
        return decoding;
    }
    decoded.palette = picture.palette;
    decoded.xResolution = picture.xResolution;
    decoded.yResolution = picture.yResolution;
    return decoding;
}

Decoding decodePicture(std::span<const uint8_t> file, int index, size_t maxPixelBytes) {
    Listing listing = listPictures(file);
    if (index < 1 || static_cast<size_t>(index) > listing.pictures.size()) {
        Decoding decoding;
        decoding.refusal = "there is no picture " + std::to_string(index) + " among " +
                           std::to_string(listing.pictures.size());
        // An incomplete listing matters only here: pictures it did list can still be decoded.
        if (!listing.complete()) decoding.refusal += " (" + listing.refusal + ")";
        return decoding;
    }
    return decodePicture(file, listing.pictures[static_cast<size_t>(index - 1)], maxPixelBytes);
}

} // namespace wpg::wpg2
