#pragma once
// Where a command's processes keep their versions: each collection's history file, opened once
// per process, the sync consumer's replaced texts and this process's own saves filed into it.
#include "QBCore/index/collection/QBCollectionRecord.hpp"
#include "QBCore/index/history/QBNoteHistory.hpp"
#include "QBCore/index/sync/QBSyncConsumer.hpp"

#include <memory>

// The collection's history, opened on first use. Throws QBSQLiteError.
std::shared_ptr<QBNoteHistory> QBHistoryOf(const QBCollectionRecord& collection);

// For QBSyncConsumer::setTextKeeper: the replaced texts kept as "outside" versions.
QBSyncConsumer::TextKeeper QBHistoryKeeper(const QBCollectionRecord& collection);

// Files every note this process saves in a registered collection into that collection's history
// as an "own" version (at most one per note in QBNoteHistory::kOwnSaveSpacing).
void QBKeepOwnSavesInHistory();
