// The row decoder once per dispatch path, each built for its processor
// features in its own source file; decodeRow picks one by activeCodecPath().
// A path the build leaves out is the portable one under that name.
#pragma once

#include "codec/row_decoder.hpp"

namespace wpg::detail {

RowStatus decodeRowPortable(RowDecoder &decoder, CodedInput &input) noexcept;
RowStatus decodeRowSse2(RowDecoder &decoder, CodedInput &input) noexcept;
RowStatus decodeRowSsse3(RowDecoder &decoder, CodedInput &input) noexcept;
RowStatus decodeRowAvx2(RowDecoder &decoder, CodedInput &input) noexcept;

} // namespace wpg::detail
