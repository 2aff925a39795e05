#include "QBCore/index/indexing/QBForeignIdentities.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/index/indexing/QBIdentityRepair.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBParallel.hpp"

#include <algorithm>
#include <atomic>

namespace fs = std::filesystem;

std::int64_t QBForeignIdentities::countIndexedByPath(const std::vector<QBDocumentReference>& references, const fs::path& root) {
    const fs::path trash(QBCollectionFolders::trash);
    std::vector<fs::path> byPath;
    for (const auto& r : references) {
        const fs::path relative = r.fileURL.lexically_normal().lexically_relative(root.lexically_normal());
        if (relative.empty() || *relative.begin() == ".." || std::find(relative.begin(), relative.end(), trash) != relative.end())
            continue;
        // The one rule that gives a note its identity from its path; anything else has its own.
        if (r.id == QBIdentityRepair::derivedID(relative)) byPath.push_back(r.fileURL);
    }
    std::atomic<std::int64_t> count{0};
    QBParallelFor(byPath.size(), [&](std::size_t i) {
        try {
            if (QBIdentityRepair::keepsForeignIdentity(QBAtomicFile::read(byPath[i]))) ++count;
        } catch (const QBFileError&) {
            // Gone or unreadable since: it is not counted.
        }
    });
    return count.load();
}
