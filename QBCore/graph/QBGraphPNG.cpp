#include "QBCore/graph/QBGraphPNG.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

namespace {

struct HandleRelease {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its font cache for the life of the process and frees it only at exit through
// FcFini, which must not run while cairo may still hold fonts. LeakSanitizer would report that
// cache on every PNG; anything of ours that leaks is still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

std::string QBGraphPNG::render(std::string_view svg) {
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleRelease> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (!handle) {
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw QBGraphPNGError("The graph's SVG could not be read for the PNG: " + message);
    }
    gdouble width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || width < 1 || height < 1 || width > 20000 || height > 20000)
        throw QBGraphPNGError("The graph's SVG has no usable size for a PNG");
    const int w = static_cast<int>(std::ceil(width)), h = static_cast<int>(std::ceil(height));
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw QBGraphPNGError("No memory for a PNG of " + std::to_string(w) + "×" + std::to_string(h));
    {
        std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
        const RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
            std::string message = error ? error->message : "unknown error";
            if (error) g_error_free(error);
            throw QBGraphPNGError("The graph's SVG could not be drawn: " + message);
        }
    }
    cairo_surface_flush(surface.get());
    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), append, &png) != CAIRO_STATUS_SUCCESS)
        throw QBGraphPNGError("The PNG could not be encoded");
    return png;
}
