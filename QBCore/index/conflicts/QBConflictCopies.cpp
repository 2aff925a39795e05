#include "QBCore/index/conflicts/QBConflictCopies.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/index/collection/QBCollectionPath.hpp"
#include "QBCore/index/sync/QBFileSystemMonitor.hpp"
#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBConflictCopyName.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBSiblingFileVersionStore.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <cerrno>
#include <functional>
#include <map>
#include <cstring>
#include <set>

namespace fs = std::filesystem;

namespace {

// Folders that hold notes, and so the copies of notes. ".trash" is left out: the copies found
// there are the ones already resolved.
const std::set<std::string>& kNoteFolders = QBCollectionFolders::searchedForConflictCopies();

std::string relativeName(const fs::path& root, const fs::path& path) {
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    return (relative.empty() || *relative.begin() == ".." ? path : relative).generic_string();
}

std::string curly(const std::string& s) { return "“" + s + "”"; }

std::string readText(const fs::path& root, const fs::path& path) {
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(path);
    } catch (const QBFileError& e) {
        throw QBConflictCopies::Error(e.what());
    }
    if (auto bad = QBUnicode::firstInvalidUTF8(bytes))
        throw QBConflictCopies::Error(curly(relativeName(root, path)) + " is not valid UTF-8 text (bad byte at offset " +
                             std::to_string(*bad) + "); it was left untouched");
    return bytes;
}

struct CopySide {
    QBFileFrontMatter frontMatter;
    std::string body;
    bool strict = false;
};

// Like the sync engine's reader: strict front matter, else what the tolerant reader rescues,
// else the whole text is body.
CopySide readSide(const std::string& bytes, std::optional<QBInstant> modified) {
    try {
        auto parsed = QBFrontMatter::parse(bytes);
        return {std::move(parsed.frontMatter), std::move(parsed.body), true};
    } catch (const QBSyncError&) {
    }
    if (auto salvaged = QBFrontMatter::salvage(bytes))
        return {salvaged->fields.frontMatter(modified.value_or(QBInstant{})), std::move(salvaged->body), false};
    return {QBFileFrontMatter{}, bytes, false};
}

// The copy keeps its own name in the trash, so it stays recognisable as a copy and out of the
// index; a second copy of the same name goes to a numbered folder inside the trash rather than
// under a changed name that the sync engine would take for a note.
fs::path moveToTrash(const fs::path& root, const fs::path& copy) {
    try {
        return QBFileMove::moveIntoFolder(copy, QBCollectionPath::trashFolder(root), QBFileMove::FreeName::numberedFolder);
    } catch (const QBFileError& e) {
        throw QBConflictCopies::Error(std::string(e.what()) + "; nothing was changed");
    }
}

std::string writeFailure(const std::exception& e) {
    if (auto* sync = dynamic_cast<const QBSyncError*>(&e)) {
        if (sync->isChangedSinceRead()) return "the note changed on disk while it was being resolved";
        return sync->errorDescription();
    }
    if (auto* file = dynamic_cast<const QBFileError*>(&e); file && file->kind == QBFileError::Kind::changedSinceRead)
        return "the note changed on disk while it was being resolved";
    return e.what();
}

}  // namespace

std::string QBConflictCopies::copyID(const fs::path& root, const fs::path& copy) {
    return QBDigest::content(relativeName(root, copy)).substr(0, 8);
}

std::vector<QBConflictCopies::ConflictedNote> QBConflictCopies::list(const fs::path& root) {
    std::set<fs::path> notes;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(root);
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (!QBFileSystemMonitor::isRelevantFolder(relative, kNoteFolders)) it.disable_recursion_pending();
            continue;
        }
        if (!QBFileSystemMonitor::isRelevantFile(relative, {"md"}, kNoteFolders)) continue;
        auto parsed = QBConflictCopyName::parse(it->path().filename().string());
        if (!parsed) continue;
        const fs::path note = it->path().parent_path() / parsed->originalName;
        if (fs::is_regular_file(note, typeError)) notes.insert(note);
    }

    QBSiblingFileVersionStore store;
    std::vector<ConflictedNote> out;
    for (const fs::path& note : notes) {
        ConflictedNote entry{note, {}};
        for (const QBFileVersion& v : store.unresolvedVersions(note))
            entry.versions.push_back({copyID(root, v.location), note, v.location, v.modificationDate, v.deviceName});
        if (!entry.versions.empty()) out.push_back(std::move(entry));
    }
    return out;
}

