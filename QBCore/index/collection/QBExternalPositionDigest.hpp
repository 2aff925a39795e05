#pragma once
// A cheap fingerprint of a file: its size and content modification date, read from the file's
// attributes without opening it. Two equal values mean "most likely unchanged"; the content
// digest is the proof.
#include "QBCore/index/collection/QBModificationDate.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct QBExternalPositionDigest {
    std::uint64_t size = 0;
    QBFileTime modificationDate{};
    bool operator==(const QBExternalPositionDigest&) const = default;

    // None when the file does not exist or cannot be examined.
    static std::optional<QBExternalPositionDigest> of(const std::filesystem::path& location);
    // "size:seconds.nanoseconds", for logs and for storing beside a row.
    std::string text() const;
};
