#pragma once
// Resolving all the link references of a note (or of a build) in one pass. Each distinct
// reference is one lookup in the stored title keys, unless the caller holds a whole-collection
// QBTitleIndex (a build does, for every note at once): building one for a single note would read
// every title to answer a handful. Both paths give the same answers.
#include "QBCore/index/lookup/QBTitleIndex.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct QBTitleResolution {
    // Reference key (QBTitleKey::key of the trimmed reference) → the one note it means.
    // References that mean no note or several are absent.
    std::unordered_map<std::string, QBUUID> byKey;
    bool usedTitleIndex = false;  // which path ran (benchmarks and tests look)

    std::optional<QBUUID> find(std::string_view reference) const;

    // `titleIndex`, when given, is used whatever the count: a build keeps one for the whole pass.
    static QBTitleResolution resolve(const std::vector<std::string>& references, QBIndexContext& context,
                                     QBTitleIndex* titleIndex = nullptr);
};
