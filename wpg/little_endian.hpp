// Little-endian fields of a WPG file, read and written byte by byte so that
// neither alignment nor the host's byte order matters.
#pragma once

#include <cstdint>

namespace wpg {

inline uint16_t readLe16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void writeLe16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace wpg
