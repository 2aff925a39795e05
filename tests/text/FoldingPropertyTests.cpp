// Random sequences of folds, unfolds, bulk commands, hoists, unhoists, "Show Row", task cycles,
// row moves and block insertions on generated outlines. Whatever the sequence: the saved body is always the whole note;
// undoing everything gives back the starting text, rows and fold state; redoing replays to the
// end state; and saving then loading restores the same folds.
#include "FoldingTestSupport.hpp"

#include "QBCore/platform/QBClock.hpp"
#include "QBCore/text/QBBlockInsertion.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

std::string generateOutline(std::mt19937& rng, int rows) {
    std::ostringstream out;
    int tab = 0;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < rows; ++i) {
        const int r = pick(100);
        if (r < 14) {
            out << std::string(static_cast<std::size_t>(1 + pick(3)), '#') << " Heading " << i << "\n";
            tab = 0;
        } else if (r < 50) {
            tab = pick(tab + 2);
            out << std::string(static_cast<std::size_t>(tab), '\t') << "- item " << i << "\n";
        } else if (r < 66) {
            tab = pick(tab + 2);
            static const char statuses[] = {' ', '/', 'x', '-'};
            out << std::string(static_cast<std::size_t>(tab), '\t') << "- [" << statuses[pick(4)] << "] task " << i
                << (pick(4) == 0 ? " due:2024-04-01" : "") << "\n";
        } else if (r < 74) {
            out << "\n";
        } else if (r < 84) {
            tab = pick(tab + 2);
            out << std::string(static_cast<std::size_t>(tab), '\t') << "text " << i << "\n";
        } else if (r < 89) {
            out << "```\ncode " << i << "\n# not a heading\n```\n";
            tab = 0;
        } else if (r < 94) {
            out << "| a | b |\n| --- | --- |\n| " << i << " | x |\n";
            tab = 0;
        } else {
            out << "<!--\ncomment " << i << "\n-->\n";
            tab = 0;
        }
    }
    std::string text = out.str();
    if (pick(2) == 0 && !text.empty()) text.pop_back();  // the last line without terminator
    return text;
}

// Every comment opener is followed by its closer and fences pair up: a move never splits them.
bool regionsWhole(const std::string& text) {
    bool inComment = false, inFence = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::string bare = line.substr(std::min(line.find_first_not_of('\t'), line.size()));
        if (!inFence && bare == "<!--") {
            if (inComment) return false;
            inComment = true;
        } else if (!inFence && bare == "-->") {
            if (!inComment) return false;
            inComment = false;
        } else if (!inComment && bare == "```") {
            inFence = !inFence;
        }
    }
    return !inComment && !inFence;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

struct State {
    std::string visible;
    std::vector<QBUUID> ids;
    std::vector<bool> folded;
    std::size_t hoistDepth;
    std::string full;
    friend bool operator==(const State&, const State&) = default;
};

State stateOf(const QBTestDocument& doc) {
    return {visibleText(doc), rowIDs(doc.core), foldFlags(doc.core), doc.core.hoistStack.size(), fullBody(doc.core)};
}

void expectSame(const State& got, const State& want, const std::string& what) {
    EXPECT_EQ(got.visible, want.visible) << what;
    EXPECT_EQ(got.full, want.full) << what;
    EXPECT_EQ(got.hoistDepth, want.hoistDepth) << what;
    EXPECT_EQ(got.folded, want.folded) << what;
    EXPECT_TRUE(got.ids == want.ids) << what;
}

void checkRows(const QBTestDocument& doc, const std::string& context) {
    std::size_t location = 0;
    for (const auto& p : doc.core.paragraphs) {
        ASSERT_EQ(p.range.location, location) << context;
        location = p.range.end();
    }
    ASSERT_EQ(location, doc.mutator.length()) << context;
    const auto integrity = doc.core.checkFoldIntegrity("property");
    ASSERT_EQ(integrity.orphans, 0u) << context;
    ASSERT_EQ(integrity.dangling, 0u) << context;
}

class FoldingProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(FoldingProperty, UndoRedoAndSaveRoundTrip) {
    QBScopedClock clock(time_point_cast<std::chrono::milliseconds>(std::chrono::sys_days{std::chrono::year{2024} /
                                                                                            std::chrono::month{5} /
                                                                                            std::chrono::day{1}}),
                        "Europe/Berlin");
    QBLogCapture log;
    std::mt19937 rng(GetParam());
    const std::string body = generateOutline(rng, 20 + static_cast<int>(rng() % 40));
    QBTestDocument doc(body);
    const State start = stateOf(doc);
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    std::string expectedFull = body;

