#pragma once
// Applying a freshly read note file to its index row: the row's fields in a fixed order (each
// written only when it differs), its task rows, its tag relations and its outgoing link rows.
// Shared by the cold build's enrichment and the change consumer, so both leave the same rows.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/index/indexing/QBNoteIndexing.hpp"
#include "QBCore/index/lookup/QBTagLookup.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBDocumentReference.hpp"

#include <filesystem>
#include <optional>

namespace QBNoteRowSync {

// A row is current for a reference when its modification date and location equal the
// reference's and, when both have a digest, the digests are equal.
bool isRowCurrent(const QBNote& row, const QBDocumentReference& reference);

// True when a path component below the root is ".trash".
bool isInTrash(const std::filesystem::path& location, const std::filesystem::path& root);
// The day of a daily note named "yyyyMMdd.md" inside ".daily", as midnight UTC.
std::optional<QBInstant> dailyDateFromName(const std::filesystem::path& location, const std::filesystem::path& root);

struct Result {
    QBNoteSyncChanges changes;
    bool textChanged = false;
    bool tasksChanged = false;
    bool tagsChanged = false;
    QBNoteIndexing::LinkPass::Outcome links;
    bool mtimeWedge = false;  // the text changed though the file's date did not advance
};

// Brings `row` in line with `file` (read now, with its digest in fileDigest). A row with rowID 0
// is inserted. The caller holds the transaction. `tags`: a pass over many notes shares one.
// `extracted`: prepare()'s answer, when already worked out (else it is worked out here).
// What `file` gives the index before the store is touched (extraction, links, task ids); safe
// on any thread.
QBNoteIndexing::Extracted prepare(const QBDocumentFile& file, const QBNoteIndexing::Collection& collection, QBInstant now);

Result apply(QBIndexContext& context, QBNote& row, const QBDocumentFile& file, const QBNoteIndexing::Collection& collection,
             QBNoteIndexing::LinkPass& links, QBInstant now = QBNow(), QBTagLookup::Cache* tags = nullptr,
             QBNoteIndexing::Extracted* extracted = nullptr);

}  // namespace QBNoteRowSync
