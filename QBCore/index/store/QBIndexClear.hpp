#pragma once
// Empties the index of notes, tasks, tags and links, and the full-text table with them (a
// rebuild refills it from the files). Stored versions are left alone; a full rebuild removes
// them first with clearVersions.
#include "QBCore/index/store/QBIndexContext.hpp"

namespace QBIndexClear {
// True when the batch deletes went through; false when one of them failed and the rows were
// deleted one at a time instead (the caller logs which path was taken). Throws only when the
// row-by-row fallback fails too.
bool clearAll(QBIndexContext& context);
// Task versions first, then note versions, in one transaction.
void clearVersions(QBIndexContext& context);
}  // namespace QBIndexClear
