#include "shared_filter.hpp"

#include "memory_errors.hpp"

#include <memory>
#include <mutex>

namespace wpgmemory {

const wpghost::Filter &sharedFilter() {
    static std::mutex lock;
    // Never destroyed: a thread may still be loading when the process exits,
    // and unloading the filter under it would pull its code away.
    static wpghost::Filter *filter = nullptr;
    const std::lock_guard<std::mutex> guard(lock);
    if (filter == nullptr) {
        try {
            filter = new wpghost::Filter(wpghost::Filter::open());
        } catch (const wpghost::Error &failure) {
            throw Failure(WPGM_NO_FILTER, failure.what());
        }
    }
    return *filter;
}

} // namespace wpgmemory
