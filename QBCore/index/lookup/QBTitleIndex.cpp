#include "QBCore/index/lookup/QBTitleIndex.hpp"

#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

namespace {
const std::vector<QBUUID> kNoIDs;
}

void QBTitleIndex::build() {
    byTitle_.emplace();
    titleByNote_.clear();
    auto q = context.database().prepared("SELECT id, title, titleKey FROM QBNote WHERE isTrashed=0 ORDER BY pk");
    while (q->step()) {
        auto id = QBUUID::parse(q->text(0));
        if (!id || titleByNote_.contains(*id)) continue;  // a copied file's second row adds nothing
        std::string title = q->text(1);
        (*byTitle_)[q->text(2)].push_back(*id);
        titleByNote_.emplace(*id, std::move(title));
    }
}

const std::vector<QBUUID>& QBTitleIndex::notes(const std::string& titleKey) {
    if (!byTitle_) build();
    auto it = byTitle_->find(titleKey);
    return it == byTitle_->end() ? kNoIDs : it->second;
}

std::optional<QBUUID> QBTitleIndex::lookup(std::string_view title) {
    const auto& found = notes(QBTitleKey::key(title));
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

QBLinkTitleMatches QBTitleIndex::matches(std::string_view reference) {
    QBLinkTitleMatches out;
    std::string key = QBTitleKey::key(QBUnicode::trimmed(reference));
    if (key.empty()) return out;
    out.exact = notes(key);
    std::string stripped = QBTitleKey::keyWithoutExtension(key);
    if (!stripped.empty()) out.withExtension = notes(stripped);
    return out;
}

std::optional<std::string> QBTitleIndex::title(const QBUUID& note) {
    if (!byTitle_) build();
    auto it = titleByNote_.find(note);
    if (it == titleByNote_.end()) return std::nullopt;
    return it->second;
}

void QBTitleIndex::remove(const QBUUID& note) {
    auto it = titleByNote_.find(note);
    if (it == titleByNote_.end()) return;
    auto bucket = byTitle_->find(QBTitleKey::key(it->second));
    if (bucket != byTitle_->end()) {
        std::erase(bucket->second, note);
        if (bucket->second.empty()) byTitle_->erase(bucket);
    }
    titleByNote_.erase(it);
}

void QBTitleIndex::noteChanged(const QBUUID& note, std::optional<std::string> title) {
    if (!byTitle_) return;  // built later, from the store as it is then
    remove(note);
    if (!title) return;
    (*byTitle_)[QBTitleKey::key(*title)].push_back(note);
    titleByNote_.emplace(note, std::move(*title));
}

void QBTitleIndex::invalidate() {
    byTitle_.reset();
    titleByNote_.clear();
}
