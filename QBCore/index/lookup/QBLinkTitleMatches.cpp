#include "QBCore/index/lookup/QBLinkTitleMatches.hpp"

#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

namespace {

void addOnce(std::vector<QBUUID>& list, const QBUUID& id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

QBLinkTitleMatches QBLinkTitleMatches::find(std::string_view reference, QBIndexContext& context) {
    QBLinkTitleMatches out;
    std::string key = QBTitleKey::key(QBUnicode::trimmed(reference));
    if (key.empty()) return out;
    std::string stripped = QBTitleKey::keyWithoutExtension(key);
    // Every row carries its title's key: both lists come from one index lookup.
    auto q = context.database().prepared("SELECT id, titleKey FROM QBNote WHERE titleKey IN (?1, ?2) AND isTrashed=0 ORDER BY pk");
    q->bind(1, key).bind(2, stripped.empty() ? key : stripped);
    while (q->step()) {
        auto id = QBUUID::parse(q->text(0));
        if (!id) continue;
        std::string titleKey = q->text(1);
        if (titleKey == key) addOnce(out.exact, *id);
        else if (!stripped.empty() && titleKey == stripped) addOnce(out.withExtension, *id);
    }
    return out;
}

std::vector<QBUUID> QBLinkTitleMatches::notes() const {
    std::vector<QBUUID> out = exact;
    for (const auto& id : withExtension) addOnce(out, id);
    return out;
}

std::optional<QBUUID> QBLinkTitleMatches::unique() const {
    auto all = notes();
    if (all.size() != 1) return std::nullopt;
    return all.front();
}
