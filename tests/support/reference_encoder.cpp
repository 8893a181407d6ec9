#include "reference_encoder.hpp"

namespace wpgtest {

// Count the equal neighbours from p (at most 125); none, and room in the
// literal: the byte joins it; otherwise flush the literal, and code a repeat
// of the run when there is one. The literal is flushed at the end of the row.
Bytes referenceEncode(const uint8_t *row, size_t n, bool complement) {
    const auto data = [complement](uint8_t b) { return static_cast<uint8_t>(complement ? ~b : b); };
    Bytes out;
    Bytes pending;
    const auto flush = [&] {
        if (pending.empty()) return;
        out.push_back(static_cast<uint8_t>(pending.size()));
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    };
    size_t p = 0;
    while (p < n) {
        size_t j = 0;
        while (j < 125 && p + j < n - 1 && row[p + j] == row[p + j + 1])
            ++j;
        if (j == 0 && pending.size() < 125) {
            pending.push_back(data(row[p]));
            ++p;
            continue;
        }
        flush();
        if (j > 0) {
            out.push_back(static_cast<uint8_t>(0x80 | (j + 1)));
            out.push_back(data(row[p + j]));
            p += j + 1;
        }
    }
    flush();
    return out;
}

} // namespace wpgtest
