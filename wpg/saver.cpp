#include "saver.hpp"

namespace wpg {

// Placeholder until the saver lands.
int32_t saveBitmap(SaveRequest &) noexcept {
    return STATUS_BAD_BITS_PER_PIXEL;
}

} // namespace wpg
