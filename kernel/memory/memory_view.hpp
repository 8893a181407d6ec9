// A caller's bytes registered as a view for as long as an object lives.
#pragma once

#include "wpg_views.h"

#include <cstddef>
#include <vector>

namespace wpgmemory {

class RegisteredView {
public:
    // Throws a Failure (no memory) when the kernel refuses the ranges.
    explicit RegisteredView(const std::vector<KrnViewRange> &ranges);
    RegisteredView(const void *bytes, size_t size);
    ~RegisteredView();
    RegisteredView(const RegisteredView &) = delete;
    RegisteredView &operator=(const RegisteredView &) = delete;

    // The name to pass as a request's FileName, the pointer itself.
    const char *name() const noexcept { return name_; }

private:
    const char *name_;
};

} // namespace wpgmemory
