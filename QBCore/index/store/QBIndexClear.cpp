#include "QBCore/index/store/QBIndexClear.hpp"

#include "QBCore/platform/QBLog.hpp"

namespace {

// Foreign keys off for one connection while it empties tables; only possible outside a
// transaction (the pragma does nothing inside one).
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(QBIndexContext& context) : context_(context), active_(!context.inTransaction()) {
        if (active_) context_.database().exec("PRAGMA foreign_keys=OFF");
    }
    ~ForeignKeysOff() {
        if (!active_) return;
        try {
            context_.database().exec("PRAGMA foreign_keys=ON");
        } catch (const std::exception& e) {
            QB_LOG_ERROR("index", "Could not switch foreign keys on again: %{public}s", e.what());
        }
    }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

private:
    QBIndexContext& context_;
    const bool active_;
};

}  // namespace

bool QBIndexClear::clearAll(QBIndexContext& context) {
    // Everything goes, so nothing needs cascading and the full-text table is emptied whole:
    // without triggers and (outside a transaction) foreign keys, each table is dropped in one
    // step instead of row by row with every cascade and full-text deletion a row brings.
    // Children go before parents, so nothing cascades when the keys stay on.
    QBIndexContext::TriggersSuspended triggersOff(context);
    ForeignKeysOff keysOff(context);
    try {
        context.performWrite([&] {
            context.database().exec("DELETE FROM QBNoteTag");
            context.deleteAll(QBIndexEntity::backLink);
            context.deleteAll(QBIndexEntity::task);
            context.deleteAll(QBIndexEntity::note);
            context.deleteAll(QBIndexEntity::tag);
            context.clearSearch();
        });
        return true;
    } catch (const std::exception& e) {
        QB_LOG_ERROR("index", "Batch clear failed: %{public}s", e.what());
    }
    context.performWrite([&] {
        context.database().exec("DELETE FROM QBNoteTag");
        for (auto entity : {QBIndexEntity::backLink, QBIndexEntity::task, QBIndexEntity::note, QBIndexEntity::tag})
            for (QBRowID row : context.rowIDs(entity)) context.deleteRow(entity, row);
        context.clearSearch();
    });
    return false;
}

void QBIndexClear::clearVersions(QBIndexContext& context) {
    context.performWrite([&] {
        context.deleteAll(QBIndexEntity::taskVersion);
        context.deleteAll(QBIndexEntity::noteVersion);
    });
}
