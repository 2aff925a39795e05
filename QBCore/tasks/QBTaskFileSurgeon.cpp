#include "QBCore/tasks/QBTaskFileSurgeon.hpp"

#include "QBCore/index/indexing/QBNoteIndexing.hpp"
#include "QBCore/index/indexing/QBNoteRowSync.hpp"
#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/index/sync/QBSyncFileReader.hpp"
#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/tasks/QBTaskLineEdit.hpp"

#include <algorithm>
#include <functional>
#include <future>

namespace fs = std::filesystem;
using Outcome = QBTaskFileSurgeon::Outcome;
using Result = QBTaskFileSurgeon::Result;

namespace {

constexpr const char* kSurgeonErrorDomain = "QBTaskFileSurgeon";

// The hashes a task line is known by: [primary] or [primary, legacy].
std::vector<std::string> candidateHashes(std::string_view line, const std::vector<std::string>& keywords) {
    std::vector<std::string> hashes{QBTaskHash::taskHash(line, keywords)};
    std::string legacy = QBTaskHash::taskHash(line, keywords, QBTaskHash::Form::legacy);
    if (legacy != hashes.front()) hashes.push_back(std::move(legacy));
    return hashes;
}

bool matchesAny(const std::vector<std::string>& hashes, std::string_view hash) {
    return std::any_of(hashes.begin(), hashes.end(), [&](const std::string& h) { return QBTaskEntries::hashesMatch(h, hash); });
}

TaskEntry* entryFor(FileMap& map, const QBUUID& id) {
    auto it = std::find_if(map.entries.begin(), map.entries.end(), [&](const TaskEntry& e) { return e.id == id; });
    return it == map.entries.end() ? nullptr : &*it;
}

// The break a new line takes when the line it follows has none (it was the file's last): the
// file's own kind of break.
std::string usualTerminator(const FileMap& map) {
    for (const auto& t : map.terminators)
        if (!t.empty()) return t;
    return "\n";
}

std::string commentText(std::string_view line) {
    std::string_view rest = line.substr(QBTaskLineEdit::indentation(line).size());
    rest.remove_prefix(std::min<std::size_t>(rest.size(), rest.substr(0, 2) == "> " ? 2 : 1));
    return std::string(rest);
}

void describe(Result& result, const FileMap& map, int row) {
    result.row = row;
    result.fileLine = map.lineOfRow(row);
    result.line = map.lines[*map.lineOfRow(row)];
    result.comments.clear();
    for (int c : QBTaskFileSurgeon::commentRows(map, row)) result.comments.push_back(commentText(map.lines[*map.lineOfRow(c)]));
}

std::string readChecked(const fs::path& file) {
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(file);
    } catch (const QBFileError& e) {
        throw QBSyncError::readFailed(file, {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()});
    }
    // Bytes that do not decode are never rewritten: a guess put back would be someone's data lost.
    QBDocumentFile::requireUTF8(file, bytes);
    return bytes;
}

// Writes `bytes` over `file` only while it still holds `readBytes`: the file is compared inside
// the write, under the lock every checking writer takes, so an edit made elsewhere since the read
// is never lost. Note files are registered as our own write before they can be seen.
std::string writeChecked(const fs::path& file, std::string_view bytes, std::string_view readBytes) {
    QBAtomicWriteOptions options;
    options.expectedBytes = readBytes;
    try {
        if (file.extension() == ".md") return QBOwnNoteWrite::replace(file, bytes, options);
        QBAtomicFile::write(file, bytes, options);
        return QBDigest::content(bytes);
    } catch (const QBFileError& e) {
        throw QBSyncError::writeFailed(file, {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()});
    }
}

// The note's rows from the bytes just written, as the sync engine would index them, so the file
// event of this write finds the row current and is taken for an echo.
std::optional<QBTask> updateIndex(const QBTaskFileSurgeon::Collection& collection, const fs::path& file, std::string bytes,
                                  const QBUUID& taskID) {
    QBIndexContext& context = *collection.index;
    const auto facts = QBSyncFileReader::stat(file);
    if (!facts) return context.task(taskID);
    const QBSyncFileRead read = QBSyncFileReader::parse(file, collection.root, std::move(bytes), facts->first, facts->second);
    context.performWrite([&] {
        auto row = context.noteAtFileURL(file.string());
        if (!row) return;  // not indexed yet: the engine indexes the file when it sees it
        QBNoteIndexing::LinkPass links(context, false);
        QBNoteRowSync::apply(context, *row, *read.document, {collection.root, collection.terms}, links, QBNow());
    });
    return context.task(taskID);
}