QBConflictCopies::Copy QBConflictCopies::find(const fs::path& root, std::string_view reference) {
    const std::string ref(reference);
    const std::string asPath = relativeName(root, fs::path(ref).is_absolute() ? fs::path(ref) : root / ref);
    std::vector<Copy> byID, byName;
    for (auto& note : list(root)) {
        for (auto& copy : note.versions) {
            if (copy.id == ref || relativeName(root, copy.location) == asPath) byID.push_back(copy);
            else if (copy.location.filename() == ref) byName.push_back(copy);
        }
    }
    std::vector<Copy>& found = byID.empty() ? byName : byID;
    if (found.size() == 1) return found.front();
    if (found.empty())
        throw QBConflictCopies::Error("no conflict copy " + curly(ref) + " in " + curly(root.string()) +
                             " (list them with: quillbook conflicts list)");
    std::string names;
    for (const auto& c : found) names += (names.empty() ? "" : ", ") + curly(relativeName(root, c.location));
    throw QBConflictCopies::Error(curly(ref) + " names more than one conflict copy (" + names + "); give the copy's path instead");
}

QBConflictCopies::Comparison QBConflictCopies::compare(const fs::path& root, const Copy& copy) {
    Comparison c;
    c.noteBytes = readText(root, copy.note);
    c.copyBytes = readText(root, copy.location);
    QBSiblingFileVersionStore store;
    CopySide mine = readSide(c.noteBytes, store.currentVersion(copy.note).modificationDate);
    CopySide theirs = readSide(c.copyBytes, copy.modificationDate);
    c.wholeText = !mine.strict;
    std::string myText = c.wholeText ? c.noteBytes : std::move(mine.body);
    std::string theirText = c.wholeText && !theirs.strict ? c.copyBytes : std::move(theirs.body);
    c.conflict = QBConflictManager::makeConflict(copy.note.stem().string(), copy.note, std::move(myText),
                                                 std::move(mine.frontMatter), std::move(theirText),
                                                 std::move(theirs.frontMatter), copy.modificationDate, copy.deviceName);
    c.mergeConflicts = QBLineDiff::conflictCount(QBLineDiff::merge(c.conflict.myText, c.conflict.theirText));
    return c;
}

QBConflictCopies::Resolution QBConflictCopies::resolve(const fs::path& root, const Copy& copy, Take take,
                                                      const std::optional<std::string>& conflictTake) {
    const Comparison c = compare(root, copy);
    const std::string noteName = relativeName(root, copy.note);
    const std::string noteDigest = QBDigest::content(c.noteBytes);

    // Everything is decided before the first file moves, so a refusal changes nothing.
    std::function<void()> write;
    if (take == Take::theirs && c.copyBytes != c.noteBytes) {
        write = [&] {
            QBAtomicWriteOptions options;
            options.expectedDigest = noteDigest;
            QBOwnNoteWrite::replace(copy.note, c.copyBytes, options);
        };
    } else if (take == Take::merge) {
        if (c.mergeConflicts > 0 && !conflictTake)
            throw QBConflictCopies::Error(curly(noteName) + " and " + curly(copy.location.filename().string()) + " have " +
                                 std::to_string(c.mergeConflicts) + " conflicting region" +
                                 (c.mergeConflicts == 1 ? "" : "s") +
                                 "; nothing was changed. Settle them all with --conflict-take mine|theirs|both, take "
                                 "one side whole with --take mine|theirs, or see them with: quillbook conflicts show " +
                                 copy.id);
        if (conflictTake && *conflictTake != "mine" && *conflictTake != "theirs" && *conflictTake != "both")
            throw QBConflictCopies::Error("--conflict-take must be mine, theirs or both, not " + curly(*conflictTake));
        std::map<int, std::string> resolutions;
        for (int index = 0; index < c.mergeConflicts; ++index) resolutions[index] = *conflictTake;

        // The manager's merge: bodies line by line with these choices, title and properties with
        // mine winning where both differ, and the final line break kept.
        std::string text;
        QBFileFrontMatter frontMatter;
        QBConflictManager manager;
        manager.setWriter([&](const QBConflictManager::PendingConflict&, const std::string& t, const QBFileFrontMatter& fm) {
            text = t;
            frontMatter = fm;
        });
        manager.add(c.conflict);
        manager.resolve(c.conflict.id, resolutions);

        if (c.wholeText) {
            if (text != c.noteBytes)
                write = [&, text] {
                    QBAtomicWriteOptions options;
                    options.expectedDigest = noteDigest;
                    QBOwnNoteWrite::replace(copy.note, text, options);
                };
        } else if (text != c.conflict.myText || frontMatter != c.conflict.myFrontMatter) {
            write = [&, text, frontMatter] {
                QBOwnNoteWrite::write(copy.note, frontMatter, text, QBNoteWriteMode::update(noteDigest),
                                      QBProjectTerms::of(root)->snapshot()->metadataKeywords);
            };
        }
    }

    Resolution result;
    result.trashedCopy = moveToTrash(root, copy.location);
    if (write) {
        try {
            write();
        } catch (const std::exception& e) {
            const int rc = QBFileMove::renameNoReplace(result.trashedCopy, copy.location);
            throw QBConflictCopies::Error("could not write " + curly(noteName) + ": " + writeFailure(e) +
                                 (rc == 0 ? "; nothing was changed"
                                          : "; the note is unchanged and the copy is in the trash at " +
                                                curly(relativeName(root, result.trashedCopy))));
        }
        result.noteChanged = true;
    }
    return result;
}
