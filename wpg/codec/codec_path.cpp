#include "codec_path.hpp"

#include <atomic>
#include <cstring>

namespace wpg {
namespace {

// The one piece of state the codec keeps between calls: which path was
// chosen. It only ever holds a path the processor runs, so a thread that
// reads it before another's first choice lands merely makes the same choice
// again. kUnchosen is no path.
constexpr uint8_t kUnchosen = 0xFF;
std::atomic<uint8_t> chosenPath{kUnchosen};

CodecPath fastestPath() noexcept {
    CodecPath best = CodecPath::Portable;
    for (const CodecPath path : kCodecPaths)
        if (processorRuns(path)) best = path;
    return best;
}

} // namespace

const char *codecPathName(CodecPath path) noexcept {
    switch (path) {
    case CodecPath::Portable:
        return "portable";
    case CodecPath::Sse2:
        return "sse2";
    case CodecPath::Ssse3:
        return "ssse3";
    case CodecPath::Avx2:
        return "avx2";
    }
    return "?";
}

bool codecPathNamed(const char *name, CodecPath &path) noexcept {
    for (const CodecPath candidate : kCodecPaths) {
        if (std::strcmp(name, codecPathName(candidate)) == 0) {
            path = candidate;
            return true;
        }
    }
    return false;
}

bool processorRuns(CodecPath path) noexcept {
#if defined(__i386__) || defined(__x86_64__)
    // Reads what the C runtime found with cpuid at start-up (the AVX2 answer
    // includes the operating system's saving of the 256-bit registers);
    // calling the set-up again first makes it safe before constructors run.
    __builtin_cpu_init();
    switch (path) {
    case CodecPath::Portable:
        return true;
    case CodecPath::Sse2:
        return __builtin_cpu_supports("sse2");
    case CodecPath::Ssse3:
        return __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
    case CodecPath::Avx2:
        // BMI too, which the encoder's AVX2 build uses: every processor with
        // AVX2 has it, but a virtual machine may hide it.
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2") &&
               __builtin_cpu_supports("bmi");
    }
    return false;
#else
    return path == CodecPath::Portable;
#endif
}

CodecPath activeCodecPath() noexcept {
    uint8_t path = chosenPath.load(std::memory_order_relaxed);
    if (path == kUnchosen) {
        path = static_cast<uint8_t>(fastestPath());
        chosenPath.store(path, std::memory_order_relaxed);
    }
    return static_cast<CodecPath>(path);
}

bool forceCodecPath(CodecPath path) noexcept {
    if (!processorRuns(path)) return false;
    chosenPath.store(static_cast<uint8_t>(path), std::memory_order_relaxed);
    return true;
}

} // namespace wpg
