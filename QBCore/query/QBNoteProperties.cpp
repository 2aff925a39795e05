#include "QBCore/query/QBNoteProperties.hpp"

#include "QBCore/index/sync/QBSyncEngineState.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBUnicode.hpp"

namespace fs = std::filesystem;

namespace {

struct ReadNote {
    std::string bytes;
    std::string digest;
    std::optional<QBFrontMatter::Parsed> parsed;  // none: the front matter does not read strictly
};

ReadNote readNoteFile(const fs::path& note) {
    ReadNote r;
    try {
        r.bytes = QBAtomicFile::read(note);
    } catch (const QBFileError& e) {
        throw QBSyncError::readFailed(note, {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()});
    }
    QBDocumentFile::requireUTF8(note, r.bytes);
    r.digest = QBDigest::content(r.bytes);
    try {
        r.parsed = QBFrontMatter::parse(r.bytes);
    } catch (const QBSyncError&) {
    }
    return r;
}

// The keys of `properties` that are `name` ignoring case, in map order.
std::vector<std::string> keysNamed(const std::map<std::string, std::string>& properties, const std::string& name) {
    const std::string wanted = QBUnicode::toLower(name);
    std::vector<std::string> keys;
    for (const auto& [key, value] : properties)
        if (QBUnicode::toLower(key) == wanted) keys.push_back(key);
    return keys;
}

}  // namespace

QBNoteProperties::Change QBNoteProperties::set(
    const fs::path& note, const std::string& name,
    const std::function<std::optional<std::string>(const std::optional<std::string>& current)>& valueFor,
    const std::vector<std::string>& projectKeywords) {
    ReadNote r = readNoteFile(note);
    if (!r.parsed) {
        const bool opens = QBFrontMatter::salvage(r.bytes).has_value();
        throw QBNotePropertiesError("“" + note.string() + "” " +
                                    (opens ? "has front matter that does not read in full (an id and a creation date are needed)"
                                           : "has no front matter") +
                                    "; its properties were left untouched.");
    }
    QBFileFrontMatter fm = r.parsed->frontMatter;
    const auto keys = keysNamed(fm.userProperties, name);
    Change change;
    change.key = keys.empty() ? name : keys.front();
    if (!keys.empty()) change.previous = fm.userProperties[keys.front()];
    change.value = valueFor(change.previous);
    if (change.value == change.previous && keys.size() <= 1) return change;
    for (const auto& key : keys) fm.userProperties.erase(key);
    if (change.value) fm.userProperties[change.key] = *change.value;
    QBDocumentFile::write(note, fm, r.parsed->body, QBNoteWriteMode::update(r.digest), projectKeywords);
    change.written = true;
    return change;
}

QBNoteProperties::CleanUp QBNoteProperties::removeEverywhere(const fs::path& root, const std::string& name,
                                                             const std::vector<std::string>& projectKeywords) {
    CleanUp report;
    for (const fs::path& note : QBSyncEngineDetail::listNoteFiles(root, root)) {
        try {
            ReadNote r = readNoteFile(note);
            if (!r.parsed) {
                // Only a note whose block still shows the property is worth a word.
                auto salvaged = QBFrontMatter::salvage(r.bytes);
                if (salvaged && !keysNamed(salvaged->fields.userProperties, name).empty())
                    report.skipped.emplace_back(note, "its front matter does not read in full; it was left untouched");
                continue;
            }
            if (keysNamed(r.parsed->frontMatter.userProperties, name).empty()) continue;
            QBFileFrontMatter fm = r.parsed->frontMatter;
            for (const auto& key : keysNamed(fm.userProperties, name)) fm.userProperties.erase(key);
            QBDocumentFile::write(note, fm, r.parsed->body, QBNoteWriteMode::update(r.digest), projectKeywords);
            report.cleaned.push_back(note);
        } catch (const std::exception& e) {
            report.skipped.emplace_back(note, e.what());
        }
    }
    return report;
}
