// The AVX2 path: the SSSE3 path's algorithm built with -mavx2, whose
// three-operand forms save the register copies the two-operand ones need.
#include "row_decoder_loop.hpp"
#include "row_decoder_paths.hpp"
#include "row_decoder_window.hpp"

namespace wpg {

RowStatus decodeRowAvx2(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowWith<WindowWord>(decoder, input);
}

} // namespace wpg
