#include "QBCore/index/QBIndexClear.hpp"

#include "QBCore/platform/QBLog.hpp"

bool QBIndexClear::clearAll(QBIndexContext& context) {
    context.performWrite([&] {
        for (QBRowID tag : context.rowIDs(QBIndexEntity::tag)) context.deleteRow(QBIndexEntity::tag, tag);
    });
    try {
        context.performWrite([&] {
            context.deleteAll(QBIndexEntity::note);
            context.deleteAll(QBIndexEntity::backLink);
            context.deleteAll(QBIndexEntity::task);
        });
        return true;
    } catch (const std::exception& e) {
        QB_LOG_ERROR("index", "Batch clear failed: %{public}s", e.what());
    }
    context.performWrite([&] {
        for (auto entity : {QBIndexEntity::note, QBIndexEntity::backLink, QBIndexEntity::task})
            for (QBRowID row : context.rowIDs(entity)) context.deleteRow(entity, row);
    });
    return false;
}

void QBIndexClear::clearVersions(QBIndexContext& context) {
    context.performWrite([&] {
        context.deleteAll(QBIndexEntity::taskVersion);
        context.deleteAll(QBIndexEntity::noteVersion);
    });
}
