// A long stream of pixel bytes grown from a few input bytes, in the shapes
// the row encoder codes differently: literals (no two neighbours equal),
// pairs (two equal bytes, then two others) and runs of one value, their
// lengths drawn near the encoder's limits (a literal's 125 bytes, a repeat's
// 126) as often as anywhere else. The input's bytes describe the first
// stretches one each; a generator seeded from them goes on from there, so a
// small input fills many output blocks and a mutation of one byte moves
// every stretch after it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

class StretchSource {
public:
    StretchSource(const uint8_t *recipe, size_t size) noexcept;

    // The next `count` bytes of the stream.
    void fill(uint8_t *out, size_t count) noexcept;

private:
    enum class Kind : uint8_t { Literal, Pairs, Run };
    void startStretch() noexcept;
    uint64_t random() noexcept;
    uint8_t otherThan(uint8_t value) noexcept;

    const uint8_t *recipe_;
    size_t size_;
    size_t next_ = 0;
    uint64_t state_;
    Kind kind_ = Kind::Literal;
    uint32_t left_ = 0;  // bytes of the stretch still to give
    uint8_t value_ = 0;  // the run's or the current pair's value
    bool second_ = true; // the pair's second byte was given
    uint8_t last_ = 0;   // the byte given last
};

} // namespace fuzz
