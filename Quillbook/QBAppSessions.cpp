// The app's editing sessions: a note open in the page's editor is a QBEditingSession here, and
// the page only mirrors its text. Saves go through the note writers with the digest read as the
// precondition; a file changed elsewhere is never overwritten without the person choosing so.
#include "QBCore/index/conflicts/QBConflictCopies.hpp"
#include "QBCore/index/conflicts/QBLineDiff.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/index/sync/QBSyncFileReader.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/platform/QBConflictCopyName.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include <unordered_map>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json rowJSON(const QBRowView& row) {
    return {{"classes", row.classes}, {"depth", row.depth}, {"folded", row.folded}, {"hasChildren", row.hasChildren}};
}

// A whole session's rows: each distinct row once, as a line (its depth, its flags (1 folded,
// 2 has children) and its classes, separated by spaces), and for every row the index of its
// line. A long outline has tens of thousands of rows but only a handful of distinct ones; as
// JSON objects, or as a line each, they cost more to write, send and decode than the text.
void putRows(json& body, const std::vector<QBRowView>& rows) {
    std::unordered_map<std::string, std::size_t> indexOf;
    json lines = json::array();
    json kinds = json::array();
    auto& kindList = kinds.get_ref<json::array_t&>();
    kindList.reserve(rows.size());
    std::string line;
    for (const QBRowView& row : rows) {
        line = std::to_string(row.depth);
        line += ' ';
        line += static_cast<char>('0' + (row.folded ? 1 : 0) + (row.hasChildren ? 2 : 0));
        for (const auto& c : row.classes) {
            line += ' ';
            line += c;
        }
        auto [at, added] = indexOf.try_emplace(line, indexOf.size());
        if (added) lines.push_back(line);
        kindList.emplace_back(at->second);
    }
    body["rowLines"] = std::move(lines);
    body["rowKinds"] = std::move(kinds);
}

json spliceJSON(const QBRowSplice& splice) {
    json insert = json::array();
    for (const auto& row : splice.insert) insert.push_back(rowJSON(row));
    return {{"from", splice.from}, {"remove", splice.remove}, {"insert", std::move(insert)}};
}

json changeJSON(const QBTextChange& change) {
    return {{"from", change.from}, {"to", change.to}, {"insert", QBUnicode::toUTF8(change.insert)}};
}

std::int64_t requiredInteger(const json& body, const char* key) {
    if (!body.contains(key) || !body[key].is_number_integer())
        throw QBAppError(400, std::string("Give “") + key + "” as a whole number.");
    return body[key].get<std::int64_t>();
}

std::size_t offsetField(const json& body, const char* key, std::size_t fallback) {
    if (!body.contains(key)) return fallback;
    if (!body[key].is_number_integer() || body[key].get<std::int64_t>() < 0)
        throw QBAppError(400, std::string("“") + key + "” must be an offset of 0 or more.");
    return body[key].get<std::size_t>();
}

// The note's body and front matter as the file holds them; a file without a note's front matter
// is all body.
struct FileText {
    std::string bytes;
    std::optional<QBFileFrontMatter> frontMatter;
    std::string body;
};
FileText readNote(const fs::path& file, const fs::path& root) {
    FileText out;
    try {
        out.bytes = QBSyncFileReader::read(file, root).bytes;
    } catch (const std::exception& e) {
        throw QBAppError(404, e.what());
    }
    try {
        auto parsed = QBFrontMatter::parse(out.bytes);
        out.frontMatter = std::move(parsed.frontMatter);
        out.body = std::move(parsed.body);
    } catch (const std::exception&) {
        out.body = out.bytes;
    }
    return out;
}

