#pragma once
// Prepares one note for the editor: its rows, the folds it was closed with, the rendered text, the
// row to reveal and the state of each wiki link.
//
// A loader is an actor: loads run one at a time, in order, on the loader's own executor, so that a
// large note is prepared off the main thread. The caller hands the result to the main thread.
//
// The rows come from the document core's full build, so they are exactly the rows an editor
// would build from the same text; folds are restored by the core's own folding. Row indices in
// the input (task records, link records, folded paragraph numbers) count rows of the full note;
// indices in the result count the rows left visible once the folds are made.
#include "QBCore/notefile/QBBackLinkRecord.hpp"
#include "QBCore/notefile/QBBacklinkState.hpp"
#include "QBCore/notefile/QBBacklinkVerifier.hpp"
#include "QBCore/notefile/QBParagraphRenderer.hpp"
#include "QBCore/notefile/QBTaskRecord.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBUUID.hpp"
#include "QBCore/text/FoldedSection.hpp"
#include "QBCore/text/Paragraph.hpp"
#include "QBCore/text/QBAttributedText.hpp"

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct QBNoteLoadInput {
    QBUUID id;
    std::string title;
    std::string text;  // the body, front matter already removed
    std::vector<QBTaskRecord> tasks;
    std::vector<QBBackLinkRecord> backLinks;
    std::vector<std::int64_t> foldedParagraphNumbers;
    std::optional<QBUUID> targetBacklinkID;  // open at this link's row
    std::optional<QBUUID> targetTaskID;      // open at this task's row
    std::int64_t lastCursorLocation = 0;     // UTF-16 offset in the full body
    bool restoreLastPosition = false;
};

struct QBNoteLoadResult {
    std::vector<Paragraph> paragraphs;  // the visible rows; ranges index renderedText
    std::vector<FoldedSection> foldedSections;
    QBAttributedText renderedText;      // the visible text
    // The row to reveal. A target link or task names it; otherwise the row holding the restored
    // cursor, else the first row (0 also when there are no rows).
    std::size_t linkedParagraphIndex = 0;
    // The id of the row a target link or task named; none when no target applied. A target row
    // is never left hidden: the folds around it are opened.
    std::optional<QBUUID> linkedParagraphID;
    // Where the caret goes, in renderedText, when the input asked to restore it. A caret that was
    // inside folded text lands at the end of the visible line that hides it.
    std::optional<std::size_t> cursorLocation;
    std::vector<QBVerifiedBacklink> links;  // one per link record, in input order
    std::string documentTitle;
    QBUUID noteID;
};

class QBNoteLoader {
public:
    // A null verifier leaves every link `unknown`; a null renderer shows the text unstyled.
    explicit QBNoteLoader(std::shared_ptr<QBBacklinkVerifier> verifier,
                          std::shared_ptr<const QBParagraphRenderer> renderer = nullptr);
    ~QBNoteLoader();  // finishes the loads already queued
    QBNoteLoader(const QBNoteLoader&) = delete;
    QBNoteLoader& operator=(const QBNoteLoader&) = delete;

    // Queues a load; the future is ready when it has run (a failure such as running out of
    // memory travels in the future).
    std::future<QBNoteLoadResult> load(QBNoteLoadInput input);

private:
    QBNoteLoadResult run(QBNoteLoadInput input) const;

    std::shared_ptr<QBBacklinkVerifier> verifier_;
    std::shared_ptr<const QBParagraphRenderer> renderer_;
    QBSerialExecutor executor_;  // last: stopped first, while the members its jobs use still live
};
