// wpghost::View: a registered view, unregistered with the object.
#include "wpg_host.hpp"

#include <utility>

namespace wpghost {

// Ties one kernel registration to each object: a non-null name_ is one this object must
// unregister, and null marks an object moved from or released.
View::View(const std::vector<KrnViewRange> &ranges)
    : name_(krnRegisterView(ranges.data(), static_cast<uint32_t>(ranges.size()))) {
    if (name_ == nullptr)
        throw Error("the kernel refused a range of the view (a file that does not open or is "
                    "shorter than the range, or memory that is missing)");
}

// The bytes sit in a heap-held vector, so their address, which the ranges are given, stays the
// same when the View moves.
View::View(std::vector<KrnViewRange> ranges, std::vector<uint8_t> owned)
    : owned_(std::make_unique<std::vector<uint8_t>>(std::move(owned))) {
    for (KrnViewRange &range : ranges)
        if (range.Kind == KRN_VIEW_MEMORY && range.Memory == nullptr) range.Memory = owned_->data();
    // The temporary registers the ranges or throws; release() empties it, so its destructor leaves
    // the registration standing.
    name_ = View(ranges).release();
}

const char *View::release() noexcept {
    return std::exchange(name_, nullptr);
}

View::View(View &&other) noexcept
    : name_(std::exchange(other.name_, nullptr)), owned_(std::move(other.owned_)) {}

View &View::operator=(View &&other) noexcept {
    if (this != &other) {
        // Unregistering comes before owned_ is replaced, since the old ranges may point into those
        // bytes.
        if (name_ != nullptr) krnUnregisterView(name_);
        name_ = std::exchange(other.name_, nullptr);
        owned_ = std::move(other.owned_);
    }
    return *this;
}

View::~View() {
    if (name_ != nullptr) krnUnregisterView(name_);
}

} // namespace wpghost
