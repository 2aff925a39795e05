#include "QBCore/index/registry/QBForeignFileImport.hpp"

#include "QBCore/index/collection/QBCollectionPath.hpp"
#include "QBCore/index/collection/QBForeignFiles.hpp"
#include "QBCore/index/sync/QBSyncFileReader.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBForeignFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace fs = std::filesystem;

namespace {

std::set<std::string> lowerNames(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.insert(QBUnicode::toLower(it->path().filename().string()));
    return out;
}

std::string fileNameStem(const std::string& title) {
    std::string s = QBUnicode::trimmed(title);
    std::replace(s.begin(), s.end(), '/', '-');
    s.erase(0, s.find_first_not_of('.'));
    s = QBUnicode::trimmed(s);
    // Room for " 999" and ".md" within a file name's 255 bytes, cut between scalars.
    if (s.size() > 240) {
        std::size_t cut = 240;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.resize(cut);
    }
    return s.empty() ? "Untitled" : s;
}

// The original into the trash under its own name, or "name 2.ext", … when that is taken.
fs::path trashOriginal(const fs::path& file, const fs::path& root) {
    return QBFileMove::moveIntoFolder(file, QBCollectionPath::trashFolder(root));
}

bool nameTaken(const QBSyncError& e) {
    return e.error() && e.error()->domain == kQBAtomicFileErrorDomain &&
           e.error()->code == static_cast<int>(QBFileError::Kind::alreadyExists);
}

QBForeignFileImport::Imported importOne(const fs::path& root, const std::string& name, QBCollectionMode mode) {
    const fs::path original = root / name;
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(original);
    } catch (const QBFileError& e) {
        throw QBSyncError::readFailed(original, {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()});
    }
    // Text we cannot decode is never turned into a note.
    QBDocumentFile::requireUTF8(original, bytes);
    const auto foreign = QBForeignFrontMatter::read(bytes);
    const std::string title = foreign.title.value_or(original.stem().string());
    const auto facts = QBSyncFileReader::stat(original);

    fs::path note;
    for (int attempt = 0;; ++attempt) {
        note = QBForeignFileImport::freeNoteName(root, title);
        try {
            if (mode == QBCollectionMode::quillbook) {
                QBFileFrontMatter fm;
                fm.id = QBUUID::random();
                fm.created = facts ? facts->first : QBNow();
                const auto terms = QBProjectTerms::of(root)->snapshot();
                const auto& keywords = terms->metadataKeywords;
                fm.taskEntries = QBTaskEntries::entriesForBody(foreign.body, {}, keywords);
                QBDocumentFile::write(note, fm, foreign.body, QBNoteWriteMode::create(), keywords);
            } else {
                QBAtomicFile::write(note, foreign.body, {.createOnly = true});
            }
            break;
        } catch (const QBSyncError& e) {
            // Another writer took the name between the look and the write: look again.
            if (!nameTaken(e) || attempt >= 3) throw;
        } catch (const QBFileError& e) {
            if (e.kind != QBFileError::Kind::alreadyExists || attempt >= 3) throw;
        }
    }
    fs::path trashed;
    try {
        trashed = trashOriginal(original, root);
    } catch (...) {
        // The original stays offered for import; a second copy of its text would not help.
        std::error_code ec;
        fs::remove(note, ec);
        throw;
    }
    QB_LOG_NOTICE("foreign", "Imported %{public}s as %{public}s", name.c_str(), note.filename().c_str());
    return {name, note, trashed};
}

}  // namespace

fs::path QBForeignFileImport::freeNoteName(const fs::path& folder, const std::string& title) {
    const std::string stem = fileNameStem(title);
    const auto taken = lowerNames(folder);
    for (int n = 1;; ++n) {
        const std::string name = (n == 1 ? stem : stem + " " + std::to_string(n)) + ".md";
        if (!taken.contains(QBUnicode::toLower(name))) return folder / name;
    }
}

std::vector<QBForeignFileImport::Imported> QBForeignFileImport::importTextFiles(const fs::path& root,
                                                                               const std::vector<std::string>& names,
                                                                               QBCollectionMode mode) {
    if (mode == QBCollectionMode::readOnly)
        throw QBForeignFilesError("“" + root.string() + "” is a read-only collection: nothing can be imported into it");
    std::vector<std::string> wanted = names;
    if (wanted.empty()) {
        wanted = QBForeignFiles::find(root).textFiles;
    } else {
        const auto all = QBForeignFiles::find(root, true);
        for (const auto& name : wanted) {
            if (std::binary_search(all.otherFiles.begin(), all.otherFiles.end(), name))
                throw QBForeignFilesError("“" + name + "” is not a text file; only text files can be imported");
            if (!std::binary_search(all.textFiles.begin(), all.textFiles.end(), name))
                throw QBForeignFilesError("“" + name + "” is not an unrecognised file in " + root.string());
        }
    }
    std::vector<Imported> out;
    std::set<std::string> done;
    for (const auto& name : wanted)
        if (done.insert(name).second) out.push_back(importOne(root, name, mode));
    return out;
}
