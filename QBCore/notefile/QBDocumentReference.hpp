#pragma once
// A light description of a note file for lists and change events.
#include "QBCore/notefile/QBDocumentFile.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

struct QBDocumentReference {
    QBUUID id;
    std::string title;
    std::filesystem::path fileURL;
    QBInstant modifiedDate{};
    std::int64_t fileSize = 0;
    std::string snippet;        // the body's first 100 characters on one line
    std::string contentDigest;  // empty until the sync engine computes one

    static QBDocumentReference from(const QBDocumentFile& file);
    // The first 100 user-perceived characters of the body, line feeds as spaces, trimmed of
    // spaces and tabs.
    static std::string makeSnippet(std::string_view body);
    friend bool operator==(const QBDocumentReference&, const QBDocumentReference&) = default;
};
