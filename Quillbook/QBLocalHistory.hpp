#pragma once
// Where a command's processes keep their versions: each collection's history file, the sync
// consumer's replaced texts and this process's own saves handed to that collection's writer
// (kept off the caller's thread), and a reader connection for listings and restores.
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/index/history/QBNoteHistory.hpp"
#include "QBCore/index/sync/QBSyncConsumer.hpp"

#include <memory>

// The collection's history for reading, opened on first use. Waits first for the versions this
// process has handed to the collection's writer, so they are listed. Throws QBSQLiteError.
std::shared_ptr<QBNoteHistory> QBHistoryOf(const QBCollectionRecord& collection);

// For QBSyncConsumer::setTextKeeper: the replaced texts handed over as "outside" versions.
QBSyncConsumer::TextKeeper QBHistoryKeeper(const QBCollectionRecord& collection);

// Files every note this process saves in a registered collection into that collection's history
// as an "own" version (at most one per note in QBNoteHistory::kOwnSaveSpacing).
void QBKeepOwnSavesInHistory();

// Waits until every version this process handed over is kept (a session's end, a command's exit).
void QBDrainHistories();
// Drains and stops the writers; later versions start them again. Called before the process ends.
void QBCloseHistories();