// The line diff the page shows: one entry per line pair, a replaced line with its changed words.
json diffJSON(const std::string& mine, const std::string& theirs) {
    json out = json::array();
    const auto diff = QBLineDiff::diffLines(mine, theirs);
    auto words = [](const std::optional<std::vector<QBLineDiff::WordChange>>& changes) {
        json w = json::array();
        if (changes)
            for (const auto& c : *changes)
                w.push_back({{"location", c.range.location}, {"length", c.range.length}, {"type", QBLineDiff::name(c.type)}});
        return w;
    };
    for (std::size_t i = 0; i < diff.lines.size(); ++i) {
        const auto& line = diff.lines[i];
        using T = QBLineDiff::ChangeType;
        switch (line.type) {
            case T::equal: out.push_back({{"kind", "same"}, {"mine", line.text}, {"theirs", line.text}}); break;
            case T::insert: out.push_back({{"kind", "added"}, {"theirs", line.text}}); break;
            case T::delete_: out.push_back({{"kind", "removed"}, {"mine", line.text}}); break;
            case T::replace: {
                json entry = {{"kind", "changed"}};
                json w = json::array();
                if (line.myLineNumber) {
                    entry["mine"] = line.text;
                    w = words(line.wordChanges);
                    // The pair's other half follows it.
                    if (i + 1 < diff.lines.size() && diff.lines[i + 1].type == T::replace && diff.lines[i + 1].theirLineNumber &&
                        !diff.lines[i + 1].myLineNumber) {
                        ++i;
                        entry["theirs"] = diff.lines[i].text;
                        for (auto& c : words(diff.lines[i].wordChanges)) w.push_back(c);
                    }
                } else {
                    entry["theirs"] = line.text;
                    w = words(line.wordChanges);
                }
                entry["words"] = std::move(w);
                out.push_back(std::move(entry));
                break;
            }
        }
    }
    return out;
}

}  // namespace

json QBAppAPI::conflictBody(const std::string& mine, const std::string& theirs) const {
    return {{"mine", mine}, {"theirs", theirs}, {"diff", diffJSON(mine, theirs)}};
}

void QBAppAPI::dropIdleSessions() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(sessions_, [&](const auto& entry) { return now - entry.second->lastUsed > kSessionIdle; });
}

QBAppSession& QBAppAPI::session(const std::string& id) {
    dropIdleSessions();
    auto it = sessions_.find(id);
    if (it == sessions_.end()) throw QBAppError(404, "No editing session “" + id + "”: open the note again.");
    it->second->lastUsed = std::chrono::steady_clock::now();
    return *it->second;
}

void QBAppAPI::loadSession(QBAppSession& s) {
    FileText file = readNote(s.file, root());
    QBEditingSession::Opening opening;
    opening.body = file.body;
    opening.projectKeywords = projectKeywords();
    if (file.frontMatter) {
        opening.foldedIndices = file.frontMatter->foldedIndices;
        opening.cursorIndex = file.frontMatter->cursorIndex;
        opening.taskEntries = file.frontMatter->taskEntries;
    }
    s.editor = std::make_unique<QBEditingSession>(opening);
    s.frontMatter = std::move(file.frontMatter);
    s.digest = QBDigest::content(file.bytes);
    s.dirty = false;
    ++s.version;
}

json QBAppAPI::sessionBody(const QBAppSession& s) const {
    json hoisted = nullptr;
    if (const auto title = s.editor->hoistedTitle()) hoisted = {{"title", *title}};
    json body = {{"session", s.id},
                 {"note", s.noteID.string()},
                 {"version", s.version},
                 {"text", QBUnicode::toUTF8(s.editor->text())},
                 {"digest", s.digest},
                 {"dirty", s.dirty},
                 {"hoisted", std::move(hoisted)}};
    putRows(body, s.editor->rows());
    return body;
}

std::string QBAppAPI::mineText(QBAppSession& s) const { return s.editor->savableState().body; }

