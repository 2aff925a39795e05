#include "QBCore/index/registry/QBCollectionModeChoice.hpp"

#include "QBCore/index/indexing/QBIdentityRepair.hpp"
#include "QBCore/index/sync/QBSyncEngineState.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBUnicode.hpp"

namespace fs = std::filesystem;

QBCollectionModeChoice::Survey QBCollectionModeChoice::survey(const fs::path& folder) {
    Survey out;
    const fs::path root = QBSyncEngineDetail::standardised(folder);
    for (const auto& file : QBSyncEngineDetail::listNoteFiles(root, root)) {
        ++out.notes;
        std::string bytes;
        try {
            bytes = QBAtomicFile::read(file);
        } catch (const QBFileError&) {
            ++out.unreadable;
            continue;
        }
        if (QBUnicode::firstInvalidUTF8(bytes)) {
            ++out.unreadable;
            continue;
        }
        // The engine's own tests: adoption would change the text, or leaves it to the other tool.
        if (QBIdentityRepair::keepsForeignIdentity(bytes))
            out.foreignIdentity.push_back(file.lexically_relative(root));
        else if (QBIdentityRepair::adopt(bytes, QBUUID::random(), QBNow()))
            out.withoutIdentity.push_back(file.lexically_relative(root));
    }
    return out;
}

QBCollectionMode QBCollectionModeChoice::defaultMode(const Survey& survey) {
    return survey.withoutIdentity.empty() && survey.foreignIdentity.empty() ? QBCollectionMode::quillbook
                                                                            : QBCollectionMode::compatible;
}
