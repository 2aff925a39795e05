#include "QBCore/index/indexing/QBTaskCacheSync.hpp"

#include "QBCore/index/indexing/QBIdentityRepair.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

std::map<int, QBUUID> QBTaskCacheSync::identities(const QBUUID& noteID, std::string_view body, const std::vector<TaskEntry>& entries,
                                                  const std::vector<QBTagExtractor::TaskInfo>& tasks,
                                                  const std::vector<std::string>& keywords) {
    std::map<int, QBUUID> ids;
    if (tasks.empty()) return ids;
    if (!entries.empty()) {
        const auto match = QBTaskEntries::match(entries, QBTaskEntries::liveTasks(body, keywords));
        for (const auto& [lineIndex, entry] : match.assignments) ids[lineIndex] = entry.id;
    }
    // Unclaimed lines: the same words in the same note give the same id; a repeated line is told
    // apart by its occurrence.
    std::map<std::string, int> seen;
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0;;) {
        const std::size_t nl = body.find('\n', pos);
        lines.push_back(body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    for (const auto& t : tasks) {
        if (ids.count(t.paragraphIndex)) continue;
        const std::string_view line = static_cast<std::size_t>(t.paragraphIndex) < lines.size() ? lines[t.paragraphIndex] : t.text;
        const std::string hash = QBTaskHash::taskHash(line, keywords);
        ids[t.paragraphIndex] = QBIdentityRepair::derivedTaskID(noteID, hash + "#" + std::to_string(seen[hash]++));
    }
    return ids;
}

QBTaskCacheSync::Outcome QBTaskCacheSync::sync(QBIndexContext& context, QBRowID note, const QBUUID& noteID, std::string_view body,
                                               const std::vector<QBTagExtractor::TaskInfo>& tasks, const std::vector<TaskEntry>& entries,
                                               const std::map<std::string, std::string>& userProperties,
                                               const std::vector<std::string>& projectKeywords, const std::map<int, QBUUID>* knownIDs) {
    Outcome outcome;
    {
        auto exists = context.database().prepared("SELECT 1 FROM QBNote WHERE pk=?1");
        exists->bind(1, note);
        if (!exists->step()) return {Outcome::Kind::noteNotFound, 0, false};
    }
    std::optional<std::string> inherited;
    for (const auto& keyword : projectKeywords) {
        for (const auto& [key, value] : userProperties)
            if (QBUnicode::toLower(key) == QBUnicode::toLower(keyword) && !value.empty()) inherited = value;
        if (inherited) break;
    }
    std::map<int, QBUUID> computed;
    if (!knownIDs) {
        computed = identities(noteID, body, entries, tasks, projectKeywords);
        knownIDs = &computed;
    }
    const auto& ids = *knownIDs;
    std::vector<QBTask> rows;
    for (const auto& t : tasks) {
        QBTask row;
        row.id = ids.at(t.paragraphIndex);
        row.text = t.text;
        row.isComplete = t.isComplete;
        row.dateCompleted = t.doneDate;
        row.dateDue = t.dueDate;
        row.priority = t.priority;
        row.project = t.project;
        if (!row.project && inherited) {
            row.project = inherited;
            row.projectIsInherited = true;
        }
        row.contexts = t.contexts;
        row.paragraphIndex = t.paragraphIndex;
        row.statusRaw = t.statusRaw;
        row.detail = t.detail;
        row.note = note;
        rows.push_back(std::move(row));
    }
    auto existing = context.tasksForNote(note);
    auto withoutRowID = [](std::vector<QBTask> list) {
        for (auto& t : list) t.rowID = 0;
        std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.paragraphIndex < b.paragraphIndex; });
        return list;
    };
    if (withoutRowID(existing) == withoutRowID(rows)) {
        outcome.count = static_cast<std::int64_t>(rows.size());
        outcome.kind = rows.empty() ? Outcome::Kind::clearedNoTasks : Outcome::Kind::synced;
        return outcome;
    }
    context.joinWrite([&] {
        context.deleteTasksForNote(note);
        for (auto& row : rows) context.insert(row);
    });
    outcome.changed = true;
    outcome.count = static_cast<std::int64_t>(rows.size());
    outcome.kind = rows.empty() ? Outcome::Kind::clearedNoTasks : Outcome::Kind::synced;
    return outcome;
}