void QBAppAPI::writeSession(QBAppSession& s, const std::string& expectedDigest) {
    auto state = s.editor->savableState();
    try {
        if (s.frontMatter) {
            QBFileFrontMatter fm = *s.frontMatter;
            fm.foldedIndices = state.foldedIndices;
            fm.cursorIndex = state.cursorIndex;
            fm.taskEntries = state.taskEntries;
            const auto written = QBOwnNoteWrite::write(s.file, fm, state.body, QBNoteWriteMode::update(expectedDigest),
                                                       projectKeywords());
            s.frontMatter = written.frontMatter;
            s.editor->core().taskEntries = written.frontMatter.taskEntries;
            s.digest = written.fileDigest;
        } else {
            QBAtomicWriteOptions options;
            options.expectedDigest = expectedDigest;
            s.digest = QBOwnNoteWrite::replace(s.file, state.body, options);
        }
    } catch (const std::exception& e) {
        // Changed between our look and the write, or the disk refused: nothing was written.
        FileText theirs = readNote(s.file, root());
        throw QBAppError(409, std::string("The note was not saved: ") + e.what(),
                         {{"conflict", conflictBody(state.body, theirs.body)}});
    }
    s.dirty = false;
    indexWritten(s.file, false);
}

QBAppResponse QBAppAPI::openSession(const QBAppRequest& r) {
    dropIdleSessions();
    const QBNote note = noteNamed(r.args.at(0), false);  // the session reads the file itself
    auto s = std::make_unique<QBAppSession>();
    s->id = QBAppRandomHex(16);
    s->noteID = note.id;
    s->file = *note.fileURL;
    s->version = -1;  // loading makes it 0
    s->lastUsed = std::chrono::steady_clock::now();
    loadSession(*s);
    json body = sessionBody(*s);
    sessions_.emplace(s->id, std::move(s));
    return {201, std::move(body)};
}

QBAppResponse QBAppAPI::getSession(const QBAppRequest& r) { return {200, sessionBody(session(r.args.at(0)))}; }

QBAppResponse QBAppAPI::closeSession(const QBAppRequest& r) {
    session(r.args.at(0));
    sessions_.erase(r.args.at(0));
    return {204, std::nullopt};
}

namespace {
void requireVersion(const QBAppSession& s, const json& body) {
    const auto version = requiredInteger(body, "version");
    if (version != s.version)
        throw QBAppError(409, "The editor is at version " + std::to_string(version) + ", the session at " +
                                  std::to_string(s.version) + ": reload the session.",
                         {{"version", s.version}});
}
}  // namespace

QBAppResponse QBAppAPI::editSession(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    QBAppSession& s = session(r.args.at(0));
    requireVersion(s, body);
    if (!body.contains("changes") || !body["changes"].is_array()) throw QBAppError(400, "Give “changes” as a list.");
    std::vector<QBTextChange> changes;
    for (const auto& c : body["changes"]) {
        if (!c.is_object() || !c.contains("insert") || !c["insert"].is_string())
            throw QBAppError(400, "Each change needs “from”, “to” and “insert”.");
        const auto from = static_cast<std::int64_t>(requiredInteger(c, "from"));
        const auto to = static_cast<std::int64_t>(requiredInteger(c, "to"));
        if (from < 0 || to < 0) throw QBAppError(400, "Offsets are 0 or more.");
        changes.push_back({static_cast<std::size_t>(from), static_cast<std::size_t>(to),
                           QBUnicode::toUTF16(c["insert"].get<std::string>())});
    }
    QBEditingOutcome outcome;
    try {
        outcome = s.editor->edit(changes);
    } catch (const QBEditingError& e) {
        throw QBAppError(400, e.what());
    }
    ++s.version;
    if (!changes.empty()) s.dirty = true;
    return {200, json{{"version", s.version}, {"rows", spliceJSON(outcome.rows)}}};
}

