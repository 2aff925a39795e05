// Index rows handed to the note loader keep every field the loader reads.
#include "QBCore/index/store/QBIndexRecords.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <gtest/gtest.h>

namespace {
QBInstant utc(const char* iso) { return *QBISO8601::parse(iso); }
}  // namespace

TEST(IndexRecords, ATaskRowTakesItsNotesCreationDateAndCountsDoneAsComplete) {
    QBNote note = QBNote::make("Plans", "body");
    note.rowID = 7;
    QBTask task;
    task.id = QBUUID::random();
    task.text = "call Bo";
    task.isComplete = true;
    task.dateCompleted = utc("2024-02-01T00:00:00Z");
    task.dateDue = utc("2024-02-02T00:00:00Z");
    task.priority = 3;
    task.paragraphIndex = 4;
    task.detail = "bring the keys";
    task.note = 7;
    const auto mapped = QBIndexRecords::task(task, note);
    EXPECT_EQ(mapped.uniqueIdentifier, task.id);
    EXPECT_EQ(mapped.paragraphNumber, 4);
    EXPECT_EQ(mapped.noteUpdateIdentifier, note.id);
    EXPECT_EQ(mapped.text, "call Bo");
    EXPECT_TRUE(mapped.isComplete);
    EXPECT_EQ(mapped.percentComplete, 100);
    EXPECT_EQ(mapped.dateCreated, note.creationDate);
    EXPECT_EQ(mapped.dateCompleted, task.dateCompleted);
    EXPECT_EQ(mapped.dateDue, task.dateDue);
    EXPECT_FALSE(mapped.startDate);
    EXPECT_EQ(mapped.priority, 3);
    EXPECT_EQ(mapped.comments, "bring the keys");
    EXPECT_FALSE(mapped.reminderSet);
}

TEST(IndexRecords, ALinkRowKeepsItsTargetAndLine) {
    QBBackLink link;
    link.id = QBUUID::random();
    link.targetNoteReference = "Plans";
    link.sourceParagraphIndex = 3;
    link.sourceParagraph = "see [[Plans]]";
    auto record = QBIndexRecords::backLink(link);
    EXPECT_EQ(record.uniqueIdentifier, link.id);
    EXPECT_FALSE(record.targetNoteID);
    EXPECT_EQ(record.targetNoteReference, "Plans");
    EXPECT_EQ(record.sourceParagraphIndex, 3);
    EXPECT_EQ(record.sourceParagraph, "see [[Plans]]");
    link.targetNoteID = QBUUID::random();
    EXPECT_EQ(QBIndexRecords::backLink(link).targetNoteID, link.targetNoteID);
}
