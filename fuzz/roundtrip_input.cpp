/*
 * Turns the raw bytes of an input into a RoundTripImage and back. The head takes 22 bytes, then
 * come 48 palette bytes if paletteKind is above 1, and what is left is pixels. Reader and writer
 * list the fields separately, so a change of order or width in one must be made in the other.
 */
#include "roundtrip_input.hpp"

#include "fuzz_support.hpp"

namespace fuzz {

RoundTripImage readRoundTripImage(const uint8_t *data, size_t size) {
    HeadReader in(data, size);
    RoundTripImage image;
    image.depthChoice = in.u8();
    image.width = in.u16();
    image.height = in.u16();
    image.rowOrder = in.u8();
    image.xResolution = in.u16();
    image.yResolution = in.u16();
    image.resolutionHigh = in.u8();
    image.colorCount = in.u16();
    image.paletteKind = in.u8();
    image.fault = in.u8();
    image.faultAt = in.u16();
    image.faultBytes = in.u16();
    image.faultValue = static_cast<int8_t>(in.u8());
    image.readBufferSize = in.u16();
    if (image.paletteKind > 1) {
        for (size_t i = 0; i < RoundTripImage::kPaletteBytes; ++i)
            image.paletteBytes.push_back(in.u8());
    }
    image.pixels.assign(in.rest(), in.rest() + in.restSize());
    return image;
}

std::vector<uint8_t> writeRoundTripImage(const RoundTripImage &image) {
    std::vector<uint8_t> out;
    const auto u8 = [&out](uint32_t v) { out.push_back(static_cast<uint8_t>(v)); };
    // Low byte first: 300 goes out as the hex bytes 2C 01.
    const auto u16 = [&u8](uint32_t v) {
        u8(v);
        u8(v >> 8);
    };
    u8(image.depthChoice);
    u16(image.width);
    u16(image.height);
    u8(image.rowOrder);
    u16(image.xResolution);
    u16(image.yResolution);
    u8(image.resolutionHigh);
    u16(image.colorCount);
    u8(image.paletteKind);
    u8(image.fault);
    u16(image.faultAt);
    u16(image.faultBytes);
    u8(static_cast<uint8_t>(image.faultValue));
    u16(image.readBufferSize);
    if (image.paletteKind > 1) {
        // Pads a short palette with zeros and cuts a long one, so that with a palette the pixels
        // start at byte 70.
        for (size_t i = 0; i < RoundTripImage::kPaletteBytes; ++i)
            u8(i < image.paletteBytes.size() ? image.paletteBytes[i] : 0);
    }
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return out;
}

} // namespace fuzz
