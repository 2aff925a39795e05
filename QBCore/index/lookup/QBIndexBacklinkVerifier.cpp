#include "QBCore/index/lookup/QBIndexBacklinkVerifier.hpp"

#include "QBCore/index/lookup/QBLinkTitleMatches.hpp"
#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/platform/QBUnicode.hpp"

QBBacklinkState QBBacklinkVerification::state(std::string_view reference, const std::optional<QBUUID>& targetNoteID,
                                              QBIndexContext& context) {
    auto notes = QBLinkTitleMatches::find(reference, context).notes();
    if (notes.size() == 1) return QBBacklinkState::verified(notes.front());
    if (notes.size() > 1) return QBBacklinkState::multipleTargets();
    if (targetNoteID) {
        auto rows = context.notes(*targetNoteID);
        if (!rows.empty() && std::all_of(rows.begin(), rows.end(), [](const QBNote& n) { return n.isTrashed; }))
            return QBBacklinkState::trashed();
    }
    std::string key = QBTitleKey::key(QBUnicode::trimmed(reference));
    if (key.empty()) return QBBacklinkState::noTarget();
    auto q = context.database().prepared("SELECT 1 FROM QBNote WHERE titleKey=?1 AND isTrashed=1 LIMIT 1");
    q->bind(1, key);
    return q->step() ? QBBacklinkState::trashed() : QBBacklinkState::noTarget();
}

QBBacklinkState QBIndexBacklinkVerifier::verify(std::string_view targetNoteReference, const std::optional<QBUUID>& targetNoteID) {
    std::lock_guard guard(lock_);
    if (!context_) context_ = store_->newContext();
    return QBBacklinkVerification::state(targetNoteReference, targetNoteID, *context_);
}
