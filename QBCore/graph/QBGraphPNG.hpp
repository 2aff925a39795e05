#pragma once
// The graph's picture as PNG: the SVG document drawn by librsvg onto a cairo image surface of
// the SVG's own size, encoded by cairo.
#include <stdexcept>
#include <string>
#include <string_view>

struct QBGraphPNGError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace QBGraphPNG {
// PNG bytes of an SVG document that gives its width and height. Throws QBGraphPNGError.
std::string render(std::string_view svg);
}  // namespace QBGraphPNG
