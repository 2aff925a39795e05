#include "QBCore/index/lookup/QBTitleResolution.hpp"

#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <set>

std::optional<QBUUID> QBTitleResolution::find(std::string_view reference) const {
    auto it = byKey.find(QBTitleKey::key(QBUnicode::trimmed(reference)));
    if (it == byKey.end()) return std::nullopt;
    return it->second;
}

QBTitleResolution QBTitleResolution::resolve(const std::vector<std::string>& references, QBIndexContext& context,
                                             QBTitleIndex* titleIndex) {
    // Distinct by key, keeping one spelling of each to look up.
    std::unordered_map<std::string, std::string> distinct;
    for (const auto& reference : references) {
        std::string trimmed = QBUnicode::trimmed(reference);
        std::string key = QBTitleKey::key(trimmed);
        if (!key.empty()) distinct.emplace(std::move(key), std::move(trimmed));
    }
    QBTitleResolution out;
    out.usedTitleIndex = titleIndex != nullptr;
    for (const auto& [key, reference] : distinct) {
        auto matches = titleIndex ? titleIndex->matches(reference) : QBLinkTitleMatches::find(reference, context);
        if (auto note = matches.unique()) out.byKey.emplace(key, *note);
    }
    return out;
}