// The task's line with its comment lines, as a body of its own for extraction.
std::string taskBlock(const FileMap& map, int row) {
    std::string block = map.lines[*map.lineOfRow(row)];
    for (int c : QBTaskFileSurgeon::commentRows(map, row)) block += "\n" + map.lines[*map.lineOfRow(c)];
    return block;
}

// The task's line as it was read, for the index's difference.
struct LineBefore {
    std::string line;
    std::string block;  // with its comment lines
    std::size_t lineCount = 0;
};

// A write that may still be on its way to the disk. Its result, or its error, is kept, so the
// index can wait for it inside its transaction and the caller can still learn how it ended.
class WriteInFlight {
public:
    explicit WriteInFlight(std::future<std::string> digest) : digest_(std::move(digest)) {}
    // The written bytes' digest; throws the write's error, every time it is asked.
    const std::string& digest() {
        if (!value_ && !error_) try {
                value_ = digest_.get();
            } catch (...) {
                error_ = std::current_exception();
            }
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }

private:
    std::future<std::string> digest_;
    std::optional<std::string> value_;
    std::exception_ptr error_;
};

// Thrown inside the index's transaction when the written file is not what the difference
// assumed: the rows go back, and the whole note is read instead.
struct NotByDifference {};

// When only the task's checkbox or its date and priority markers changed, and the index held
// exactly the bytes read, the rows follow by a difference instead of a read of the whole body:
// the one line of the note's text, its file facts and task counts, and the one task row. Returns
// false (nothing touched) whenever anything else might have changed, and the caller then
// indexes the whole note. The result equals what the whole read gives; the tests hold it to that.
bool updateIndexByDifference(const QBTaskFileSurgeon::Collection& collection, const fs::path& file, const std::string& readDigest,
                             const LineBefore& before, const FileMap& after, int row, WriteInFlight& write,
                             std::int64_t writtenSize, const QBTaskReference& task) {
    if (after.frontMatterDirty || before.lineCount != after.lines.size()) return false;
    const std::string& oldLine = before.line;
    const std::string& newLine = after.lines[*after.lineOfRow(row)];
    if (oldLine.find("[[") != std::string::npos || newLine.find("[[") != std::string::npos) return false;
    QBIndexContext& context = *collection.index;
    auto note = context.noteAtFileURL(file.string());
    auto taskRow = context.task(task.id);
    if (!note || note->fileDigest != readDigest || !taskRow || taskRow->note != note->rowID || taskRow->paragraphIndex != row)
        return false;
    // The row's text holds the line as the reader gives it (tabs for indentation, no break).
    std::size_t start = 0;
    for (int i = 0; i < row && start != std::string::npos; ++i) {
        start = note->text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return false;
    const std::size_t end = std::min(note->text.find('\n', start), note->text.size());
    const std::string_view storedLine = std::string_view(note->text).substr(start, end - start);
    const std::string_view oldRest = std::string_view(oldLine).substr(QBTaskLineEdit::indentation(oldLine).size());
    const std::string_view storedIndent = QBTaskLineEdit::indentation(storedLine);
    if (storedLine.substr(storedIndent.size()) != oldRest) return false;

    const QBNoteIndexing::Collection indexing{collection.root, collection.terms};
    const QBInstant now = QBNow();
    std::vector<QBTagExtractor::WikiLink> oldLinks, newLinks;
    const QBNoteExtraction was = QBNoteIndexing::extract(before.block, indexing, now, &oldLinks);
    const QBNoteExtraction is = QBNoteIndexing::extract(taskBlock(after, row), indexing, now, &newLinks);
    if (was.tasks.size() != 1 || is.tasks.size() != 1 || was.tags != is.tags || was.imageAttachments != is.imageAttachments ||
        !oldLinks.empty() || !newLinks.empty())
        return false;

    const auto& info = is.tasks.front();
    try {
        context.performWrite([&] {
            // The text is most of the work; it is written while the file is still on its way to
            // the disk, and committed only once the file is there.
            note->text.replace(start, end - start,
                               std::string(storedIndent) + newLine.substr(QBTaskLineEdit::indentation(newLine).size()));
            note->activeTaskCount += is.activeTaskCount - was.activeTaskCount;
            note->doneTaskCount += is.doneTaskCount - was.doneTaskCount;
            note->overdueTaskCount += is.overdueTaskCount - was.overdueTaskCount;
            note->hasActiveTasks = note->activeTaskCount > 0;
            note->size = writtenSize;
            context.update(*note);
            taskRow->text = info.text;
            taskRow->isComplete = info.isComplete;
            taskRow->statusRaw = info.statusRaw;
            taskRow->dateCompleted = info.doneDate;
            taskRow->dateDue = info.dueDate;
            taskRow->priority = info.priority;
            context.update(*taskRow);

            note->fileDigest = write.digest();  // a failed write undoes the rows
            const auto facts = QBSyncFileReader::stat(file);
            if (!facts || facts->second != writtenSize) throw NotByDifference{};
            if (facts->first != note->modifiedDate) note->setModifiedDate(facts->first);
            context.updateFileFacts(*note);
        });
    } catch (const NotByDifference&) {
        return false;
    }
    return true;
}

using RowSurgery = std::function<Outcome(FileMap& map, int row)>;

// The one road of every operation: read, find, edit, keep the task's hash, write, index, tell.
// `lineOnly`: the edit changes the checkbox or date and priority markers only (the words, tags
// and links of the line stay), so the index may follow by difference.
Result operate(const QBTaskFileSurgeon::Collection& collection, const fs::path& file, const QBTaskReference& task,
               bool takesNewHash, bool lineOnly, const RowSurgery& edit) {
    if (collection.mode == QBCollectionMode::readOnly)
        throw QBSyncError::writeFailed(file, {kSurgeonErrorDomain, 1,
                                              "it belongs to a read-only collection; it was left untouched"});
    std::string bytes = readChecked(file);
    // What the index must still hold for it to follow by difference; taken while the file is
    // edited and written, and only by the edits that may follow that way.
    std::future<std::string> readDigest;
    if (lineOnly && collection.index) readDigest = QBDigest::contentMeanwhile(bytes);
    FileMap map = FileMap::build(bytes);
    const auto& keywords = collection.projectKeywords();

    Result result;
    const auto row = QBTaskFileSurgeon::findRow(map, task, keywords);
    if (!row) return result;
    std::optional<LineBefore> before;
    if (lineOnly && collection.index) before = LineBefore{map.lines[*map.lineOfRow(*row)], taskBlock(map, *row), map.lines.size()};
    result.outcome = edit(map, *row);
    describe(result, map, *row);
    if (result.outcome != Outcome::changed) return result;

    // The entry keeps matching its line, so the task keeps its id when the next reader matches
    // entries to lines (a new text, or a marker the hash does not leave out).
    if (TaskEntry* entry = entryFor(map, task.id)) {
        const auto hashes = candidateHashes(result.line, keywords);
        const bool stale = entry->hash && !entry->hash->empty() && !matchesAny(hashes, *entry->hash);
        if ((takesNewHash || stale) && entry->hash != hashes.front()) {
            entry->hash = hashes.front();
            map.frontMatterDirty = true;
        }
    }

    std::string written = map.joined();
    if (collection.afterRead) collection.afterRead();
    // A long note's rows follow by difference while its file is written: the two wait on the disk
    // at the same time instead of one after the other.
    constexpr std::size_t kWorthAThread = 256 * 1024;
    const bool overlapped = before && written.size() >= kWorthAThread;
    WriteInFlight write(std::async(overlapped ? std::launch::async : std::launch::deferred,
                                   [&] { return writeChecked(file, written, bytes); }));
    // Otherwise the file is written first, as before, and the index's transaction never waits on
    // the disk; a failed write throws from here with the index untouched.
    if (!overlapped) write.digest();
    std::optional<std::string> indexFailure;
    bool byDifference = false;
    if (before) try {
            byDifference = updateIndexByDifference(collection, file, readDigest.get(), *before, map, *row, write,
                                                   static_cast<std::int64_t>(written.size()), task);
        } catch (const std::exception& e) {
            indexFailure = e.what();
        }
    write.digest();  // the write's own error, when it failed, is the operation's
    if (byDifference)
        result.task = collection.index->task(task.id);
    else if (collection.index && !indexFailure) try {
            result.task = updateIndex(collection, file, std::move(written), task.id);
        } catch (const std::exception& e) {
            indexFailure = e.what();
        }
    // The file is the truth and it is written; the engine indexes it as an outside edit.
    if (indexFailure)
        QB_LOG_ERROR("tasks", "[surgeon] index update for %{public}s failed: %{public}s", file.filename().c_str(), indexFailure->c_str());
    QBNotificationCenter::shared().post("com.quillbook.tasksChanged");
    return result;
}

Outcome replaced(FileMap& map, int row, std::optional<std::string> line) {
    if (!line) return Outcome::unknownStatus;
    std::string& current = map.lines[*map.lineOfRow(row)];
    if (*line == current) return Outcome::unchanged;
    current = std::move(*line);
    return Outcome::changed;
}

}  // namespace

