// Releases a resource when the scope ends, unless dismissed. Guards declared
// in acquisition order release in reverse order; where a path needs another
// order, it releases explicitly and dismisses the guard.
#pragma once

#include <utility>

namespace wpg {

template <typename Release>
class ScopeGuard {
public:
    explicit ScopeGuard(Release release) noexcept : release_(std::move(release)) {}
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    ~ScopeGuard() {
        if (active_) release_();
    }

    // Releases now instead of at the end of the scope.
    void releaseNow() noexcept {
        if (active_) {
            active_ = false;
            release_();
        }
    }
    void dismiss() noexcept { active_ = false; }

private:
    Release release_;
    bool active_ = true;
};

} // namespace wpg
