// The load itself: one pass per step over a private document core, on the loader's executor.
#include "QBCore/notefile/QBNoteLoader.hpp"

#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/notefile/QBTaskMarker.hpp"
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

// The due-marker overdue rule, with the clock and zone read once per load and each answer worked
// out once: the core asks again for every task row after the folds are made, a large outline
// repeats the same few due days, and every reading of the zone and every date parse is costly.
class OverdueTest {
public:
    OverdueTest(QBInstant now, std::string zone) : memo_(std::make_shared<Memo>()) {
        memo_->now = now;
        memo_->zone = std::move(zone);
    }

    bool operator()(std::u16string_view rowText) const {
        if (rowText.find(u"due:") == std::u16string_view::npos) return false;
        Memo& m = *memo_;
        if (auto known = m.rows.find(rowText); known != m.rows.end()) return known->second;
        const std::string text = QBUnicode::toUTF8(rowText);
        std::optional<std::chrono::local_days> due;  // the last valid marker wins, as in extraction
        for (std::string_view value : QBTaskMarker::values(text, QBTaskMarker::kDue)) {
            auto parsed = m.days.find(value);
            if (parsed == m.days.end()) parsed = m.days.emplace(std::string(value), QBDateOnly::parseDay(value)).first;
            if (parsed->second) due = parsed->second;
        }
        bool overdue = false;
        if (due) {
            auto known = m.overdue.find(*due);
            if (known == m.overdue.end()) known = m.overdue.emplace(*due, QBTaskDue::isOverdue(*due, m.now, m.zone)).first;
            overdue = known->second;
        }
        m.rows.emplace(std::u16string(rowText), overdue);
        return overdue;
    }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    struct Memo {
        QBInstant now;
        std::string zone;
        std::unordered_map<std::u16string, bool, TextHash, std::equal_to<>> rows;
        std::map<std::string, std::optional<std::chrono::local_days>, std::less<>> days;
        std::map<std::chrono::local_days, bool> overdue;
    };
    std::shared_ptr<Memo> memo_;  // shared by the copies std::function makes; one load, one thread
};

// The text buffer of a load. Nobody sees it and nothing is undone, so it keeps no undo stack, and
// the deletions of one editing batch (a fold walk cuts every folded run at once, last first) are
// applied in one pass at its end instead of moving the rest of a large note once per cut.
class LoadTextBuffer final : public QBTextMutator {
public:
    explicit LoadTextBuffer(std::u16string text) : text_(std::move(text)) {}

    std::u16string_view text() const override { flush(); return text_; }
    std::size_t length() const override { flush(); return text_.size(); }
    QBTextRange selection() const override { return selection_; }
    void beginEditing() override { ++depth_; }
    void endEditing() override {
        if (depth_ > 0 && --depth_ == 0) flush();
    }
    void deleteCharacters(QBTextRange range) override {
        // Only a batch running back to front can wait: its ranges are unaffected by the ones before.
        if (depth_ == 0 || (!pending_.empty() && range.end() > pending_.back().location)) flush();
        if (depth_ == 0) text_.erase(range.location, range.length);
        else if (range.length > 0) pending_.push_back(range);
    }
    void insertText(std::u16string_view text, std::size_t location) override {
        flush();
        text_.insert(location, text);
    }
    void setSelection(QBTextRange range) override { selection_ = range; }
    void setUndoActionName(std::string) override {}
    void registerUndo(std::function<void()>) override {}
    bool isUndoing() const override { return false; }
    bool isRedoing() const override { return false; }
    void refreshDisplay(QBTextRange) override {}

private:
    void flush() const {
        if (pending_.empty()) return;
        std::size_t write = pending_.back().location;  // the lowest cut
        for (std::size_t i = pending_.size(); i-- > 0;) {
            const std::size_t keepFrom = pending_[i].end();
            const std::size_t keepTo = i > 0 ? pending_[i - 1].location : text_.size();
            std::copy(text_.begin() + static_cast<std::ptrdiff_t>(keepFrom),
                      text_.begin() + static_cast<std::ptrdiff_t>(keepTo),
                      text_.begin() + static_cast<std::ptrdiff_t>(write));
            write += keepTo - keepFrom;
        }
        text_.resize(write);
        pending_.clear();
    }

    mutable std::u16string text_;
    mutable std::vector<QBTextRange> pending_;  // back to front: each ends before the previous one
    QBTextRange selection_;
    int depth_ = 0;
};

// The state of one load. Everything is rebuilt per load, so nothing leaks from one note into the
// next one the same loader opens.
class NoteLoad {
public:
    NoteLoad(QBNoteLoadInput input, QBBacklinkVerifier* verifier, const QBParagraphRenderer& renderer)
        : input_(std::move(input)), verifier_(verifier), renderer_(renderer),
          mutator_(QBUnicode::toUTF16(input_.text)), core_(mutator_) {}

