#include "stretches.hpp"

namespace fuzz {
namespace {

// Stretch lengths: the ends of short literals (16 bytes go as one block), and
// every length where a literal or a repeat is cut (125, 126) or spills into a
// second code; the last class is any length up to 1000.
constexpr uint32_t kLengths[16] = {1,   2,   3,   8,   15,  16,  17,  62,
                                   124, 125, 126, 127, 128, 251, 252, 0};
constexpr uint32_t kLongestDrawn = 1000;

} // namespace

StretchSource::StretchSource(const uint8_t *recipe, size_t size) noexcept
    : recipe_(recipe), size_(size) {
    // FNV-1a of the recipe: every byte counts towards the seed.
    uint64_t hash = 0xCBF29CE484222325u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ recipe[i]) * 0x100000001B3u;
    state_ = hash;
}

uint64_t StretchSource::random() noexcept {
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

uint8_t StretchSource::otherThan(uint8_t value) noexcept {
    return static_cast<uint8_t>(value + 1 + random() % 255);
}

void StretchSource::startStretch() noexcept {
    const uint8_t recipe = next_ < size_ ? recipe_[next_] : static_cast<uint8_t>(random());
    ++next_;
    kind_ = static_cast<Kind>(recipe % 3);
    const uint32_t length = kLengths[recipe / 3 % 16];
    left_ = length != 0 ? length : 1 + static_cast<uint32_t>(random() % kLongestDrawn);
    value_ = static_cast<uint8_t>(random());
    second_ = true;
}

void StretchSource::fill(uint8_t *out, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i) {
        if (left_ == 0) startStretch();
        --left_;
        switch (kind_) {
        case Kind::Literal:
            last_ = otherThan(last_);
            break;
        case Kind::Pairs:
            if (second_) value_ = otherThan(value_);
            second_ = !second_;
            last_ = value_;
            break;
        case Kind::Run:
            last_ = value_;
            break;
        }
        out[i] = last_;
    }
}

} // namespace fuzz
