// The SSE2 path: the word loop with its 64-bit words in vector registers,
// where a 32-bit build does their shifts in one instruction each instead of
// emulating them in pairs of 32-bit registers. Built with -msse2.

// Built only with this path's features: without them the compiler would
// quietly build the same source for a lesser processor.
#if !defined(__SSE2__)
#error "this path is built with -msse2"
#endif

#include "row_decoder_loop.hpp"
#include "row_decoder_paths.hpp"
#include "row_decoder_sse2_word.hpp"

namespace wpg::detail {

RowStatus decodeRowSse2(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowWith<Sse2Word>(decoder, input);
}

} // namespace wpg::detail