    std::ostringstream trail;
    for (int step = 0; step < 40; ++step) {
        const std::size_t n = doc.core.paragraphs.size();
        const std::size_t length = doc.mutator.length();
        const int op = static_cast<int>(rng() % 18);
        bool edits = false;
        bool rewrites = false;  // moves and insertions: checked by undo alone
        trail << op << ' ';
        switch (op) {
            case 0: case 1: case 2: doc.core.fold(pick(n)); break;
            case 3: {
                std::vector<std::size_t> folded;
                for (std::size_t i = 0; i < n; ++i)
                    if (doc.row(i).childrenAreFolded) folded.push_back(i);
                if (!folded.empty()) doc.core.unfold(folded[pick(folded.size())]);
                break;
            }
            case 4: doc.core.foldAll(); break;
            case 5: doc.core.unfoldAll(); break;
            case 6: doc.core.foldToLevel(1 + static_cast<int>(pick(3))); break;
            case 7: doc.core.foldHeadings(1 + static_cast<int>(pick(3))); break;
            case 8: doc.core.unfoldHeadings(1 + static_cast<int>(pick(3))); break;
            case 9: doc.core.foldCompletely(pick(length + 1)); break;
            case 10: doc.core.unfoldCompletely(pick(length + 1)); break;
            case 11: {
                std::vector<std::size_t> headings;
                for (std::size_t i = 0; i < n; ++i)
                    if (doc.row(i).type.isHeading()) headings.push_back(i);
                doc.core.hoist(headings.empty() ? pick(n) : headings[pick(headings.size())]);
                break;
            }
            case 12: doc.core.unhoist(); break;
            case 13: {
                std::vector<QBUUID> hidden;
                for (const auto& s : doc.core.foldedSections)
                    for (const auto& p : s.paragraphs) hidden.push_back(p.id);
                for (const auto& h : doc.core.hoistStack)
                    for (const auto& p : h.prefixParagraphs) hidden.push_back(p.id);
                if (!hidden.empty()) {
                    const QBUUID id = hidden[pick(hidden.size())];
                    EXPECT_TRUE(doc.core.showRow(id)) << trail.str();
                }
                break;
            }
            case 14: {
                std::vector<std::size_t> tasks;
                for (std::size_t i = 0; i < n; ++i)
                    if (doc.row(i).type.isTaskLike()) tasks.push_back(i);
                if (!tasks.empty()) {
                    doc.core.cycleTask(doc.offsetOfRow(tasks[pick(tasks.size())]) + 1);
                    edits = true;
                }
                break;
            }
            case 15: case 16: {
                if (n == 0) break;
                const auto row = doc.row(pick(n)).id;
                const auto outcome =
                    op == 15 ? doc.core.moveRows(RowMoveSelection::caret(row, 0),
                                                 rng() % 2 ? QBRowMoveDirection::up : QBRowMoveDirection::down)
                             : doc.core.moveRowsTo(RowMoveSelection::caret(row, 0), doc.row(pick(n)).id,
                                                   rng() % 2 ? QBMoveToMode::move : QBMoveToMode::send);
                rewrites = outcome.kind == QBRowMoveOutcome::Kind::moved;
                break;
            }
            case 17: {
                const std::size_t at = pick(length + 1);
                doc.mutator.setSelection({at, 0});
                static constexpr QBBlockInsertion::BlockKind kinds[] = {
                    QBBlockInsertion::BlockKind::table, QBBlockInsertion::BlockKind::codeBlock,
                    QBBlockInsertion::BlockKind::quote, QBBlockInsertion::BlockKind::horizontalRule};
                rewrites = QBBlockInsertion::insertBlock(doc.core, kinds[pick(4)]) ==
                           QBBlockInsertion::InsertOutcome::inserted;
                break;
            }
        }
        doc.mutator.endEvent();
        checkRows(doc, trail.str());
        const std::string full = fullBody(doc.core);
        ASSERT_EQ(doc.core.savableState(doc.mutator.selection().location).body, full) << trail.str();
        if (rewrites) {
            ASSERT_TRUE(regionsWhole(full)) << "ops: " << trail.str() << "\nbefore:\n" << expectedFull << "\nafter:\n" << full;
            expectedFull = full;
        } else if (edits) {
            const auto before = lines(expectedFull), after = lines(full);
            ASSERT_EQ(before.size(), after.size()) << trail.str();
            int changed = 0;
            for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
            ASSERT_LE(changed, 1) << trail.str();
            expectedFull = full;
        } else {
            ASSERT_EQ(full, expectedFull) << "folding changed the note; ops: " << trail.str();
        }
    }

    // Save and load: the folds come back from their indices.
    const auto saved = doc.core.savableState(doc.mutator.selection().location);
    ASSERT_EQ(saved.body, expectedFull);
    {
        QBTestDocument loaded(saved.body);
        loaded.core.restoreFolds(saved.foldedIndices);
        const auto again = loaded.core.savableState(0);
        EXPECT_EQ(again.body, saved.body);
        EXPECT_EQ(again.foldedIndices, saved.foldedIndices) << trail.str();
    }

    const State end = stateOf(doc);
    int undos = 0;
    while (doc.mutator.canUndo() && undos < 1000) {
        doc.mutator.undo();
        ++undos;
    }
    std::string logged;
    for (const auto& line : QBLogCapture::lines()) logged += "\n  log: " + line;
    expectSame(stateOf(doc), start, "undo did not return to the start; ops: " + trail.str() + logged);
    EXPECT_TRUE(doc.core.foldedSections.empty());
    for (int i = 0; i < undos; ++i) doc.mutator.redo();
    logged.clear();
    for (const auto& line : QBLogCapture::lines()) logged += "\n  log: " + line;
    expectSame(stateOf(doc), end, "redo did not replay to the end; ops: " + trail.str() + logged);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FoldingProperty, ::testing::Range(1u, 121u));

}  // namespace
