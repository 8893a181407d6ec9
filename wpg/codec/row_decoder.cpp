/*
 * Picks a decoding loop afresh for each row and passes the caller's decoder and input straight
 * through.
 */
#include "row_decoder.hpp"

#include "codec/decoder/row_decoder_paths.hpp"
#include "codec_path.hpp"

namespace wpg {

RowStatus decodeRow(RowDecoder &decoder, CodedInput &input) noexcept {
    switch (activeCodecPath()) {
    case CodecPath::Portable:
        // Leaves the switch for the portable call below, which also catches any value without a
        // case.
        break;
    case CodecPath::Sse2:
        return detail::decodeRowSse2(decoder, input);
    case CodecPath::Ssse3:
        return detail::decodeRowSsse3(decoder, input);
    case CodecPath::Avx2:
        return detail::decodeRowAvx2(decoder, input);
    }
    return detail::decodeRowPortable(decoder, input);
}

} // namespace wpg