    QBNoteLoadResult run() {
        buildRows();
        enrichTasks();
        findTargetRow();
        verifyLinks();
        restoreFolds();
        placeCursor();
        render();
        return finish();
    }

private:
    // The rows an editor builds from this text, overdue task counts included.
    void buildRows() {
        core_.overdueTest = OverdueTest{QBNow(), QBClock::current()->timeZoneID()};
        core_.suppressUndoRegistration = true;  // opening a note is not an edit
        core_.rebuildParagraphs();
        fullRowCount_ = core_.paragraphs.size();
    }

    std::optional<std::size_t> fullRow(std::int64_t index) const {
        if (index < 0 || static_cast<std::uint64_t>(index) >= fullRowCount_) return std::nullopt;
        return static_cast<std::size_t>(index);
    }

    bool ownRecord(const QBTaskRecord& record) const { return record.noteUpdateIdentifier == input_.id; }

    // Records for other notes, past the last row, or on a row that is no longer a task (the index
    // lags the file) would dress the wrong row: they are left out.
    void enrichTasks() {
        for (const auto& record : input_.tasks) {
            if (!ownRecord(record)) continue;
            const auto row = fullRow(record.paragraphNumber);
            if (!row) continue;
            Paragraph& p = core_.paragraphs[*row];
            if (!p.type.isTaskLike()) continue;
            p.taskDetail = std::make_shared<const QBTaskDetail>(record.taskDetail());
        }
    }

    // Nothing is folded yet, so a full-note index is a row of the core.
    void findTargetRow() {
        std::optional<std::size_t> row;
        if (input_.targetBacklinkID) {
            for (const auto& link : input_.backLinks)
                if (link.uniqueIdentifier == *input_.targetBacklinkID)
                    if (const auto found = fullRow(link.sourceParagraphIndex)) row = found;
        }
        if (input_.targetTaskID) {
            for (const auto& task : input_.tasks)
                if (task.uniqueIdentifier == *input_.targetTaskID && ownRecord(task))
                    if (const auto found = fullRow(task.paragraphNumber)) row = found;
        }
        if (row) targetID_ = core_.paragraphs[*row].id;
    }

    void verifyLinks() {
        links_.reserve(input_.backLinks.size());
        // Notes often repeat a link; one answer per reference and id is enough for one load.
        std::map<std::pair<std::string, std::optional<QBUUID>>, QBBacklinkState> answers;
        for (const auto& link : input_.backLinks) {
            const auto key = std::make_pair(link.targetNoteReference, link.targetNoteID);
            auto found = answers.find(key);
            if (found == answers.end()) found = answers.emplace(key, verify(link)).first;
            links_.push_back({link.uniqueIdentifier, link.targetNoteID, link.targetNoteReference, found->second});
        }
    }

    QBBacklinkState verify(const QBBackLinkRecord& link) const {
        if (!verifier_) return QBBacklinkState::unknown();
        try {
            return verifier_->verify(link.targetNoteReference, link.targetNoteID);
        } catch (const std::exception& error) {
            QB_LOG_ERROR("NoteLoader", "link verification failed for \"%{public}s\": %{public}s",
                         link.targetNoteReference.c_str(), error.what());
        } catch (...) {
            QB_LOG_ERROR("NoteLoader", "link verification failed for \"%{public}s\"", link.targetNoteReference.c_str());
        }
        return QBBacklinkState::unknown();
    }

    // The core's own folding: every foldable kind, innermost first, indices that cannot fold
    // skipped. A row the note is opened at is then shown, opening only the folds around it.
    void restoreFolds() {
        std::vector<int> indices;
        indices.reserve(input_.foldedParagraphNumbers.size());
        for (const auto index : input_.foldedParagraphNumbers)
            if (fullRow(index)) indices.push_back(static_cast<int>(index));
        core_.restoreFolds(indices);
        if (targetID_) core_.showRow(*targetID_);
    }

    // The caret as a visible row and an offset in it, which survives a renderer that changes
    // lengths. A caret inside folded text goes to the end of the line that hides it.
    void placeCursor() {
        if (!input_.restoreLastPosition || core_.paragraphs.empty()) return;
        const auto full = static_cast<std::size_t>(std::max<std::int64_t>(input_.lastCursorLocation, 0));
        const std::size_t location = core_.visibleLocation(full);
        const auto& rows = core_.paragraphs;
        auto it = std::upper_bound(rows.begin(), rows.end(), location,
                                   [](std::size_t at, const Paragraph& p) { return at < p.range.location; });
        cursorRow_ = it == rows.begin() ? 0 : static_cast<std::size_t>(it - rows.begin()) - 1;
        cursorOffset_ = location - rows[*cursorRow_].range.location;
    }

