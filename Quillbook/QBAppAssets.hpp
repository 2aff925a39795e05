#pragma once
// The app's static files, compiled into the binary so `quillbook serve` is one file. The table
// is generated at build time from the folder QB_APP_ASSETS_DIR names (cmake/QBEmbedAssets.cmake).
#include <optional>
#include <string_view>

namespace QBAppAssets {
struct Asset {
    std::string_view contentType;
    std::string_view bytes;
};
// `path` as requested, with its leading slash ("/index.html", "/app.js").
std::optional<Asset> find(std::string_view path);
}  // namespace QBAppAssets
