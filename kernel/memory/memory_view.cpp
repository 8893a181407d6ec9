/*
 * Ties the kernel's registration of a list of byte ranges to the lifetime of an object.
 */
#include "memory_view.hpp"

#include "memory_errors.hpp"

namespace wpgmemory {

RegisteredView::RegisteredView(const std::vector<KrnViewRange> &ranges)
    : name_(krnRegisterView(ranges.data(), static_cast<uint32_t>(ranges.size()))) {
    // Throwing here means the destructor does not run, so a null name is never unregistered.
    if (name_ == nullptr) throw Failure(WPGM_NO_MEMORY, "the kernel could not make a view");
}

RegisteredView::RegisteredView(const void *bytes, size_t size)
    : RegisteredView(std::vector<KrnViewRange>{
          {KRN_VIEW_MEMORY, bytes, -1, nullptr, 0, static_cast<uint64_t>(size)}}) {}

RegisteredView::~RegisteredView() {
    krnUnregisterView(name_);
}

} // namespace wpgmemory
