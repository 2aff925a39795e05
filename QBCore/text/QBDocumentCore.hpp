#pragma once
// The editor's document core: the note's rows beside the editor's text buffer.
//
// The core reads and edits the text only through its QBTextMutator, which must outlive it. The
// `paragraphs` array always covers the visible text exactly: row ranges are contiguous, in order,
// each one line with its terminator (CR LF counts as one terminator).
//
// The implementation is split by concern into QBDocumentCore*.cpp files (rows and edits,
// classification passes, views); later features add their own files and state here.
//
// Row indexes: to stay cheap per keystroke the core keeps private indexes of the code-fence and
// comment-marker rows. processEditing() and reclassify() keep them current. Any other code that
// inserts, removes, moves or folds rows must call invalidateRowIndexes() before the next
// reclassify (the indexes also detect most such changes on their own and rebuild).
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/platform/QBTextMutator.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/text/FoldedSection.hpp"
#include "QBCore/text/QBEditorCapabilities.hpp"
#include "QBCore/text/Paragraph.hpp"
#include "QBCore/text/QBDocumentViews.hpp"
#include "QBCore/text/QBRowMovePlan.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QBDocumentCore {
public:
    explicit QBDocumentCore(QBTextMutator& mutator);

    QBTextMutator& mutator;
    std::vector<Paragraph> paragraphs;
    std::vector<Paragraph> parCopy;  // copy list for diagnostics and the debug array

    // Read and cleared by the view layer after each edit.
    bool codeBlockPairingChanged = false;
    bool taskCountsChanged = false;
    bool tableGroupingChanged = false;
    bool isReRenderingTables = false;
    bool cacheValid = false;
    // Headings that stopped being headings while their children were folded; repaired by folding.
    std::vector<std::size_t> headingFoldOrphanedIndices;

    // Folding and hoisting state (behaviour lives with the folding code).
    std::vector<FoldedSection> foldedSections;
    std::vector<HoistState> hoistStack;  // innermost last
    double lastFoldTime = 0;
    bool foldJustOccurred = false;
    bool unfoldJustOccurred = false;
    bool hoistJustOccurred = false;
    bool unhoistJustOccurred = false;
    bool justDroppedParagraph = false;
    bool droppedParagraphsAtEnd = false;
    bool lastUnhoistKeptSelection = false;
    bool hoistUndoSuppressed = false;
    bool suppressUndoRegistration = false;
    std::optional<std::vector<Paragraph>> newParagraphs;
    std::vector<Paragraph> deletedParagraphs;
    std::unordered_map<std::u16string, std::vector<Paragraph>> recentlyDeletedParagraphs;
    std::vector<std::pair<std::u16string, std::vector<QBUUID>>> wipedRows;
    std::function<void(std::size_t index, bool folded)> foldReplayHook;
    std::function<void(const QBRowMoveReplay&)> rowMoveReplayHook;

    // --- Styles and capabilities (QBTextStyleHelper, QBBlockInsertion) ---
    // The features this document offers; the owner sets it from the document's kind.
    QBEditorCapabilities capabilities;
    // --- end styles ---

    // Whether a task row's text is overdue now. Wired to the task-marker rules by the owner;
    // by default nothing is overdue.
    std::function<bool(std::u16string_view rowText)> overdueTest;

    // ==== Folding, hoisting and task rows (QBDocumentCoreFolding*.cpp, QBDocumentCoreHoist.cpp,
    // QBDocumentCoreSave.cpp, QBDocumentCoreTasks.cpp) ====
    //
    // A fold cuts its owner's children out of the buffer into a FoldedSection; nested folds are
    // flattened into the outer section (the nested owner stays marked folded inside it) and rebuilt
    // when the outer one unfolds. A hoist cuts everything around one subtree into a HoistState.
    // Every user-visible command is one undo step; suppressUndoRegistration turns registration
    // off for callers that compose their own step (row moves).

    // What the note file needs. `body` is the whole note (folds expanded, hoists undone);
    // `foldedIndices` are row indices in that body; `cursorIndex` is a UTF-16 offset into it.
    struct SavableState {
        std::string body;  // UTF-8
        std::vector<TaskEntry> taskEntries;
        std::vector<int> foldedIndices;
        int cursorIndex = 0;
    };
    // A fold or hoist to re-apply after the rows were rebuilt from new text.
    struct PendingFoldRestoration {
        std::u16string parentText;  // the owner's line, without terminator
        std::size_t approximateIndex = 0;
    };
    struct PendingHoistRestoration {
        std::u16string rootText;
        std::size_t approximateIndex = 0;
    };
    struct FoldIntegrity {
        std::size_t orphans = 0;   // sections whose owner row is gone (they still hold text)
        std::size_t dangling = 0;  // rows marked folded without a section
    };

    // Hides the children of visible row `at`; returns the number of rows hidden (0: nothing to fold).
    std::size_t fold(std::size_t at);
    // Shows the children of visible row `to` again; out-of-range or stale rows are refused (logged).
    void unfold(std::size_t to);

    // Bulk commands, one undo step each ("Fold All", "Fold Headings", ...).
    void foldAll();
    void foldHeadings(int level);
    void foldToLevel(int level);
    void unfoldHeadings(int level);
    void unfoldAll();
    void foldCompletely(std::size_t caretLocation);
    void unfoldCompletely(std::size_t caretLocation);
    // Makes the row with this id visible (unhoisting and unfolding as needed); its visible index,
    // or nothing when no row has the id.
    std::optional<std::size_t> showRow(QBUUID id);  // by value: callers pass ids that live in the rows it changes

    // Narrows the buffer to the heading at `at` and its section; false when refused.
    bool hoist(std::size_t at);
    // Leaves the innermost hoist ("Unhoist"); nothing when not hoisted.
    std::optional<HoistExit> unhoist();

    // The whole note for saving; `cursor` is the caret location in the visible text.
    SavableState savableState(std::size_t cursor);
    // The whole note's text (folds expanded, hoists undone), UTF-16.
    std::u16string fullText() const;
    // Re-applies saved folds after a load: full-document row indices, innermost first, with the
    // rules of a single fold. Indices that cannot fold are skipped. Registers no undo step.
    void restoreFolds(const std::vector<int>& foldedIndices);
    // Where a full-document caret offset lands in the visible text (inside hidden text: the end
    // of the owner's line). Used to put the caret back after a load.
    std::size_t visibleLocation(std::size_t fullOffset) const;

    // Carrying folds and hoists across new text: capture, replace the text, rebuild, re-apply.
    std::vector<PendingFoldRestoration> pendingFoldRestorations() const;
    std::vector<PendingHoistRestoration> pendingHoistRestorations() const;  // outermost first
    // Replaces the whole note with `body` (through the mutator, as one edit) and re-applies the
    // folds and hoists of the old rows to matching rows of the new ones. Registers no undo step.
    void reload(std::u16string_view body);

    FoldIntegrity checkFoldIntegrity(std::string_view context) const;

    // Identities of the task rows as last loaded or saved; savableState carries them forward.
    std::vector<TaskEntry> taskEntries;
    // The note's collection's words for "project" (QBProjectTermsSnapshot::metadataKeywords):
    // the task hashes savableState writes depend on them. The owner sets them when it opens the
    // note; the default words until then.
    std::vector<std::string> projectKeywords = QBProjectTermsSnapshot::defaults().metadataKeywords;

    // Task rows (capabilities.richTaskStates and capabilities.autoDoneTimestamp choose the cycle
    // and whether a done stamp is written).
    std::function<void(const QBUUID& rowID, std::optional<std::string> doneDate)> onDoneDateChanged;
    std::function<void(const QBUUID& rowID)> onTaskDiscreteChange;
    // Cycles the task row under `location` ("Cycle Task"); other rows are left alone.
    void cycleTask(std::size_t location);
    // Sets the status of the task row with this id ("Set Task Status"); whether anything changed.
    bool setTaskStatus(QBUUID rowID, TaskStatus status);
    // Wires overdueTest to the due-marker rule with the current clock and zone.
    void useDueMarkerOverdueTest();

