// Processors without the x86 paths: every path name runs the portable one
// (processorRuns never reports them, so only a direct call gets here).
#include "row_decoder_paths.hpp"

namespace wpg::detail {

RowStatus decodeRowSse2(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowPortable(decoder, input);
}
RowStatus decodeRowSsse3(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowPortable(decoder, input);
}
RowStatus decodeRowAvx2(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowPortable(decoder, input);
}

} // namespace wpg::detail
