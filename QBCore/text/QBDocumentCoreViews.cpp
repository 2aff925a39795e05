// Child task counts and the read-only views of the rows.
#include "QBCore/text/QBDocumentCore.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <unordered_map>

namespace {
using Kind = ParagraphType::Kind;

std::string toUTF8Text(std::u16string_view text) { return QBUnicode::toUTF8(text); }

// The value of a task marker ("due:2024-05-01") written at the start of the text or after a space.
std::optional<std::string> markerValue(std::u16string_view line, std::u16string_view key) {
    for (std::size_t at = line.find(key); at != std::u16string_view::npos; at = line.find(key, at + 1)) {
        if (at > 0 && line[at - 1] != u' ' && line[at - 1] != u'\t') continue;
        std::size_t end = at + key.size();
        while (end < line.size() && line[end] != u' ' && line[end] != u'\t') ++end;
        return toUTF8Text(line.substr(at + key.size(), end - at - key.size()));
    }
    return std::nullopt;
}
}  // namespace

// 1 for a task row (0 otherwise); done and cancelled tasks are complete and never overdue.
int QBDocumentCore::taskContribution(const Paragraph& row, std::u16string_view text, bool* complete,
                                     bool* overdue) const {
    *complete = false;
    *overdue = false;
    if (!row.type.isTaskLike()) return 0;
    *complete = row.type.kind == Kind::doneTask || row.type.kind == Kind::cancelledTask;
    *overdue = !*complete && overdueTest && overdueTest(text);
    return 1;
}

// A row's children are the rows folding it would hide. Headings hold everything up to the next
// heading of the same or a higher level; other rows hold the deeper-indented rows that follow
// (empty rows included). Fences, comment openers and table headers hold only code, comment or
// table rows, which are never tasks, so they take no part here. Rows already folded away count
// for their owner and its ancestors.
void QBDocumentCore::updateChildTaskCounts() {
    countsNeedUpdate_ = false;
    std::unordered_map<QBUUID, const FoldedSection*> sections;
    for (const auto& s : foldedSections)
        if (s.id) sections.emplace(*s.id, &s);

    struct Tally { int tasks = 0, complete = 0, overdue = 0; };
    auto tallyOf = [&](const Paragraph& p, std::u16string_view text) {
        Tally t;
        bool c, o;
        t.tasks = taskContribution(p, text, &c, &o);
        t.complete = c;
        t.overdue = o;
        return t;
    };
    for (auto& p : paragraphs) p.childTasks = p.childTasksComplete = p.childTasksOverDue = 0;

    std::vector<std::size_t> headings, outline;
    auto credit = [&](const Tally& t) {
        if (t.tasks == 0) return;
        for (auto* stack : {&headings, &outline})
            for (std::size_t a : *stack) {
                paragraphs[a].childTasks += t.tasks;
                paragraphs[a].childTasksComplete += t.complete;
                paragraphs[a].childTasksOverDue += t.overdue;
            }
    };
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        Paragraph& p = paragraphs[i];
        if (p.type.kind == Kind::isEmpty) continue;
        if (p.type.isHeading()) {
            while (!headings.empty() && paragraphs[headings.back()].type.headingLevel() >= p.type.headingLevel())
                headings.pop_back();
            outline.clear();
        } else {
            while (!outline.empty() && paragraphs[outline.back()].tabLevel >= p.tabLevel) outline.pop_back();
        }
        credit(tallyOf(p, rowText(i)));
        if (p.childrenAreFolded) {
            if (auto it = sections.find(p.id); it != sections.end()) {
                Tally hidden;
                for (const auto& h : it->second->paragraphs) {
                    const Tally t = tallyOf(h, h.text ? std::u16string_view(*h.text) : std::u16string_view());
                    hidden.tasks += t.tasks;
                    hidden.complete += t.complete;
                    hidden.overdue += t.overdue;
                }
                p.childTasks += hidden.tasks;
                p.childTasksComplete += hidden.complete;
                p.childTasksOverDue += hidden.overdue;
                credit(hidden);
            }
        }
        const bool holdsOutline = !(p.inCodeBlock || p.inComment || p.inTable ||
                                    p.type.kind == Kind::codeBlockFence || p.type.kind == Kind::htmlCommentOpen);
        if (p.type.isHeading()) headings.push_back(i);
        else if (holdsOutline) outline.push_back(i);
    }
}

std::vector<Outline> QBDocumentCore::outline() const {
    std::vector<Outline> result;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        if (!p.type.isHeading()) continue;
        std::u16string_view line = lineText(i);
        std::size_t at = 0;
        while (at < line.size() && line[at] == u'#') ++at;
        while (at < line.size() && line[at] == u' ') ++at;
        result.push_back({i, toUTF8Text(line.substr(at)), p.type.headingLevel(), p.tabLevel});
    }
    return result;
}

std::vector<TaskDisplayInfo> QBDocumentCore::taskDisplayInfos() const {
    std::vector<TaskDisplayInfo> result;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        if (!p.type.isTaskLike()) continue;
        const auto line = lineText(i);
        result.push_back({p.id, i, toUTF8Text(line), p.taskStatus(), markerValue(line, u"due:"),
                          markerValue(line, u"done:"), markerValue(line, u"priority:"), p.range});
    }
    return result;
}

std::optional<QBParagraphInfo> QBDocumentCore::paragraphInfo(std::size_t index) const {
    if (index >= paragraphs.size()) return std::nullopt;
    const Paragraph& p = paragraphs[index];
    QBParagraphInfo info{p.id, p.range, toUTF8Text(lineText(index)), p.type.headingLevel(), p.tabLevel,
                         p.type.isList(), std::nullopt, p.childrenAreFolded};
    if (p.type.kind == Kind::ordered) info.listType = "ordered";
    else if (p.type.kind == Kind::unordered) info.listType = "unordered";
    else if (p.type.isTaskLike()) info.listType = "task";
    return info;
}

TaskSummary QBDocumentCore::taskSummary() const {
    TaskSummary s;
    auto add = [&](const Paragraph& p, std::u16string_view text) {
        bool complete, overdue;
        if (!taskContribution(p, text, &complete, &overdue)) return;
        ++s.total;
        s.complete += complete;
        s.overdue += overdue;
        switch (p.taskStatus()) {
            case TaskStatus::notStarted: ++s.notStarted; break;
            case TaskStatus::inProgress: ++s.inProgress; break;
            case TaskStatus::done: ++s.done; break;
            case TaskStatus::cancelled: ++s.cancelled; break;
        }
    };
    auto stored = [](const Paragraph& p) { return p.text ? std::u16string_view(*p.text) : std::u16string_view(); };
    for (std::size_t i = 0; i < paragraphs.size(); ++i) add(paragraphs[i], rowText(i));
    auto addSections = [&](const std::vector<FoldedSection>& list) {
        for (const auto& section : list)
            for (const auto& p : section.paragraphs) add(p, stored(p));
    };
    addSections(foldedSections);
    for (const auto& h : hoistStack) {
        for (const auto& p : h.prefixParagraphs) add(p, stored(p));
        for (const auto& p : h.suffixParagraphs) add(p, stored(p));
        addSections(h.stashedFoldedSections);
    }
    return s;
}
