// Task rows in the editor: cycling and setting the status character, the done stamp.
//
// The status character is found by reading the line the way the row classifier does —
// indentation (tabs or spaces), then any quote markers, then "- [" — and is checked before it
// is written, so rows indented with spaces or inside a quote are rewritten in the right place
// and a line that no longer reads as a task is left alone.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/platform/QBClock.hpp"

#include <optional>

namespace {
constexpr std::u16string_view kStampKey = u" done:";

std::optional<std::size_t> statusCharacterOffset(std::u16string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == u'\t' || line[i] == u' ')) ++i;
    while (i < line.size() && line[i] == u'>') {
        ++i;
        if (i < line.size() && line[i] == u' ') ++i;
    }
    if (line.substr(i, 3) != u"- [" || i + 4 >= line.size() || line[i + 4] != u']') return std::nullopt;
    switch (line[i + 3]) {
        case u' ': case u'/': case u'x': case u'X': case u'-': return i + 3;
        default: return std::nullopt;
    }
}

char16_t statusCharacter(TaskStatus status) {
    switch (status) {
        case TaskStatus::notStarted: return u' ';
        case TaskStatus::inProgress: return u'/';
        case TaskStatus::done: return u'x';
        case TaskStatus::cancelled: return u'-';
    }
    return u' ';
}

bool isDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The first " done:dddd-dd-dd" of the line: its offset, or nothing.
std::optional<std::size_t> findStamp(std::u16string_view line) {
    for (std::size_t at = line.find(kStampKey); at != std::u16string_view::npos; at = line.find(kStampKey, at + 1)) {
        const std::u16string_view date = line.substr(at + kStampKey.size(), 10);
        if (date.size() == 10 && isDigitUnit(date[0]) && isDigitUnit(date[1]) && isDigitUnit(date[2]) && isDigitUnit(date[3]) &&
            date[4] == u'-' && isDigitUnit(date[5]) && isDigitUnit(date[6]) && date[7] == u'-' && isDigitUnit(date[8]) &&
            isDigitUnit(date[9]))
            return at;
    }
    return std::nullopt;
}
constexpr std::size_t kStampLength = 6 + 10;

TaskStatus nextStatus(TaskStatus status, bool rich) {
    if (!rich) return status == TaskStatus::notStarted ? TaskStatus::done : TaskStatus::notStarted;
    switch (status) {
        case TaskStatus::notStarted: return TaskStatus::inProgress;
        case TaskStatus::inProgress: return TaskStatus::done;
        case TaskStatus::done: return TaskStatus::cancelled;
        case TaskStatus::cancelled: return TaskStatus::notStarted;
    }
    return TaskStatus::notStarted;
}
}  // namespace

void QBDocumentCore::editText(QBTextRange range, std::u16string_view replacement) {
    const std::u16string old(mutator.text().substr(range.location, range.length));
    mutator.beginEditing();
    if (range.length > 0) mutator.deleteCharacters(range);
    if (!replacement.empty()) mutator.insertText(replacement, range.location);
    mutator.endEditing();
    processEditing({range.location, replacement.size()},
                   static_cast<std::ptrdiff_t>(replacement.size()) - static_cast<std::ptrdiff_t>(range.length));
    if (suppressUndoRegistration) return;
    std::weak_ptr<int> alive = undoLifetime_;
    const QBTextRange inverse{range.location, replacement.size()};
    mutator.registerUndo([this, alive, inverse, old] {
        if (alive.expired() || inverse.end() > mutator.length()) return;
        editText(inverse, old);
    });
}

bool QBDocumentCore::writeTaskStatus(std::size_t row, TaskStatus status, const char* actionName, bool byCycle) {
    const Paragraph& p = paragraphs[row];
    if (p.range.end() > mutator.length()) return false;
    const auto offset = statusCharacterOffset(lineText(row));
    if (!offset) return false;
    const TaskStatus before = p.taskStatus();
    const QBUUID id = p.id;
    const std::size_t at = p.range.location + *offset;

    if (namesSteps()) mutator.setUndoActionName(actionName);
    const char16_t character = statusCharacter(status);
    editText({at, 1}, std::u16string_view(&character, 1));

    // The stamp: a cycle writes it only with rich states; setting a status writes it always;
    // neither when the document records completion itself.
    std::optional<std::optional<std::string>> stampChange;  // set: the observer hears this value
    const bool stamps = !capabilities.autoDoneTimestamp && (!byCycle || capabilities.richTaskStates);
    if (auto index = visibleIndexOf(id); stamps && index) {
        const std::size_t r = *index;
        const auto line = lineText(r);
        const auto stamp = findStamp(line);
        if (status == TaskStatus::done) {
            if (!stamp) {
                const std::string day = QBDateOnly::day().format(QBNow());
                std::u16string text(kStampKey);
                for (char c : day) text.push_back(static_cast<char16_t>(c));
                editText({paragraphs[r].range.location + line.size(), 0}, text);
                stampChange = day;
            } else if (!byCycle) {
                std::string day;
                for (char16_t c : line.substr(*stamp + kStampKey.size(), 10)) day.push_back(static_cast<char>(c));
                stampChange = day;
            }
        } else if (before == TaskStatus::done && stamp) {
            editText({paragraphs[r].range.location + *stamp, kStampLength}, u"");
            stampChange = std::optional<std::string>();
        }
    }
    if (namesSteps()) mutator.setUndoActionName(actionName);

    if (status == TaskStatus::notStarted || status == TaskStatus::inProgress) {
        if (auto index = visibleIndexOf(id); index && paragraphs[*index].attrText)
            for (auto& run : paragraphs[*index].attrText->runs) {
                run.attributes.erase("NSStrikethrough");
                run.attributes.erase("NSStrikethroughColor");
            }
    }
    if (auto index = visibleIndexOf(id)) mutator.refreshDisplay(paragraphs[*index].range);
    if (stampChange && onDoneDateChanged) onDoneDateChanged(id, *stampChange);
    if (onTaskDiscreteChange) onTaskDiscreteChange(id);
    return true;
}

void QBDocumentCore::cycleTask(std::size_t location) {
    if (paragraphs.empty() || location > mutator.length()) return;
    const std::size_t row = rowIndexAt(location);
    const Paragraph& p = paragraphs[row];
    if (!p.type.isTaskLike()) return;
    writeTaskStatus(row, nextStatus(p.taskStatus(), capabilities.richTaskStates), "Cycle Task", true);
}

bool QBDocumentCore::setTaskStatus(QBUUID rowID, TaskStatus status) {
    const auto row = visibleIndexOf(rowID);
    if (!row || !paragraphs[*row].type.isTaskLike()) return false;
    if (paragraphs[*row].taskStatus() == status) return false;
    return writeTaskStatus(*row, status, "Set Task Status", false);
}

void QBDocumentCore::useDueMarkerOverdueTest() {
    overdueTest = [](std::u16string_view text) {
        const auto clock = QBClock::current();
        return QBTaskDue::hasOverdueDueMarker(text, QBNow(), clock->timeZoneID());
    };
}
