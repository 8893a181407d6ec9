// The codec's dispatch paths in tests that run each in turn.
#pragma once

#include "codec/codec_path.hpp"

#include <vector>

namespace testenv {

// Forces one path for a scope and restores the one that was active.
class ForcedPath {
public:
    explicit ForcedPath(wpg::CodecPath path) : previous_(wpg::activeCodecPath()) {
        forced_ = wpg::forceCodecPath(path);
    }
    ~ForcedPath() { wpg::forceCodecPath(previous_); }
    ForcedPath(const ForcedPath &) = delete;
    ForcedPath &operator=(const ForcedPath &) = delete;
    bool forced() const { return forced_; }

private:
    wpg::CodecPath previous_;
    bool forced_ = false;
};

inline std::vector<wpg::CodecPath> pathsThisProcessorRuns() {
    std::vector<wpg::CodecPath> paths;
    for (const wpg::CodecPath path : wpg::kCodecPaths)
        if (wpg::processorRuns(path)) paths.push_back(path);
    return paths;
}

} // namespace testenv
