// A loaded bitmap as a cairo image surface, each pixel its palette colour.
#pragma once

#include "wpg_host.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace wpgrender {

class BitmapSurface {
public:
    // Null (get()) when cairo cannot make a surface of that size.
    explicit BitmapSurface(const wpghost::Image &image);
    ~BitmapSurface();
    BitmapSurface(const BitmapSurface &) = delete;
    BitmapSurface &operator=(const BitmapSurface &) = delete;
    cairo_surface_t *get() const { return surface_; }

private:
    cairo_surface_t *surface_ = nullptr;
};

} // namespace wpgrender
