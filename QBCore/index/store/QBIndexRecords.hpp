#pragma once
// Index rows as the records the note loader takes: the loader belongs to the note file layer and
// knows nothing of the store, so the index hands it its rows in the file's own terms.
#include "QBCore/index/store/QBIndexEntities.hpp"
#include "QBCore/notefile/QBBackLinkRecord.hpp"
#include "QBCore/notefile/QBTaskRecord.hpp"

namespace QBIndexRecords {

// The record of an index task row. `owner` is the note the row hangs on (task.note ==
// owner.rowID); the index keeps no creation date per task, so the note's stands in for it (a task
// line is never older than its note). Done tasks count as 100 % complete, others 0 %.
QBTaskRecord task(const QBTask& task, const QBNote& owner);

QBBackLinkRecord backLink(const QBBackLink& link);

}  // namespace QBIndexRecords
