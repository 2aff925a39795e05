#include "QBCore/index/registry/QBModelContainer.hpp"

#include "QBCore/index/collection/QBCollectionPath.hpp"

QBModelContainer& QBModelContainer::shared() {
    static QBModelContainer instance;
    return instance;
}

QBModelContainer::QBModelContainer() = default;

QBSerialExecutor& QBModelContainer::executor() {
    std::call_once(executorOnce_, [this] { executor_ = std::make_unique<QBSerialExecutor>("com.quillbook.modelcontainer"); });
    return *executor_;
}

std::shared_ptr<QBIndexStore> QBModelContainer::modelContainer() {
    std::lock_guard guard(lock_);
    if (!active_) {
        auto opened = QBIndexStore::open(QBCollectionPath::defaultStoreFile());
        active_ = opened.store;
        needsFullRebuild_ = needsFullRebuild_ || opened.needsFullRebuild;
    }
    return active_;
}

void QBModelContainer::switchCollection(const QBUUID& to) {
    std::lock_guard guard(lock_);
    if (activeCollectionID_ == to && active_) return;
    std::shared_ptr<QBIndexStore> next;
    bool rebuild = false;
    if (auto it = others_.find(to); it != others_.end()) {
        next = it->second.store;
        rebuild = it->second.needsFullRebuild;
        others_.erase(it);
    } else {
        auto opened = QBIndexStore::open(QBCollectionPath::storeFile(to));
        next = opened.store;
        rebuild = opened.needsFullRebuild;
    }
    if (active_ && activeCollectionID_) others_[*activeCollectionID_] = {active_, needsFullRebuild_};
    active_ = std::move(next);
    activeCollectionID_ = to;
    needsFullRebuild_ = rebuild;
}

std::shared_ptr<QBIndexStore> QBModelContainer::container(const QBUUID& collection) {
    std::lock_guard guard(lock_);
    if (activeCollectionID_ == collection && active_) return active_;
    if (auto it = others_.find(collection); it != others_.end()) return it->second.store;
    auto opened = QBIndexStore::open(QBCollectionPath::storeFile(collection));
    others_[collection] = opened;
    return opened.store;
}

void QBModelContainer::forget(const QBUUID& collection) {
    std::lock_guard guard(lock_);
    others_.erase(collection);
}

std::optional<QBUUID> QBModelContainer::activeCollectionID() {
    std::lock_guard guard(lock_);
    return activeCollectionID_;
}

bool QBModelContainer::needsFullRebuild() {
    std::lock_guard guard(lock_);
    return needsFullRebuild_;
}

void QBModelContainer::setNeedsFullRebuild(bool value) {
    std::lock_guard guard(lock_);
    needsFullRebuild_ = value;
}