const std::vector<std::string>& QBTaskFileSurgeon::Collection::projectKeywords() const {
    return terms ? terms->metadataKeywords : QBProjectTermsSnapshot::defaults().metadataKeywords;
}

QBTaskReference QBTaskReference::fromIndex(QBIndexContext& context, const QBTask& task, const std::vector<std::string>& projectKeywords) {
    QBTaskReference reference{task.id, static_cast<int>(task.paragraphIndex), std::nullopt};
    if (auto note = context.note(task.note)) {
        std::string_view text = note->text;
        std::size_t start = 0;
        for (std::int64_t i = 0; i < task.paragraphIndex && start != std::string_view::npos; ++i) {
            start = text.find('\n', start);
            if (start != std::string_view::npos) ++start;
        }
        if (start != std::string_view::npos) {
            const std::size_t end = text.find('\n', start);
            const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (QBTaskHash::isTaskLine(line)) reference.hash = QBTaskHash::taskHash(line, projectKeywords);
        }
    }
    return reference;
}

std::optional<int> QBTaskFileSurgeon::findRow(const FileMap& map, const QBTaskReference& task, const std::vector<std::string>& keywords) {
    auto isTask = [&](int row) {
        auto line = map.lineOfRow(row);
        return line && QBTaskHash::isTaskLine(map.lines[*line]);
    };
    auto entry = std::find_if(map.entries.begin(), map.entries.end(), [&](const TaskEntry& e) { return e.id == task.id; });
    if (entry != map.entries.end()) {
        const bool hashed = entry->hash && !entry->hash->empty();
        // At its row, when the line there is still the task (an entry without a hash is matched
        // by position alone, as the reader does).
        if (isTask(entry->paragraphIndex) &&
            (!hashed || matchesAny(candidateHashes(map.lines[*map.lineOfRow(entry->paragraphIndex)], keywords), *entry->hash)))
            return entry->paragraphIndex;
        if (!hashed) return std::nullopt;
        // Moved by someone else: matched by hash the way the reader matches every entry, so a
        // line another entry claims (the same words twice) is never taken for this one.
        std::vector<QBTaskEntries::LiveTask> live;
        for (int row = 0; row < map.bodyRowCount(); ++row)
            if (isTask(row)) live.push_back({row, candidateHashes(map.lines[*map.lineOfRow(row)], keywords)});
        for (const auto& [row, matched] : QBTaskEntries::match(map.entries, live).assignments)
            if (matched.id == task.id) return row;
        return std::nullopt;
    }
    // No entry: the row the index holds, only while its line still has the words the index read.
    if (!task.paragraphIndex || !task.hash || task.hash->empty() || !isTask(*task.paragraphIndex)) return std::nullopt;
    if (!matchesAny(candidateHashes(map.lines[*map.lineOfRow(*task.paragraphIndex)], keywords), *task.hash)) return std::nullopt;
    return task.paragraphIndex;
}

