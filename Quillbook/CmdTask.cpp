// quillbook task done | start | cancel | reopen | due | priority | text | comment — changing one
// task line in its note file, found by the task's id (as `quillbook tasks --json` shows it) or a
// unique prefix of it. The index is brought up to date first, the line is changed in place (the
// rest of the file byte for byte as it was), and the index's rows follow the write at once.
// Prints the task line as the file now has it, or the task's row with --json.
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexRows.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBLooseDate.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/tasks/QBTaskFileSurgeon.hpp"
#include "QBCore/tasks/QBTaskLineEdit.hpp"

#include <cctype>
#include <functional>
#include <iostream>

namespace QBCmdTask {

namespace {

namespace fs = std::filesystem;
using OptionalPath = std::optional<fs::path>;
using Surgeon = QBTaskFileSurgeon;

std::string quoted(const std::string& s) { return "“" + s + "”"; }

// The one task whose id is `given` or starts with it (letter case ignored).
QBIndexListing::TaskRow findTask(QBIndexContext& context, const std::string& given) {
    // Ids are written in upper case; people type them in either.
    std::string wanted = QBUnicode::trimmed(given);
    for (char& ch : wanted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (wanted.empty()) throw QBCommandError("Name a task by its id or the start of it (see `quillbook tasks --json`).");
    std::vector<QBIndexListing::TaskRow> found;
    for (auto& row : QBIndexListing::tasks(context, {})) {
        const std::string id = row.task.id.string();
        if (id == wanted) return row;
        if (id.starts_with(wanted)) found.push_back(std::move(row));
    }
    if (found.size() == 1) return found.front();
    if (found.empty()) throw QBCommandError("No task has an id starting with " + quoted(given) + " (see `quillbook tasks --json`).");
    std::string message = quoted(given) + " is the start of " + std::to_string(found.size()) + " task ids; give more of it:";
    for (const auto& r : found) message += "\n  " + r.task.id.string() + "  " + r.task.text + "  — " + r.noteTitle;
    throw QBCommandError(message);
}

using Operation = std::function<Surgeon::Result(const Surgeon::Collection&, const fs::path&, const QBTaskReference&)>;

void run(const OptionalPath& path, const std::string& taskName, bool asJSON, const Operation& operation) {
    QBIndexSession session(path);
    session.refresh();
    auto& context = session.context();
    const QBIndexListing::TaskRow row = findTask(context, taskName);
    const auto note = context.note(row.task.note);
    if (!note || !note->fileURL) throw QBCommandError("The note of task " + row.task.id.string() + " has no file.");
    const fs::path file = *note->fileURL;
    const fs::path root = session.record().path;
    const Surgeon::Collection collection{root, session.record().mode, QBProjectTerms::of(root)->snapshot(), &context};
    const QBTaskReference reference = QBTaskReference::fromIndex(context, row.task, collection.projectKeywords());

    Surgeon::Result result;
    try {
        result = operation(collection, file, reference);
    } catch (const QBSyncError& e) {
        throw QBCommandError(e.errorDescription());
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
    const std::string where = fs::path(file).lexically_relative(root).string();
    switch (result.outcome) {
    case Surgeon::Outcome::notFound:
        throw QBCommandError("The line of task " + row.task.id.string() + " is no longer in " + quoted(where) +
                             " as the index knows it; nothing was changed.");
    case Surgeon::Outcome::unknownStatus:
        throw QBCommandError("The checkbox of task " + row.task.id.string() + " in " + quoted(where) +
                             " holds no known status; nothing was changed.");
    case Surgeon::Outcome::changed:
    case Surgeon::Outcome::unchanged: break;
    }
    if (asJSON) {
        QBIndexListing::TaskRow after = row;
        if (result.task) after.task = *result.task;
        return QBCLI::printJSON(QBIndexRows::taskJSON(after));
    }
    if (result.outcome == Surgeon::Outcome::unchanged) std::cout << "Unchanged: ";
    // file:line: as compilers and grep print it, so editors can jump there.
    std::cout << where << ":" << *result.fileLine + 1 << ": " << result.line.substr(QBTaskLineEdit::indentation(result.line).size()) << "\n";
    for (std::size_t i = 0; i < result.comments.size(); ++i) std::cout << "  " << i + 1 << "> " << result.comments[i] << "\n";
}

std::optional<std::chrono::local_days> dueDay(const std::string& text) {
    const std::string trimmed = QBUnicode::trimmed(text);
    if (QBUnicode::asciiLower(trimmed) == "none") return std::nullopt;
    if (auto day = QBDateOnly::parseDay(trimmed)) return day;
    if (auto day = QBLooseDate::parse(trimmed)) return day;
    throw QBCommandError(quoted(text) + " is not a date; write it as yyyy-MM-dd (or as your locale writes dates, such as 3/4/2025), or none.");
}

int priority(const std::string& text) {
    const std::string word = QBUnicode::asciiLower(QBUnicode::trimmed(text));
    if (word == "none") return 0;
    if (word == "low") return 1;
    if (word == "medium") return 2;
    if (word == "high") return 3;
    throw QBCommandError(quoted(text) + " is not a priority; use low, medium, high or none.");
}

std::string nonEmpty(const std::string& text, const std::string& what) {
    if (QBUnicode::trimmed(QBTaskLineEdit::singleLine(text)).empty()) throw QBCommandError("The " + what + " is empty.");
    return text;
}

// One subcommand: TASK, --path and --json, plus what `add` gives it; `make` turns the parsed
// arguments into the operation when the command runs.
struct Common {
    std::shared_ptr<OptionalPath> path = std::make_shared<OptionalPath>();
    std::shared_ptr<std::string> task = std::make_shared<std::string>();
    std::shared_ptr<bool> json = std::make_shared<bool>(false);
};

Common common(CLI::App* command) {
    Common c;
    command->add_option("TASK", *c.task, "The task's id, or the start of it (see `quillbook tasks --json`)")->required();
    QBCLI::addPathOption(command, c.path);
    command->add_flag("--json", *c.json, "Print the task's index row as JSON");
    return c;
}

QBCommandRegistration registration(205, [](CLI::App& app) {
    auto* task = app.add_subcommand("task", "Change one task line in its note file: status, due day, priority, text, comments");
    task->require_subcommand(1);

    struct Status {
        const char* name;
        int status;
        const char* help;
    };
    for (const Status& s : {Status{"done", 2, "Mark the task done (adds done: and today's date)"},
                            Status{"start", 1, "Mark the task in progress"},
                            Status{"cancel", 3, "Mark the task cancelled"},
                            Status{"reopen", 0, "Mark the task open again (a done date goes)"}}) {
        auto* command = task->add_subcommand(s.name, s.help);
        const Common c = common(command);
        const int status = s.status;
        command->callback([=] {
            run(*c.path, *c.task, *c.json, [&](auto& collection, auto& file, auto& reference) {
                return Surgeon::setStatus(collection, file, reference, status);
            });
        });
    }

    auto* due = task->add_subcommand("due", "Set or remove the task's due day");
    const Common dueArgs = common(due);
    auto dueText = std::make_shared<std::string>();
    due->add_option("DATE", *dueText, "yyyy-MM-dd (or a date as your locale writes it), or none")->required();
    due->callback([=] {
        const auto day = dueDay(*dueText);
        run(*dueArgs.path, *dueArgs.task, *dueArgs.json, [&](auto& collection, auto& file, auto& reference) {
            return Surgeon::setDue(collection, file, reference, day);
        });
    });

    auto* prio = task->add_subcommand("priority", "Set or remove the task's priority");
    const Common prioArgs = common(prio);
    auto prioText = std::make_shared<std::string>();
    prio->add_option("PRIORITY", *prioText, "low, medium, high or none")->required();
    prio->callback([=] {
        const int value = priority(*prioText);
        run(*prioArgs.path, *prioArgs.task, *prioArgs.json, [&](auto& collection, auto& file, auto& reference) {
            return Surgeon::setPriority(collection, file, reference, value);
        });
    });

    auto* text = task->add_subcommand("text", "Replace the task's text (everything after its checkbox); it keeps its id");
    const Common textArgs = common(text);
    auto newText = std::make_shared<std::string>();
    text->add_option("TEXT", *newText, "The new text, markers included (line breaks become spaces)")->required();
    text->callback([=] {
        const std::string value = nonEmpty(*newText, "new text");
        run(*textArgs.path, *textArgs.task, *textArgs.json, [&](auto& collection, auto& file, auto& reference) {
            return Surgeon::setText(collection, file, reference, value);
        });
    });

    auto* comment = task->add_subcommand("comment", "Add a comment line under the task, or edit or remove one");
    const Common commentArgs = common(comment);
    auto commentText = std::make_shared<std::string>();
    auto edit = std::make_shared<int>(0);
    auto remove = std::make_shared<int>(0);
    comment->add_option("TEXT", *commentText, "The comment (line breaks become spaces)");
    auto* editOption = comment->add_option("--edit", *edit, "Replace comment N (1 the first) with TEXT")->check(CLI::PositiveNumber);
    comment->add_option("--remove", *remove, "Remove comment N (1 the first)")->check(CLI::PositiveNumber)->excludes(editOption);
    comment->callback([=] {
        if (*remove) {
            if (!commentText->empty()) throw QBCommandError("--remove takes no TEXT.");
        } else {
            nonEmpty(*commentText, "comment");
        }
        const int number = *remove ? *remove : *edit;
        const std::string value = *remove ? std::string() : *commentText;
        run(*commentArgs.path, *commentArgs.task, *commentArgs.json, [&](auto& collection, auto& file, auto& reference) {
            if (!number) return Surgeon::addComment(collection, file, reference, value);
            Surgeon::Result result = Surgeon::editComment(collection, file, reference, number - 1, value);
            if (result.outcome == Surgeon::Outcome::unchanged && result.row &&
                static_cast<std::size_t>(number) > result.comments.size())
                throw QBCommandError("The task has " + std::to_string(result.comments.size()) +
                                     (result.comments.size() == 1 ? " comment" : " comments") + ", so there is no comment " +
                                     std::to_string(number) + ".");
            return result;
        });
    });
});

}  // namespace

}  // namespace QBCmdTask