QBAppResponse QBAppAPI::commandSession(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    QBAppSession& s = session(r.args.at(0));
    requireVersion(s, body);
    const std::string name = body.contains("command") && body["command"].is_string() ? body["command"].get<std::string>() : "";
    const auto command = editingCommandNamed(name);
    if (!command) throw QBAppError(400, "Unknown command “" + name + "”.");
    const std::size_t at = offsetField(body, "at", 0);
    const std::size_t anchor = offsetField(body, "anchor", at);
    const int level = body.contains("level") && body["level"].is_number_integer() ? body["level"].get<int>() : 0;
    QBEditingOutcome outcome;
    try {
        outcome = s.editor->command(*command, at, anchor, level);
    } catch (const QBEditingError& e) {
        throw QBAppError(400, e.what());
    }
    ++s.version;
    // Folds are kept in the file too, so a fold alone is worth a save.
    const bool folds = *command == QBEditingCommand::fold || *command == QBEditingCommand::unfold ||
                       *command == QBEditingCommand::foldToLevel || *command == QBEditingCommand::unfoldAll;
    if (!outcome.changes.empty() || folds) s.dirty = true;
    json changes = json::array();
    for (const auto& c : outcome.changes) changes.push_back(changeJSON(c));
    json out = {{"version", s.version},
                {"changes", std::move(changes)},
                {"rows", spliceJSON(outcome.rows)},
                {"selection", {{"anchor", outcome.selection.location}, {"head", outcome.selection.end()}}}};
    if (outcome.refusal) out["refused"] = *outcome.refusal;
    if (const auto title = s.editor->hoistedTitle()) out["hoisted"] = {{"title", *title}};
    else out["hoisted"] = nullptr;
    return {200, std::move(out)};
}

QBAppResponse QBAppAPI::saveSession(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    QBAppSession& s = session(r.args.at(0));
    requireVersion(s, body);
    FileText current = readNote(s.file, root());
    if (QBDigest::content(current.bytes) != s.digest)
        throw QBAppError(409, "The note changed outside the app since it was opened.",
                         {{"conflict", conflictBody(mineText(s), current.body)}});
    writeSession(s, s.digest);
    return {200, json{{"digest", s.digest}, {"saved", true}}};
}

QBAppResponse QBAppAPI::resolveSession(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    QBAppSession& s = session(r.args.at(0));
    const std::string take = body.contains("take") && body["take"].is_string() ? body["take"].get<std::string>() : "";
    if (take != "mine" && take != "theirs" && take != "merge") throw QBAppError(400, "“take” must be mine, theirs or merge.");
    FileText current = readNote(s.file, root());
    const std::string currentDigest = QBDigest::content(current.bytes);
    if (take == "theirs") {
        loadSession(s);
        return {200, sessionBody(s)};
    }
    if (take == "merge") {
        // Lines only one side has are kept; where both changed a line, both versions stay, mine first.
        const std::string mine = mineText(s);
        const auto merged = QBLineDiff::merge(mine, current.body);
        std::map<int, std::string> both;
        for (const auto& chunk : merged.chunks)
            if (chunk.kind == QBLineDiff::MergeChunk::Kind::conflict) both[chunk.index] = "both";
        std::string text = QBLineDiff::applyResolutions(merged, both);
        // The merge works on lines; the final line break both sides end with stays.
        if (!text.empty() && text.back() != '\n' && (mine.ends_with('\n') || current.body.ends_with('\n'))) text += '\n';
        s.editor->reload(text);
    }
    // Their front matter (tags, properties set elsewhere) is kept; the body is ours.
    if (current.frontMatter) s.frontMatter = current.frontMatter;
    writeSession(s, currentDigest);
    ++s.version;
    return {200, sessionBody(s)};
}

// MARK: Outside changes

