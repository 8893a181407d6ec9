// The AVX2 path: the SSSE3 path's algorithm built with -mavx2, whose
// three-operand forms save the register copies the two-operand ones need.

// Built only with this path's features: without them the compiler would
// quietly build the same source for a lesser processor.
#if !defined(__AVX2__)
#error "this path is built with -mavx2"
#endif

#include "row_decoder_loop.hpp"
#include "row_decoder_paths.hpp"
#include "row_decoder_window.hpp"

namespace wpg::detail {

RowStatus decodeRowAvx2(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowWith<WindowWord>(decoder, input);
}

} // namespace wpg::detail
