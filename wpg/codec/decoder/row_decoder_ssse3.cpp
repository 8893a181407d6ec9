// The SSSE3 path: code boundaries found a window at a time with byte
// shuffles (row_decoder_window.hpp), the word loop with SSE2 registers
// around it. Built with -mssse3.

// Built only with this path's features: without them the compiler would
// quietly build the same source for a lesser processor.
#if !defined(__SSSE3__)
#error "this path is built with -mssse3"
#endif

#include "row_decoder_loop.hpp"
#include "row_decoder_paths.hpp"
#include "row_decoder_window.hpp"

namespace wpg::detail {

RowStatus decodeRowSsse3(RowDecoder &decoder, CodedInput &input) noexcept {
    return decodeRowWith<WindowWord>(decoder, input);
}

} // namespace wpg::detail