private:
    struct FoldSnapshot;
    // Whether an operation names its undo step: not when registration is off, and not while an
    // undo or redo replays it (the step keeps the name of the command that made it).
    bool namesSteps() const { return !suppressUndoRegistration && !mutator.isUndoingOrRedoing(); }
    struct FullRow {
        const Paragraph* row;
        std::u16string_view text;
        std::size_t visible;  // index among the visible rows, or npos
        std::size_t owner;    // for a row hidden by a visible row's fold: that row's index, else npos
        bool hasSection;      // folded with a section of its own
    };
    // Every row of the whole note in order: hoisted-away rows, visible rows with their folds
    // expanded, and last any section whose owner is gone (so its text is never lost).
    std::vector<FullRow> fullDocumentRows(std::size_t* visibleStart = nullptr) const;
    std::optional<std::size_t> visibleIndexOf(const QBUUID& id) const;
    std::size_t rowIndexAt(std::size_t location) const;
    Paragraph storedRow(std::size_t index) const;  // a copy with text and attrText from the buffer
    std::size_t subtreeLength(std::size_t index) const;
    void foldWalk(const std::function<bool(std::size_t, const Paragraph&)>& shouldFold);
    std::size_t unfoldPass(std::size_t first, std::size_t last, const std::function<bool(const Paragraph&)>& shouldUnfold,
                           bool completely = false);
    std::vector<Paragraph> takeNested(std::vector<Paragraph> flat, std::vector<FoldedSection>& rebuilt);
    void afterStructureChange();
    void bulkFoldCommand(const char* actionName, const std::function<void()>& body);
    std::shared_ptr<FoldSnapshot> foldSnapshot() const;
    static bool sameFoldState(const FoldSnapshot& a, const FoldSnapshot& b);
    void registerSnapshotUndo(std::shared_ptr<FoldSnapshot> target, std::shared_ptr<FoldSnapshot> other);
    void restoreSnapshot(const FoldSnapshot& target, const FoldSnapshot& expected);
    void registerUnhoistUndo(QBUUID token, std::size_t depth);
    void reenterHoist(HoistState state, bool removeLineBreak);
    bool writeTaskStatus(std::size_t row, TaskStatus status, const char* actionName, bool byCycle);
    // Replaces `range` of the buffer, re-splits the rows and registers the inverse edit.
    void editText(QBTextRange range, std::u16string_view replacement);

    // Rows of nested folds inside flattened sections, by nested owner id: how many of the flat
    // rows that follow the owner are its own. Exact where re-running the rules could differ
    // (the owner's line was edited while it was folded).
    std::unordered_map<QBUUID, std::size_t> nestedFoldSizes_;
    // Hidden rows whose line terminator a fold added (they ended the note). The terminator is
    // dropped again whenever such a row ends up last in the note.
    std::unordered_set<QBUUID> addedTerminators_;
    // Undo closures hold this weakly, so a step outliving the core does nothing.
    std::shared_ptr<int> undoLifetime_ = std::make_shared<int>(0);

