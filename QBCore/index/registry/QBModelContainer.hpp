#pragma once
// The process's index stores: the active collection's store, and stores of other collections
// opened on request and kept for the life of the process. Everything here is safe to call from
// any thread; `executor()` is the actor that work on the active store's main context binds to.
//
// Before any collection is switched to, the active store is "Quillbook.store" in the
// application-support folder.
#include "QBCore/index/store/QBIndexStore.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

class QBModelContainer {
public:
    static QBModelContainer& shared();
    QBModelContainer();  // tests make their own; the application uses shared()

    // The active store (opened on first use). Throws QBIndexStoreError.
    std::shared_ptr<QBIndexStore> modelContainer();
    std::unique_ptr<QBIndexContext> newContext() { return modelContainer()->newContext(); }

    // Opens (or creates) the collection's store and makes it active. The store it replaces stays
    // open for container(for:). Throws QBIndexStoreError; the active store is unchanged then.
    void switchCollection(const QBUUID& to);
    // The active store for the active collection, else a cached or newly opened one.
    std::shared_ptr<QBIndexStore> container(const QBUUID& collection);
    std::unique_ptr<QBIndexContext> context(const QBUUID& collection) { return container(collection)->newContext(); }
    // Drops a cached store of a collection that is no longer registered (not the active one).
    void forget(const QBUUID& collection);

    std::optional<QBUUID> activeCollectionID();
    // Set when the active store had to be recreated or failed its probe; the launch sequence
    // reads it and runs a full rebuild, then clears it.
    bool needsFullRebuild();
    void setNeedsFullRebuild(bool value);

    QBSerialExecutor& executor();

private:
    std::mutex lock_;
    std::shared_ptr<QBIndexStore> active_;
    std::optional<QBUUID> activeCollectionID_;
    bool needsFullRebuild_ = false;
    // A store opened for another collection keeps its rebuild flag until it becomes active.
    std::unordered_map<QBUUID, QBIndexStore::Opened> others_;
    // Started on first use: a command that only opens a store gets no thread from it, so a
    // signal it waits for is never delivered to a thread that does not expect it.
    std::once_flag executorOnce_;
    std::unique_ptr<QBSerialExecutor> executor_;
};