std::vector<int> QBTaskFileSurgeon::commentRows(const FileMap& map, int row) {
    std::vector<int> rows;
    for (int r = row + 1; r < map.bodyRowCount() && QBTaskLineEdit::isCommentLine(map.lines[*map.lineOfRow(r)]); ++r) rows.push_back(r);
    return rows;
}

Result QBTaskFileSurgeon::setStatus(const Collection& collection, const fs::path& file, const QBTaskReference& task, int status) {
    if (status < 0 || status > 3) throw std::invalid_argument("A task status is 0 to 3, not " + std::to_string(status));
    return operate(collection, file, task, false, true, [&](FileMap& map, int row) {
        const std::string today = QBDateOnly::day().format(QBNow());
        return replaced(map, row, QBTaskLineEdit::withStatus(map.lines[*map.lineOfRow(row)], status, today));
    });
}

Result QBTaskFileSurgeon::setDue(const Collection& collection, const fs::path& file, const QBTaskReference& task,
                                 std::optional<std::chrono::local_days> day) {
    return operate(collection, file, task, false, true, [&](FileMap& map, int row) {
        return replaced(map, row, QBTaskLineEdit::withDue(map.lines[*map.lineOfRow(row)], day));
    });
}

Result QBTaskFileSurgeon::setPriority(const Collection& collection, const fs::path& file, const QBTaskReference& task, int priority) {
    return operate(collection, file, task, false, true, [&](FileMap& map, int row) {
        return replaced(map, row, QBTaskLineEdit::withPriority(map.lines[*map.lineOfRow(row)], std::clamp(priority, 0, 3)));
    });
}

