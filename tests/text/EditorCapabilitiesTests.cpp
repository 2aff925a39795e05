// Capability switches per document kind.
#include "QBCore/text/QBEditorCapabilities.hpp"
#include "QBTextTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EditorCapabilities, ByDocumentKind) {
    using C = QBEditorCapabilities;
    // collectionFeatures, tables, richTaskStates, taskDueAndPriority, footnotesAndComments,
    // autoDoneTimestamp, nativeTaskAttributes, admonitions, attachments
    const std::pair<QBDocumentKind, std::array<bool, 9>> table[] = {
        {QBDocumentKind::collectionNote, {true, true, true, true, true, false, false, true, true}},
        {QBDocumentKind::externalMarkdown, {false, true, false, false, true, false, false, true, false}},
        {QBDocumentKind::externalBike, {false, false, true, false, false, true, true, true, false}},
    };
    for (const auto& [kind, v] : table) {
        const C c = C::forKind(kind);
        const std::array<bool, 9> got{c.collectionFeatures, c.tables,           c.richTaskStates,
                                      c.taskDueAndPriority, c.footnotesAndComments, c.autoDoneTimestamp,
                                      c.nativeTaskAttributes, c.admonitions,    c.attachments};
        EXPECT_EQ(got, v) << caseName(kind);
        EXPECT_EQ(documentKindNamed(caseName(kind)), kind);
    }
    EXPECT_EQ(C::defaults(), C::forKind(QBDocumentKind::collectionNote));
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
