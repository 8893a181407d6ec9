#include "loader.hpp"

namespace wpg {

// Placeholder until the loader lands.
int32_t loadBitmap(const LoadRequest &) noexcept {
    return STATUS_BAD_FORMAT;
}

} // namespace wpg
