#pragma once
// Recording a file's digest in its note row without re-indexing it: for the echo of our own save,
// whose rows are already current. The row also takes the file's date and size, so the next warm
// launch recognises the file as unchanged without reading it.
#include "QBCore/index/store/QBIndexContext.hpp"
#include "QBCore/notefile/QBDocumentReference.hpp"

namespace QBFileDigestAdoption {
// False when no row of that id lies at that location (the caller then indexes the file).
bool adopt(QBIndexContext& context, const QBDocumentReference& reference);
}  // namespace QBFileDigestAdoption