    // Each row, shown or folded away, gets its rendered text. When the renderer changed any
    // length, the rows are laid end to end over the rendered text instead (and the rows of each
    // section over its own), so that every range indexes what the editor will hold. The core is
    // not used after this: its buffer still holds the body.
    void render() {
        bool lengthsDiffer = false;
        // Rows already carry their text as an attribute-free copy; the plain renderer would
        // only make that copy again.
        const bool plain = dynamic_cast<const QBPlainParagraphRenderer*>(&renderer_) != nullptr;
        auto dress = [&](Paragraph& p, std::u16string_view text) {
            if (plain && p.attrText && p.attrText->runs.empty() && p.attrText->string == text) return;
            QBAttributedText piece = renderer_.render(text, p.type, p.tabLevel);
            if (piece.string.size() != text.size()) lengthsDiffer = true;
            p.attrText = std::move(piece);
        };
        auto& rows = core_.paragraphs;
        for (std::size_t i = 0; i < rows.size(); ++i) dress(rows[i], core_.rowText(i));
        for (auto& section : core_.foldedSections)
            for (auto& p : section.paragraphs) dress(p, p.text ? std::u16string_view(*p.text) : std::u16string_view());
        if (!lengthsDiffer) return;

        auto layOut = [](std::vector<Paragraph>& list, std::size_t location) {
            for (Paragraph& p : list) {
                p.text = p.attrText->string;
                p.range = {location, p.text->size()};
                location += p.text->size();
            }
            return location;
        };
        layOut(rows, 0);
        for (auto& section : core_.foldedSections) {
            const std::size_t start = section.paragraphs.empty() ? 0 : section.paragraphs.front().range.location;
            section.characters = layOut(section.paragraphs, start) - start;
        }
    }

    QBNoteLoadResult finish() {
        QBNoteLoadResult result;
        result.documentTitle = std::move(input_.title);
        result.noteID = input_.id;
        result.links = std::move(links_);
        result.foldedSections = std::move(core_.foldedSections);
        result.paragraphs = std::move(core_.paragraphs);
        auto& rows = result.paragraphs;
        result.renderedText = concatenate(rows);
        if (cursorRow_) {
            const QBTextRange& range = rows[*cursorRow_].range;
            result.cursorLocation = range.location + std::min(cursorOffset_, range.length);
            result.linkedParagraphIndex = *cursorRow_;
        }
        if (targetID_) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].id == *targetID_) {
                    result.linkedParagraphIndex = i;
                    result.linkedParagraphID = targetID_;
                    break;
                }
        }
        return result;
    }

    // The visible rows' rendered text end to end. Each row also keeps its own piece.
    static QBAttributedText concatenate(const std::vector<Paragraph>& rows) {
        QBAttributedText out;
        std::size_t total = 0;
        for (const auto& p : rows) total += p.attrText ? p.attrText->string.size() : 0;
        out.string.reserve(total);
        for (const auto& p : rows) {
            if (!p.attrText) continue;
            const std::size_t offset = out.string.size();
            const auto& piece = *p.attrText;
            out.string += piece.string;
            for (const auto& run : piece.runs) {
                // A run reaching past its own piece would style the next row: clip it.
                if (run.range.location >= piece.string.size()) continue;
                const std::size_t length = std::min(run.range.length, piece.string.size() - run.range.location);
                out.runs.push_back({{offset + run.range.location, length}, run.attributes});
            }
        }
        return out;
    }

    QBNoteLoadInput input_;
    QBBacklinkVerifier* verifier_;
    const QBParagraphRenderer& renderer_;
    LoadTextBuffer mutator_;
    QBDocumentCore core_;
    std::size_t fullRowCount_ = 0;  // rows of the full note, before any fold
    std::optional<QBUUID> targetID_;  // the row a target link or task names
    std::optional<std::size_t> cursorRow_;  // visible row
    std::size_t cursorOffset_ = 0;
    std::vector<QBVerifiedBacklink> links_;
};

}  // namespace

QBNoteLoader::QBNoteLoader(std::shared_ptr<QBBacklinkVerifier> verifier,
                           std::shared_ptr<const QBParagraphRenderer> renderer)
    : verifier_(std::move(verifier)),
      renderer_(renderer ? std::move(renderer) : std::make_shared<QBPlainParagraphRenderer>()),
      executor_("com.quillbook.noteloader") {}

QBNoteLoader::~QBNoteLoader() = default;

std::future<QBNoteLoadResult> QBNoteLoader::load(QBNoteLoadInput input) {
    auto promise = std::make_shared<std::promise<QBNoteLoadResult>>();
    auto future = promise->get_future();
    executor_.async([this, promise, input = std::move(input)]() mutable {
        try {
            promise->set_value(run(std::move(input)));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

QBNoteLoadResult QBNoteLoader::run(QBNoteLoadInput input) const {
    return NoteLoad(std::move(input), verifier_.get(), *renderer_).run();
}
