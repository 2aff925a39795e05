#pragma once
// Resolving all the link references of a note (or of a build) in one pass. Up to 40 distinct
// references are looked up one query each; above that one whole-collection QBTitleIndex is
// cheaper. Both paths give the same answers.
#include "QBCore/index/QBTitleIndex.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct QBTitleResolution {
    static constexpr std::size_t kSingleLookupLimit = 40;

    // Reference key (QBTitleKey::key of the trimmed reference) → the one note it means.
    // References that mean no note or several are absent.
    std::unordered_map<std::string, QBUUID> byKey;
    bool usedTitleIndex = false;  // which path ran (benchmarks and tests look)

    std::optional<QBUUID> find(std::string_view reference) const;

    // `titleIndex`, when given, is used whatever the count: a build keeps one for the whole pass.
    static QBTitleResolution resolve(const std::vector<std::string>& references, QBIndexContext& context,
                                     QBTitleIndex* titleIndex = nullptr);
};