Result QBTaskFileSurgeon::setMarker(const Collection& collection, const fs::path& file, const QBTaskReference& task,
                                    const std::string& pattern, const std::optional<std::string>& marker) {
    std::optional<std::string> single;
    if (marker) single = QBTaskLineEdit::singleLine(*marker);
    return operate(collection, file, task, false, false, [&](FileMap& map, int row) {
        return replaced(map, row, QBTaskLineEdit::withMarker(map.lines[*map.lineOfRow(row)], pattern, true, single));
    });
}

Result QBTaskFileSurgeon::setText(const Collection& collection, const fs::path& file, const QBTaskReference& task,
                                  const std::string& text) {
    return operate(collection, file, task, true, false, [&](FileMap& map, int row) {
        auto line = QBTaskLineEdit::withText(map.lines[*map.lineOfRow(row)], text);
        return line ? replaced(map, row, std::move(line)) : Outcome::unchanged;
    });
}

Result QBTaskFileSurgeon::addComment(const Collection& collection, const fs::path& file, const QBTaskReference& task,
                                     const std::string& text) {
    return operate(collection, file, task, false, false, [&](FileMap& map, int row) {
        const auto comments = commentRows(map, row);
        const int after = comments.empty() ? row : comments.back();
        const int afterLine = *map.lineOfRow(after);
        const std::string single = QBTaskLineEdit::singleLine(text);
        std::string line = std::string(QBTaskLineEdit::indentation(map.lines[*map.lineOfRow(row)])) + (single.empty() ? ">" : "> " + single);
        std::string terminator = map.terminators[afterLine];
        if (terminator.empty()) {
            // The task (or its last comment) ended the file: it takes a break, the new last line none.
            map.terminators[afterLine] = usualTerminator(map);
        }
        map.insertRow(after + 1, std::move(line), std::move(terminator));
        return Outcome::changed;
    });
}

Result QBTaskFileSurgeon::editComment(const Collection& collection, const fs::path& file, const QBTaskReference& task, int index,
                                      const std::string& text) {
    return operate(collection, file, task, false, false, [&](FileMap& map, int row) {
        const auto comments = commentRows(map, row);
        if (index < 0 || index >= static_cast<int>(comments.size())) return Outcome::unchanged;
        const int commentRow = comments[static_cast<std::size_t>(index)];
        if (text.empty()) {
            map.removeRow(commentRow);
            return Outcome::changed;
        }
        const std::string& current = map.lines[*map.lineOfRow(commentRow)];
        return replaced(map, commentRow, std::string(QBTaskLineEdit::indentation(current)) + "> " + QBTaskLineEdit::singleLine(text));
    });
}
