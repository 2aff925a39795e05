#pragma once
// Notes a `quillbook` collection leaves as they are because their front matter keeps another
// tool's identity (QBIdentityRepair::keepsForeignIdentity): the index knows them under an
// identity derived from their path. Users see how many there are, and why, so that a note that
// never gets an "id:" line does not look like a fault.
#include "QBCore/notefile/QBDocumentReference.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace QBForeignIdentities {
// Of `references` (as the sync engine holds them), outside ".trash", those indexed by path whose
// file still keeps a foreign identity. Reads only the files of notes indexed by path; a file that
// cannot be read is not counted.
std::int64_t countIndexedByPath(const std::vector<QBDocumentReference>& references, const std::filesystem::path& root);
}  // namespace QBForeignIdentities
