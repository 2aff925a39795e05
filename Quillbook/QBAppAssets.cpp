#include "Quillbook/QBAppAssets.hpp"

#include <cstddef>

// Defined by the generated source.
struct QBAppAssetEntry {
    const char* path;
    const char* contentType;
    const unsigned char* bytes;
    std::size_t size;
};
extern const QBAppAssetEntry kQBAppAssets[];
extern const std::size_t kQBAppAssetCount;

std::optional<QBAppAssets::Asset> QBAppAssets::find(std::string_view path) {
    for (std::size_t i = 0; i < kQBAppAssetCount; ++i) {
        const auto& a = kQBAppAssets[i];
        if (path == a.path) return Asset{a.contentType, {reinterpret_cast<const char*>(a.bytes), a.size}};
    }
    return std::nullopt;
}
