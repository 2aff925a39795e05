#pragma once
// Shared pieces of the note loader tests: a loader run to completion, and a direct full build of
// the same text to compare with.
#include "QBCore/notefile/QBNoteLoader.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

inline QBInstant loaderUTC(const char* iso) { return *QBISO8601::parse(iso); }

inline const QBUUID& loaderNoteID() {
    static const QBUUID id = *QBUUID::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    return id;
}

inline QBNoteLoadInput loaderInput(const std::string& body) {
    QBNoteLoadInput input;
    input.id = loaderNoteID();
    input.title = "Plans";
    input.text = body;
    return input;
}

inline QBNoteLoadResult loadNote(QBNoteLoadInput input, std::shared_ptr<QBBacklinkVerifier> verifier = nullptr,
                                 std::shared_ptr<const QBParagraphRenderer> renderer = nullptr) {
    QBNoteLoader loader(std::move(verifier), std::move(renderer));
    auto future = loader.load(std::move(input));
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "load did not finish";
        return {};
    }
    return future.get();
}

// The rows an editor builds directly from `body`, overdue counted as the loader counts it.
struct DirectBuild {
    explicit DirectBuild(const std::string& body) : mutator(QBUnicode::toUTF16(body)), core(mutator) {
        core.useDueMarkerOverdueTest();
        core.rebuildParagraphs();
    }
    QBMemoryTextMutator mutator;
    QBDocumentCore core;
};

// Every field but the fresh identities (row id, table id), which no two builds share.
inline void expectSameRow(const Paragraph& a, const Paragraph& b, std::size_t i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(a.range, b.range);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.tabLevel, b.tabLevel);
    EXPECT_EQ(a.quoteLevel, b.quoteLevel);
    EXPECT_EQ(a.inCodeBlock, b.inCodeBlock);
    EXPECT_EQ(a.isUnpairedFence, b.isUnpairedFence);
    EXPECT_EQ(a.inTable, b.inTable);
    EXPECT_EQ(a.inComment, b.inComment);
    EXPECT_EQ(a.tableRole, b.tableRole);
    EXPECT_EQ(a.hasChildren, b.hasChildren);
    EXPECT_EQ(a.childrenAreFolded, b.childrenAreFolded);
    EXPECT_EQ(a.childTasks, b.childTasks);
    EXPECT_EQ(a.childTasksComplete, b.childTasksComplete);
    EXPECT_EQ(a.childTasksOverDue, b.childTasksOverDue);
    EXPECT_EQ(a.isLocked, b.isLocked);
    EXPECT_EQ(a.tag, b.tag);
    EXPECT_EQ(a.text, b.text);
}
