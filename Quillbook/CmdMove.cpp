// quillbook move FILE ROW up|down | --to TARGET_ROW: the editor's "Move Row Up", "Move Row Down"
// and "Move To" applied to a note file.
//
// ROW and TARGET_ROW are 1-based among the visible rows, as `quillbook outline` prints them (the
// note's saved folds are applied first). The note is written back only when rows moved, and only
// if the file is still what was read. A refusal prints the editor's message and exits with 2.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"

#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <iostream>
#include <memory>

namespace QBCmdMove {

namespace {

constexpr int kRefusedExitCode = 2;

struct MovedNote {
    explicit MovedNote(const std::string& body) : mutator(QBUnicode::toUTF16(body)), core(mutator) {}
    std::filesystem::path path;
    std::optional<QBFileFrontMatter> frontMatter;  // none: plain markdown without a note's front matter
    std::string digest;                            // of the whole file as read
    QBMemoryTextMutator mutator;
    QBDocumentCore core;
};

std::unique_ptr<MovedNote> load(const std::filesystem::path& path) {
    const std::string bytes = QBCLI::readTextFile(path);
    std::optional<QBFrontMatter::Parsed> parsed;
    try {
        parsed = QBFrontMatter::parse(bytes);
    } catch (const QBSyncError&) {
        // Plain markdown: its rows move all the same, and it is written back without front matter.
    }
    auto note = std::make_unique<MovedNote>(parsed ? parsed->body : bytes);
    note->path = path;
    note->digest = QBDigest::content(bytes);
    note->core.projectKeywords = projectTermsOf(path)->metadataKeywords;
    note->core.rebuildParagraphs();
    if (parsed) {
        note->frontMatter = parsed->frontMatter;
        note->core.taskEntries = parsed->frontMatter.taskEntries;
        note->core.restoreFolds(parsed->frontMatter.foldedIndices);
    }
    return note;
}

void save(MovedNote& note) {
    const auto state = note.core.savableState(note.mutator.selection().location);
    try {
        if (!note.frontMatter) {
            QBAtomicWriteOptions options;
            options.expectedDigest = note.digest;
            QBAtomicFile::write(note.path, state.body, options);
            return;
        }
        QBFileFrontMatter fm = *note.frontMatter;
        fm.foldedIndices = state.foldedIndices;
        fm.cursorIndex = state.cursorIndex;
        fm.taskEntries = state.taskEntries;
        QBDocumentFile::write(note.path, fm, state.body, QBNoteWriteMode::update(note.digest), note.core.projectKeywords);
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
}

std::size_t rowIndex(const MovedNote& note, int row) {
    const std::size_t count = note.core.paragraphs.size();
    if (row < 1 || static_cast<std::size_t>(row) > count)
        throw QBCommandError("Row " + std::to_string(row) + " is out of range: the note shows " + std::to_string(count) +
                             " rows.");
    return static_cast<std::size_t>(row - 1);
}

std::string quoted(const QBDocumentCore& core, std::size_t index) {
    std::u16string_view line = core.lineText(index);
    while (!line.empty() && (line.front() == u'\t' || line.front() == u' ')) line.remove_prefix(1);
    return "“" + QBUnicode::toUTF8(line) + "”";
}

QBCommandRegistration reg(26, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("move", "Move a row with its children (a heading with its section) up, down, "
                                           "or under another row");
    auto file = std::make_shared<std::string>();
    auto row = std::make_shared<int>(0);
    auto direction = std::make_shared<std::string>();
    auto target = std::make_shared<int>(0);
    auto bike = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "A markdown note")->required();
    cmd->add_option("ROW", *row, "The row number as `quillbook outline` prints it (1-based, visible rows only)")
        ->required();
    auto* dir = cmd->add_option("DIRECTION", *direction, "up or down")->check(CLI::IsMember({"up", "down"}));
    auto* to = cmd->add_option("--to", *target, "Move the rows under this row (\"Move To\") instead");
    dir->excludes(to);
    to->excludes(dir);
    cmd->add_flag("--bike", *bike, "Apply the Bike outline rule (no row may end up without a parent)");
    cmd->callback([=] {
        if (direction->empty() && *target == 0) throw QBCommandError("Say where to: up, down or --to TARGET_ROW.");
        auto note = load(*file);
        auto& core = note->core;
        const std::size_t index = rowIndex(*note, *row);
        const std::string what = quoted(core, index);
        note->mutator.setSelection({core.paragraphs[index].range.location, 0});  // the caret follows the rows
        const auto selection = RowMoveSelection::caret(core.paragraphs[index].id, 0);
        const auto rule = *bike ? QBRowMoveRule::bikeOutline : QBRowMoveRule::note;
        QBRowMoveOutcome outcome;
        std::string where;
        if (*target != 0) {
            const std::size_t t = rowIndex(*note, *target);
            where = "under " + quoted(core, t);
            outcome = core.moveRowsTo(selection, core.paragraphs[t].id, QBMoveToMode::move, rule);
        } else {
            const bool up = *direction == "up";
            where = up ? "up" : "down";
            outcome = core.moveRows(selection, up ? QBRowMoveDirection::up : QBRowMoveDirection::down, rule);
        }
        switch (outcome.kind) {
            case QBRowMoveOutcome::Kind::refused: throw QBCommandError(outcome.message, kRefusedExitCode);
            case QBRowMoveOutcome::Kind::unchanged: std::cout << "Nothing moved: " << what << " stays where it is.\n"; return;
            case QBRowMoveOutcome::Kind::moved: break;
        }
        save(*note);
        const auto moved = core.rowMoveSelection();
        std::size_t now = index;
        for (std::size_t i = 0; moved && i < core.paragraphs.size(); ++i)
            if (core.paragraphs[i].id == moved->first) now = i;
        std::cout << "Moved " << what << " " << where << " (now row " << now + 1 << ").\n";
    });
});

}  // namespace

}  // namespace QBCmdMove
