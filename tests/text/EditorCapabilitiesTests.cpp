// Capability switches per document kind, seen through what they change in the editor.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/text/QBBlockInsertion.hpp"
#include "QBCore/text/QBEditorCapabilities.hpp"
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using QBBlockInsertion::BlockKind;
using QBBlockInsertion::InsertOutcome;

// What each kind of document changes for the user: how a task cycles (and whether the done day
// is stamped) and whether a table can be inserted.
TEST(EditorCapabilities, EachDocumentKindChangesWhatTheEditorDoes) {
    using namespace std::chrono;
    QBScopedClock clock(QBInstant(sys_days{2024y / May / 1} + hours{10}), "Europe/Berlin");
    struct Case {
        QBDocumentKind kind;
        std::vector<std::string> cycle;  // the line after each cycle, back to the start
        InsertOutcome table;
    };
    const Case cases[] = {
        {QBDocumentKind::collectionNote, {"- [/] a", "- [x] a done:2024-05-01", "- [-] a", "- [ ] a"}, InsertOutcome::inserted},
        {QBDocumentKind::externalMarkdown, {"- [x] a", "- [ ] a"}, InsertOutcome::inserted},
        // An outline records completion itself: rich states, no stamp in the text, no tables.
        {QBDocumentKind::externalBike, {"- [/] a", "- [x] a", "- [-] a", "- [ ] a"}, InsertOutcome::notAvailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(caseName(c.kind)));
        QBTestDocument doc("- [ ] a\n");
        doc.core.capabilities = QBEditorCapabilities::forKind(c.kind);
        std::vector<std::string> walked;
        for (std::size_t i = 0; i < c.cycle.size(); ++i) {
            doc.core.cycleTask(1);
            doc.mutator.endEvent();
            walked.push_back(QBUnicode::toUTF8(doc.core.lineText(0)));
        }
        EXPECT_EQ(walked, c.cycle);
        EXPECT_EQ(QBBlockInsertion::insertBlock(doc.core, BlockKind::table), c.table);
        EXPECT_EQ(documentKindNamed(caseName(c.kind)), c.kind);
    }
    EXPECT_EQ(QBEditorCapabilities::defaults(), QBEditorCapabilities::forKind(QBDocumentKind::collectionNote));
    EXPECT_FALSE(documentKindNamed("bike").has_value());
}

TEST(EditorCapabilities, AttachmentsFollowCollectionFeaturesUnlessGiven) {
    EXPECT_TRUE(QBEditorCapabilities::make(true, false, false, false, false, false, false, false).attachments);
    EXPECT_FALSE(QBEditorCapabilities::make(false, true, true, true, true, true, true, true).attachments);
    EXPECT_TRUE(QBEditorCapabilities::make(false, true, true, true, true, true, true, true, true).attachments);
}

TEST(EditorCapabilities, DocumentCoreStartsWithTheDefaultSet) {
    QBTestDocument doc("text\n");
    EXPECT_EQ(doc.core.capabilities, QBEditorCapabilities::defaults());
}

}  // namespace