public:
    // ==== end of folding, hoisting and task rows ====

    // --- Rows ---
    // Discards all rows and rebuilds them from the mutator's text, then classifies everything.
    void rebuildParagraphs();
    // Marks the cache invalid, empties parCopy and leaves one fresh row at (0, 0).
    void reset();
    // Re-runs classification on rows first-1 .. last+1 (clamped) and the follow-up passes. The
    // caller has already brought the row ranges in line with the text.
    void reclassify(std::size_t first, std::size_t last);
    // The text changed (already, in the mutator): `editedRange` is the changed span in the new
    // text and `changeInLength` the growth. Re-splits the touched lines into rows (rows whose text
    // is unchanged keep their identity), shifts the rows after them and re-classifies. Returns
    // the range and the rows the edit replaced.
    ParagraphChange processEditing(QBTextRange editedRange, std::ptrdiff_t changeInLength);
    void invalidateRowIndexes();

    // Recounts childTasks / childTasksComplete / childTasksOverDue for every row.
    void updateChildTaskCounts();

    // Line ranges of text[from, to) as the by-lines enumeration yields them: each line with its
    // terminator (any character of the Unicode newline class; CR LF is one terminator).
    static std::vector<QBTextRange> lineRanges(std::u16string_view text, std::size_t from, std::size_t to);

    // --- Views ---
    std::vector<Outline> outline() const;
    std::vector<TaskDisplayInfo> taskDisplayInfos() const;
    std::optional<QBParagraphInfo> paragraphInfo(std::size_t index) const;
    TaskSummary taskSummary() const;  // over every task row of the note, hidden ones included

    // The row's text without its line terminator.
    std::u16string_view lineText(std::size_t index) const;
    std::u16string_view rowText(std::size_t index) const;  // with terminator

    // ---- Row moves (QBDocumentCoreMoves.cpp) ----
    // The planner's view of the visible rows: one unit per row, folded rows carrying their hidden rows.
    std::vector<RowUnit> rowUnits() const;
    // The mutator's selection in row terms: a caret (row id, offset in the row's content) or lines.
    std::optional<RowMoveSelection> rowMoveSelection() const;
    // "Move Row Up" / "Move Row Down" of the selection's block.
    QBRowMoveOutcome moveRows(const RowMoveSelection& selection, QBRowMoveDirection direction,
                              QBRowMoveRule rule = QBRowMoveRule::note);
    // "Move To": the selection's block goes under the row `targetID`. `send` leaves the selection
    // where it was; `move` follows the rows.
    QBRowMoveOutcome moveRowsTo(const RowMoveSelection& selection, QBUUID targetID, QBMoveToMode mode,
                                QBRowMoveRule rule = QBRowMoveRule::note);
    // The "Move To" list for the selection's block.
    std::vector<QBMoveTarget> moveTargets(const RowMoveSelection& selection, bool includeLines) const;
    // Applies a plan as one undo step named `actionName`: unfolds inside the block, shifts, moves
    // the text and the row records (ids kept), folds again. `followRows`: the selection moves with
    // the rows; otherwise it stays at its text location.
    QBRowMoveOutcome applyRowMovePlan(const QBRowMovePlan& plan, const std::string& actionName, bool followRows = true);

