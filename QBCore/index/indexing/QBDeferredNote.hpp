#pragma once
// Notes whose rows are still skeletons (made from a file name, never read: no fileDigest), so
// they can be enriched when their files arrive.
#include "QBCore/index/store/QBIndexContext.hpp"

#include <set>
#include <vector>

namespace QBDeferredNote {
std::vector<QBNote> skeletons(QBIndexContext& context, const std::set<QBUUID>& noteIDs);
}  // namespace QBDeferredNote
