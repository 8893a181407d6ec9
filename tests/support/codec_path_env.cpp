/*
 * Forces the codec path that the environment names and lists those the processor can run; `main`
 * tries the listing first, so a listing run exits before any path is forced.
 */
#include "codec_path_env.hpp"

#include "codec/codec_path.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testenv {

bool forceCodecPathFromEnvironment() {
    const char *name = std::getenv("WPG_CODEC_PATH");
    // Unset and empty both count as no choice: dispatch stays as it was and the run goes on.
    if (name == nullptr || *name == '\0') return true;
    wpg::CodecPath path;
    if (!wpg::codecPathNamed(name, path)) {
        std::fprintf(stderr, "WPG_CODEC_PATH=%s names no codec path\n", name);
        return false;
    }
    if (!wpg::forceCodecPath(path)) {
        std::fprintf(stderr, "WPG_CODEC_PATH=%s: this processor cannot run it\n", name);
        return false;
    }
    return true;
}

bool listCodecPaths(int argc, char **argv) {
    if (argc != 2 || std::strcmp(argv[1], "--codec-paths") != 0) return false;
    for (const wpg::CodecPath path : wpg::kCodecPaths)
        if (wpg::processorRuns(path)) std::printf("%s\n", wpg::codecPathName(path));
    return true;
}

} // namespace testenv
