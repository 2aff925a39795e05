// quillbook outline | fold | unfold | cycle: a note's outline as the editor shows it, with its
// saved folds, and the editor's fold and task commands applied to the file.
//
// Rows are numbered 1-based among the visible rows, as `outline` prints them. A command that
// changes something saves the note (folds and cursor in the front matter, the body as the
// document core rebuilds it) only if the file is still what was read.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"

#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <iostream>
#include <memory>

namespace QBCmdOutline {

namespace {

struct OpenNote {
    explicit OpenNote(const std::string& body) : mutator(QBUnicode::toUTF16(body)), core(mutator) {}
    std::filesystem::path path;
    std::optional<QBFileFrontMatter> frontMatter;  // none: a markdown file without a note's front matter
    std::string digest;
    QBMemoryTextMutator mutator;
    QBDocumentCore core;
};

std::unique_ptr<OpenNote> openNote(const std::filesystem::path& path, bool mustBeNote) {
    const std::string bytes = QBCLI::readTextFile(path);
    std::optional<QBFrontMatter::Parsed> parsed;
    try {
        parsed = QBFrontMatter::parse(bytes);
    } catch (const QBSyncError&) {
        if (mustBeNote)
            throw QBCommandError("“" + path.string() + "” has no note front matter, so it cannot keep folds or task ids");
    }
    auto note = std::make_unique<OpenNote>(parsed ? parsed->body : bytes);
    note->path = path;
    note->digest = QBDigest::content(bytes);
    note->core.useDueMarkerOverdueTest();
    note->core.projectKeywords = projectTermsOf(path)->metadataKeywords;
    note->core.rebuildParagraphs();
    if (parsed) {
        note->frontMatter = parsed->frontMatter;
        note->core.taskEntries = parsed->frontMatter.taskEntries;
        note->core.restoreFolds(parsed->frontMatter.foldedIndices);
        note->mutator.setSelection({note->core.visibleLocation(static_cast<std::size_t>(
                                        std::max(0, parsed->frontMatter.cursorIndex))),
                                    0});
    }
    return note;
}

void save(OpenNote& note) {
    const auto state = note.core.savableState(note.mutator.selection().location);
    QBFileFrontMatter fm = *note.frontMatter;
    fm.foldedIndices = state.foldedIndices;
    fm.cursorIndex = state.cursorIndex;
    fm.taskEntries = state.taskEntries;
    try {
        QBDocumentFile::write(note.path, fm, state.body, QBNoteWriteMode::update(note.digest), note.core.projectKeywords);
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
}

std::string lineOf(const QBDocumentCore& core, std::size_t index) {
    std::u16string_view line = core.lineText(index);
    while (!line.empty() && (line.front() == u'\t' || line.front() == u' ')) line.remove_prefix(1);
    return QBUnicode::toUTF8(line);
}

// Outline depth: headings nest by level, other rows sit under the nearest heading by their indent.
std::vector<int> depths(const QBDocumentCore& core) {
    std::vector<int> levels;  // open heading levels
    std::vector<int> out;
    for (const auto& p : core.paragraphs) {
        if (p.type.isHeading()) {
            while (!levels.empty() && levels.back() >= p.type.headingLevel()) levels.pop_back();
            out.push_back(static_cast<int>(levels.size()));
            levels.push_back(p.type.headingLevel());
        } else {
            out.push_back(static_cast<int>(levels.size()) + p.tabLevel);
        }
    }
    return out;
}

void printOutline(const QBDocumentCore& core, int maxDepth, bool json) {
    const auto depth = depths(core);
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < core.paragraphs.size(); ++i) {
        const Paragraph& p = core.paragraphs[i];
        if (p.type.kind == ParagraphType::Kind::isEmpty || (maxDepth > 0 && depth[i] >= maxDepth)) continue;
        if (json) {
            rows.push_back({{"row", i + 1},
                            {"text", lineOf(core, i)},
                            {"type", std::string(caseName(p.type.kind))},
                            {"tabLevel", p.tabLevel},
                            {"depth", depth[i]},
                            {"hasChildren", p.hasChildren},
                            {"childrenAreFolded", p.childrenAreFolded},
                            {"childTasks", p.childTasks},
                            {"childTasksComplete", p.childTasksComplete},
                            {"childTasksOverDue", p.childTasksOverDue}});
            continue;
        }
        const char* marker = p.childrenAreFolded ? "▸" : p.hasChildren ? "▾" : " ";
        std::string line = std::to_string(i + 1);
        line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
        line += "  " + std::string(static_cast<std::size_t>(2 * depth[i]), ' ') + marker + " " + lineOf(core, i);
        if (p.childTasks > 0) {
            line += "  [" + std::to_string(p.childTasksComplete) + "/" + std::to_string(p.childTasks);
            if (p.childTasksOverDue > 0) line += ", " + std::to_string(p.childTasksOverDue) + " overdue";
            line += "]";
        }
        std::cout << line << "\n";
    }
    if (json) QBCLI::printJSON(rows);
}

std::size_t rowIndex(const OpenNote& note, int row) {
    const std::size_t count = note.core.paragraphs.size();
    if (row < 1 || static_cast<std::size_t>(row) > count)
        throw QBCommandError("Row " + std::to_string(row) + " is out of range: the note shows " + std::to_string(count) +
                             " rows.");
    return static_cast<std::size_t>(row - 1);
}

std::string quoted(const OpenNote& note, std::size_t index) { return "“" + lineOf(note.core, index) + "”"; }

constexpr const char* kRowHelp = "The row number as `quillbook outline` prints it (1-based, visible rows only)";

QBCommandRegistration reg(24, [](CLI::App& app) {
    {
        auto* cmd = app.add_subcommand("outline", "Print a note's visible outline: fold markers (▸ folded, ▾ open) "
                                                  "and task counts [done/total]");
        auto file = std::make_shared<std::string>();
        auto depth = std::make_shared<int>(0);
        auto json = std::make_shared<bool>(false);
        cmd->add_option("FILE", *file, "A markdown note")->required();
        cmd->add_option("--depth", *depth, "Show rows down to this outline depth (1: top level only)")
            ->check(CLI::PositiveNumber);
        cmd->add_flag("--json", *json, "Print the rows as JSON with the row field names");
        cmd->callback([file, depth, json] {
            auto note = openNote(*file, false);
            printOutline(note->core, *depth, *json);
        });
    }
    {
        auto* cmd = app.add_subcommand("fold", "Fold a row, every row (--all) or the headings to a level (--level), "
                                               "and save the folds in the note");
        auto file = std::make_shared<std::string>();
        auto row = std::make_shared<int>(0);
        auto all = std::make_shared<bool>(false);
        auto level = std::make_shared<int>(0);
        cmd->add_option("FILE", *file, "A markdown note")->required();
        auto* rowOption = cmd->add_option("ROW", *row, kRowHelp);
        auto* allFlag = cmd->add_flag("--all", *all, "Fold every row that has children (Fold All)");
        auto* levelOption = cmd->add_option("--level", *level, "Fold to Level N: level-N and deeper headings fold (1..6)")
                                ->check(CLI::Range(1, 6));
        rowOption->excludes(allFlag)->excludes(levelOption);
        allFlag->excludes(levelOption);
        cmd->callback([=] {
            if (!rowOption->count() && !*all && !levelOption->count())
                throw QBCommandError("fold: give a ROW, --all or --level N");
            auto note = openNote(*file, true);
            const std::size_t before = note->core.paragraphs.size();
            std::string what;
            if (rowOption->count()) {
                const std::size_t index = rowIndex(*note, *row);
                const std::size_t hidden = note->core.fold(index);
                if (hidden == 0)
                    throw QBCommandError("Row " + std::to_string(*row) + " " + quoted(*note, index) +
                                         (note->core.paragraphs[index].childrenAreFolded ? " is already folded."
                                                                                         : " has nothing to fold."));
                what = "Folded row " + std::to_string(*row) + " " + quoted(*note, index);
            } else {
                if (*all) note->core.foldAll();
                else note->core.foldToLevel(*level);
                if (note->core.paragraphs.size() == before && !levelOption->count()) throw QBCommandError("Nothing to fold.");
                what = *all ? "Folded all rows" : "Folded to level " + std::to_string(*level);
            }
            const std::size_t after = note->core.paragraphs.size();
            save(*note);
            std::cout << what << ": " << after << (after == 1 ? " row" : " rows") << " visible (was " << before << ").\n";
        });
    }
    {
        auto* cmd = app.add_subcommand("unfold", "Unfold a row or every row (--all) and save the folds in the note");
        auto file = std::make_shared<std::string>();
        auto row = std::make_shared<int>(0);
        auto all = std::make_shared<bool>(false);
        cmd->add_option("FILE", *file, "A markdown note")->required();
        auto* rowOption = cmd->add_option("ROW", *row, kRowHelp);
        auto* allFlag = cmd->add_flag("--all", *all, "Unfold every folded row (Unfold All)");
        rowOption->excludes(allFlag);
        cmd->callback([=] {
            if (!rowOption->count() && !*all) throw QBCommandError("unfold: give a ROW or --all");
            auto note = openNote(*file, true);
            const std::size_t before = note->core.paragraphs.size();
            std::string what;
            if (*all) {
                note->core.unfoldAll();
                if (note->core.paragraphs.size() == before) throw QBCommandError("Nothing is folded.");
                what = "Unfolded all rows";
            } else {
                const std::size_t index = rowIndex(*note, *row);
                if (!note->core.paragraphs[index].childrenAreFolded)
                    throw QBCommandError("Row " + std::to_string(*row) + " " + quoted(*note, index) + " is not folded.");
                note->core.unfold(index);
                if (note->core.paragraphs.size() == before)
                    throw QBCommandError("Row " + std::to_string(*row) + " " + quoted(*note, index) +
                                         " is marked folded but holds no rows.");
                what = "Unfolded row " + std::to_string(*row) + " " + quoted(*note, index);
            }
            const std::size_t after = note->core.paragraphs.size();
            save(*note);
            std::cout << what << ": " << after << (after == 1 ? " row" : " rows") << " visible (was " << before << ").\n";
        });
    }
    {
        auto* cmd = app.add_subcommand("cycle", "Cycle a task row: not started → in progress → done (stamped) → "
                                                "cancelled → not started; save the note");
        auto file = std::make_shared<std::string>();
        auto row = std::make_shared<int>(0);
        cmd->add_option("FILE", *file, "A markdown note")->required();
        cmd->add_option("ROW", *row, kRowHelp)->required();
        cmd->callback([=] {
            auto note = openNote(*file, true);
            const std::size_t index = rowIndex(*note, *row);
            const Paragraph& p = note->core.paragraphs[index];
            if (!p.type.isTaskLike())
                throw QBCommandError("Row " + std::to_string(*row) + " " + quoted(*note, index) + " is not a task.");
            const std::string before = lineOf(note->core, index);
            note->core.cycleTask(note->core.paragraphs[index].range.location);
            const std::string after = lineOf(note->core, index);
            if (after == before) throw QBCommandError("Row " + std::to_string(*row) + " could not be changed.");
            save(*note);
            std::cout << "Row " << *row << ": " << caseName(note->core.paragraphs[index].taskStatus()) << "\n  was “"
                      << before << "”\n  now “" << after << "”\n";
        });
    }
});

}  // namespace

}  // namespace QBCmdOutline