void QBAppAPI::changeApplied(const QBSyncChange& change, QBSyncConsumer::Outcome outcome) {
    using O = QBSyncConsumer::Outcome;
    if (outcome != O::inserted && outcome != O::updated && outcome != O::renamed) return;
    if (isConflictCopy(change.location)) events_.publish("conflicts", json::object());
    const auto note = index_.context().noteAtFileURL(change.location.string());
    if (!note) return;
    const json ids = json::array({note->id.string()});
    events_.publish("notes", {{"added", outcome == O::inserted ? ids : json::array()},
                              {"changed", outcome == O::inserted ? json::array() : ids},
                              {"removed", json::array()}});
    for (auto& [id, s] : sessions_) {
        if (s->noteID != note->id) continue;
        s->file = change.location;  // a rename moves the session along
        std::string digest;
        try {
            digest = QBDigest::content(readNote(s->file, root()).bytes);
        } catch (const std::exception&) {
            continue;
        }
        if (digest == s->digest) continue;  // our own save
        if (!s->dirty) loadSession(*s);  // nothing to lose: the page fetches the session again
        events_.publish("session", {{"session", s->id}, {"note", s->noteID.string()}, {"dirty", s->dirty}});
    }
}

// MARK: Conflict copies

QBAppResponse QBAppAPI::conflicts(const QBAppRequest& r) {
    json out = json::array();
    const fs::path base = root();
    auto relative = [&](const fs::path& p) { return p.lexically_normal().lexically_relative(base.lexically_normal()).generic_string(); };
    // The server walks the folder before the main queue takes the request.
    using Found = std::vector<QBConflictCopies::ConflictedNote>;
    const Found* walked = std::any_cast<Found>(&r.prepared);
    const Found found = walked ? Found{} : QBConflictCopies::list(base);
    for (const auto& note : walked ? *walked : found) {
        const auto row = index_.context().noteAtFileURL(note.note.string());
        json n = {{"title", row ? row->title : note.note.stem().string()}, {"path", relative(note.note)}};
        if (row) n["id"] = row->id.string();
        for (const auto& copy : note.versions) {
            json j = {{"id", copy.id}, {"note", n}, {"copyPath", relative(copy.location)}};
            if (copy.deviceName) j["device"] = *copy.deviceName;
            if (copy.modificationDate) j["time"] = QBISO8601::format(*copy.modificationDate);
            out.push_back(std::move(j));
        }
    }
    return {200, json{{"conflicts", std::move(out)}}};
}

namespace {
QBConflictCopies::Copy copyNamed(const fs::path& root, const std::string& id) {
    try {
        return QBConflictCopies::find(root, id);
    } catch (const std::exception&) {
        throw QBAppError(404, "No conflicting copy has the id “" + id + "”.");
    }
}
}  // namespace

QBAppResponse QBAppAPI::conflict(const QBAppRequest& r) {
    const auto copy = copyNamed(root(), r.args.at(0));
    return {200, conflictBody(readNote(copy.note, root()).body, readNote(copy.location, root()).body)};
}

QBAppResponse QBAppAPI::resolveConflict(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    const std::string take = body.contains("take") && body["take"].is_string() ? body["take"].get<std::string>() : "";
    if (take != "mine" && take != "theirs" && take != "merge") throw QBAppError(400, "“take” must be mine, theirs or merge.");
    if (index_.record().mode == QBCollectionMode::readOnly)
        throw QBAppError(409, "This collection is read-only: its notes are never written.");
    const auto copy = copyNamed(root(), r.args.at(0));
    const auto how = take == "theirs" ? QBConflictCopies::Take::theirs
                     : take == "merge" ? QBConflictCopies::Take::merge
                                       : QBConflictCopies::Take::mine;
    QBConflictCopies::Resolution result;
    try {
        // Where both changed a line, a merge keeps both: nothing either side wrote is lost.
        result = QBConflictCopies::resolve(root(), copy, how, how == QBConflictCopies::Take::merge ? std::optional<std::string>("both")
                                                                                                 : std::nullopt);
    } catch (const std::exception& e) {
        throw QBAppError(409, e.what());
    }
    if (result.noteChanged) indexWritten(copy.note, false);
    events_.publish("conflicts", json::object());
    return {200, json{{"noteChanged", result.noteChanged},
                      {"trashed", result.trashedCopy.lexically_normal().lexically_relative(root().lexically_normal()).generic_string()}}};
}
