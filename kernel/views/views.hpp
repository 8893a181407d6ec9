// The kernel's side of views (see wpg_views.h): krnOpen asks here first.
#pragma once

#include <cstdint>

namespace wpgkernel {

// When `name` is the name of a registered view, opens it for reading (or
// refuses any other kind of open) and returns true, with the handle, or -1,
// in `handle`. False for every other name, which is then a path.
bool openIfView(const char *name, int32_t flags, int32_t &handle) noexcept;

} // namespace wpgkernel
