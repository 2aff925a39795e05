#pragma once
// The browser app `quillbook serve` hands out: its files are bundled at build time and compiled
// into the binary, so the command stays one file and needs no install folder.
#include <optional>
#include <string_view>

struct QBAppAsset {
    std::string_view contentType;
    std::string_view bytes;  // Static storage: valid for the life of the process.
};

namespace QBAppAssets {

// The asset served at `path` ("/" is the app's page), or nothing for any other path.
std::optional<QBAppAsset> find(std::string_view path);

}  // namespace QBAppAssets
