// Which of the codec's hot-loop implementations runs: the portable one, which
// every processor can run, or one of the faster ones written for processor
// features found at run time. Every path gives the same bytes; they differ in
// speed only. The choice is made once per process, on first use, from what
// the processor reports, and the row decoder (and any other hot loop that
// comes to have paths) dispatches on it.
#pragma once

#include <cstdint>

namespace wpg {

// In order of preference: each path needs the features of those before it.
enum class CodecPath : uint8_t {
    Portable, // plain C++, no processor feature assumed
    Sse2,     // 128-bit integer vectors (the x86-64 baseline)
    Ssse3,    // byte shuffles (pshufb)
    Avx2,     // the SSSE3 algorithm in 3-operand VEX form, and BMI
};

inline constexpr CodecPath kCodecPaths[] = {CodecPath::Portable, CodecPath::Sse2, CodecPath::Ssse3,
                                            CodecPath::Avx2};

const char *codecPathName(CodecPath path) noexcept; // "portable", "sse2", ...

// Finds the path named `name`; false when no path has that name.
bool codecPathNamed(const char *name, CodecPath &path) noexcept;

// Whether this processor (and its operating system) can run `path`.
bool processorRuns(CodecPath path) noexcept;

// The path the hot loops take: the one forced last, or else the fastest the
// processor runs, found on first use and kept.
CodecPath activeCodecPath() noexcept;

// For tests and benchmarks only (the filter itself has no configuration):
// makes every later call take `path`. Refuses, returning false, a path the
// processor cannot run.
bool forceCodecPath(CodecPath path) noexcept;

} // namespace wpg
