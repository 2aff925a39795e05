// The load itself: one pass per step over a private document core, on the loader's executor.
#include "QBCore/notefile/QBNoteLoader.hpp"

#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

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
        findCursorRow();
        verifyLinks();
        render();
        restoreFolds();
        revealTarget();
        return finish();
    }

private:
    // The rows an editor builds from this text, with overdue task counts as of now.
    void buildRows() {
        const QBInstant now = QBNow();
        const std::string zone = QBClock::current()->timeZoneID();
        core_.overdueTest = [now, zone](std::u16string_view text) {
            return QBTaskDue::hasOverdueDueMarker(text, now, zone);
        };
        core_.suppressUndoRegistration = true;  // opening a note is not an edit
        core_.rebuildParagraphs();
        fullIDs_.reserve(core_.paragraphs.size());
        for (const auto& p : core_.paragraphs) fullIDs_.push_back(p.id);
    }

    std::optional<std::size_t> fullRow(std::int64_t index) const {
        if (index < 0 || static_cast<std::uint64_t>(index) >= fullIDs_.size()) return std::nullopt;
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
            p.taskDetail = record.taskDetail();
        }
    }

    void findTargetRow() {
        if (input_.targetBacklinkID) {
            for (const auto& link : input_.backLinks)
                if (link.uniqueIdentifier == *input_.targetBacklinkID)
                    if (const auto row = fullRow(link.sourceParagraphIndex)) targetRow_ = *row;
        }
        if (input_.targetTaskID) {
            for (const auto& task : input_.tasks)
                if (task.uniqueIdentifier == *input_.targetTaskID && ownRecord(task))
                    if (const auto row = fullRow(task.paragraphNumber)) targetRow_ = *row;
        }
    }

    // The caret is kept as a row and an offset in it, which survive both a renderer that changes
    // lengths and the folds cut out above it.
    void findCursorRow() {
        if (!input_.restoreLastPosition || core_.paragraphs.empty()) return;
        const auto location = static_cast<std::size_t>(
            std::clamp<std::int64_t>(input_.lastCursorLocation, 0, static_cast<std::int64_t>(mutator_.length())));
        const auto& rows = core_.paragraphs;
        auto it = std::upper_bound(rows.begin(), rows.end(), location,
                                   [](std::size_t at, const Paragraph& p) { return at < p.range.location; });
        const std::size_t row = it == rows.begin() ? 0 : static_cast<std::size_t>(it - rows.begin()) - 1;
        cursorRow_ = row;
        cursorOffset_ = location - rows[row].range.location;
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

    // Each row gets its rendered text. When the renderer changed any length, the rows are laid
    // end to end over the rendered text instead, and the core's buffer becomes that text, so that
    // every range indexes what the editor will hold.
    void render() {
        auto& rows = core_.paragraphs;
        bool lengthsDiffer = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Paragraph& p = rows[i];
            QBAttributedText piece = renderer_.render(core_.rowText(i), p.type, p.tabLevel);
            if (piece.string.size() != p.range.length) lengthsDiffer = true;
            p.attrText = std::move(piece);
        }
        if (!lengthsDiffer) return;
        std::u16string rendered;
        std::size_t location = 0;
        for (Paragraph& p : rows) {
            const auto& piece = p.attrText->string;
            p.range = {location, piece.size()};
            p.text = piece;
            rendered += piece;
            location += piece.size();
        }
        mutator_.deleteCharacters({0, mutator_.length()});
        mutator_.insertText(rendered, 0);
        core_.invalidateRowIndexes();
    }

    void restoreFolds() {
        // Filled in with the core's fold restoration.
    }

    void revealTarget() {}

    QBNoteLoadResult finish() {
        QBNoteLoadResult result;
        result.documentTitle = std::move(input_.title);
        result.noteID = input_.id;
        result.links = std::move(links_);
        result.foldedSections = std::move(core_.foldedSections);
        result.paragraphs = std::move(core_.paragraphs);
        auto& rows = result.paragraphs;

        // Rows by id, needed only once folds have taken rows out of the full list.
        std::unordered_map<QBUUID, std::size_t> visible;
        const bool folded = rows.size() != fullIDs_.size();
        if (folded) {
            visible.reserve(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) visible.emplace(rows[i].id, i);
        }
        // The visible row showing full row `row`: itself, or the row whose fold hides it (the
        // nearest visible row above, since a fold hides the rows right after its owner).
        auto shownRow = [&](std::size_t row) -> std::pair<std::size_t, bool> {
            if (!folded) return {row, true};
            for (std::size_t r = row + 1; r-- > 0;)
                if (auto it = visible.find(fullIDs_[r]); it != visible.end()) return {it->second, r == row};
            return {0, false};
        };

        result.renderedText = concatenate(rows);
        if (cursorRow_ && !rows.empty()) {
            const auto [row, itself] = shownRow(*cursorRow_);
            const Paragraph& p = rows[row];
            result.cursorLocation = itself ? p.range.location + std::min(cursorOffset_, p.range.length)
                                           : p.range.location + lineLength(p);
            result.linkedParagraphIndex = row;
        }
        if (targetRow_) {
            result.linkedParagraphID = fullIDs_[*targetRow_];
            result.linkedParagraphIndex = shownRow(*targetRow_).first;
        }
        return result;
    }

    static std::size_t lineLength(const Paragraph& p) {
        std::size_t length = p.range.length;
        const auto& text = p.attrText->string;
        while (length > 0 && length <= text.size() && QBUnicode::isNewline(text[length - 1])) --length;
        return length;
    }

    // The visible rows' rendered text end to end. Each row also keeps its own piece.
    static QBAttributedText concatenate(std::vector<Paragraph>& rows) {
        QBAttributedText out;
        std::size_t total = 0;
        for (const auto& p : rows) total += p.attrText ? p.attrText->string.size() : 0;
        out.string.reserve(total);
        for (auto& p : rows) {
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
    QBMemoryTextMutator mutator_;
    QBDocumentCore core_;
    std::vector<QBUUID> fullIDs_;  // row ids of the full note, in order
    std::optional<std::size_t> targetRow_;
    std::optional<std::size_t> cursorRow_;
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