private:
    friend struct QBRowMoveApplier;
    std::shared_ptr<char> rowMoveLifetime_ = std::make_shared<char>();  // undo closures hold it weakly
    // ---- end of row moves ----

    // A lexical marker row: what the row's own line says, regardless of code or comment regions.
    enum class MarkerKind : unsigned char { fence, commentOpen, commentClose };
    struct Marker {
        std::size_t row;
        MarkerKind kind;
        QBUUID id;  // detects rows moved or removed behind the index's back
    };
    struct Interval {  // rows strictly between open and close are inside
        std::size_t open;
        std::size_t close;
        friend bool operator==(const Interval&, const Interval&) = default;
    };
    struct Span {  // inclusive row span
        std::size_t first;
        std::size_t last;
    };

    void classifyRow(std::size_t index);
    ParagraphType lexicalType(std::size_t index) const;
    static std::optional<MarkerKind> markerKind(const ParagraphType& type);
    void setMarker(std::size_t row, std::optional<MarkerKind> kind);
    bool indexesValid() const;
    void rebuildIndexes();
    void shiftIndexes(std::size_t first, std::size_t last, std::size_t newCount);
    void computePairing(std::vector<Interval>& code, std::vector<Interval>& comment,
                        std::optional<std::size_t>& unpaired) const;
    static bool inside(const std::vector<Interval>& intervals, std::size_t row);
    static std::optional<Span> changedWindow(const std::vector<Interval>& before,
                                             const std::vector<Interval>& after, std::size_t rowCount);
    std::optional<Span> groupTables(Span span);
    bool isSeparatorRow(std::size_t index) const;
    bool computeHasChildren(std::size_t index) const;
    void refreshHasChildren(const std::vector<Span>& spans);
    int taskContribution(const Paragraph& row, std::u16string_view text, bool* complete, bool* overdue) const;

    std::vector<Marker> markers_;
    std::vector<Interval> codeIntervals_;
    std::vector<Interval> commentIntervals_;
    std::optional<std::size_t> unpairedFence_;
    bool indexesValid_ = false;
    std::size_t indexedRowCount_ = 0;
    bool countsNeedUpdate_ = true;
};
