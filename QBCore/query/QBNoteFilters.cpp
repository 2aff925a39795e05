#include "QBCore/query/QBNoteFilters.hpp"

#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/query/QBQueryValues.hpp"

#include <algorithm>
#include <charconv>

using namespace std::chrono;

namespace {

// The clock read once for a whole run, with the few day starts the filters ask for.
struct Moment {
    QBInstant now;
    std::string zone;
    local_days today;
    QBInstant todayStart, tomorrowStart, dayAfterStart, weekEnd;
    QBInstant todayDueMoment;  // 17:00 today: from then on a task due today is overdue

    Moment() {
        auto clock = QBClock::current();
        now = clock->now();
        zone = clock->timeZoneID();
        today = QBDateFormat::localDay(now, zone);
        todayStart = QBDateFormat::startOfDay(today, zone);
        tomorrowStart = QBDateFormat::startOfDay(today + days{1}, zone);
        dayAfterStart = QBDateFormat::startOfDay(today + days{2}, zone);
        weekEnd = QBDateFormat::startOfDay(today + days{7}, zone);
        todayDueMoment = QBTaskDue::dueMoment(today, zone);
    }

    QBInstant startOfDayFromToday(int n) const { return QBDateFormat::startOfDay(today + days{n}, zone); }

    bool isOverdue(const QBTask& task) const {
        if (task.isComplete || !task.dateDue) return false;
        const QBInstant due = *task.dateDue;
        if (due >= tomorrowStart) return false;
        if (due < todayStart) return true;
        return now >= todayDueMoment;
    }
};

bool openDueIn(const QBTask& task, QBInstant from, QBInstant to) {
    return !task.isComplete && task.dateDue && from <= *task.dateDue && *task.dateDue < to;
}

bool taskPasses(QBNoteFilters::TaskPredicate predicate, const QBTask& task, const Moment& m) {
    using P = QBNoteFilters::TaskPredicate;
    switch (predicate) {
    case P::all: return true;
    case P::open: return !task.isComplete;
    case P::overdue: return m.isOverdue(task);
    case P::dueToday: return openDueIn(task, m.todayStart, m.tomorrowStart);
    case P::dueThisWeek: return openDueIn(task, m.todayStart, m.weekEnd);  // rolling, as the built-in query
    case P::done: return task.isComplete;
    }
    return false;
}

bool duePasses(const QBNoteFilters::DueWindow& window, const QBTask& task, const Moment& m, QBInstant nextDaysEnd) {
    using K = QBNoteFilters::DueWindow::Kind;
    switch (window.kind) {
    case K::overdue: return m.isOverdue(task);
    case K::today: return openDueIn(task, m.todayStart, m.tomorrowStart);
    case K::tomorrow: return openDueIn(task, m.tomorrowStart, m.dayAfterStart);
    case K::nextDays: return openDueIn(task, m.todayStart, nextDaysEnd);
    }
    return false;
}

std::optional<QBInstant> cutoffAt(QBNoteFilters::RecencyWindow window, const Moment& m) {
    using R = QBNoteFilters::RecencyWindow;
    switch (window) {
    case R::any: return std::nullopt;
    case R::today: return m.todayStart;
    case R::last7Days: return QBDateFormat::addDays(m.now, -7, m.zone);
    case R::last30Days: return QBDateFormat::addDays(m.now, -30, m.zone);
    }
    return std::nullopt;
}

struct Prepared {
    const QBNoteFilters& filters;
    Moment moment;
    std::optional<QBInstant> cutoff;
    QBInstant nextDaysEnd;

    explicit Prepared(const QBNoteFilters& f) : filters(f), cutoff(cutoffAt(f.recency, moment)) {
        nextDaysEnd = f.due && f.due->kind == QBNoteFilters::DueWindow::Kind::nextDays
                          ? moment.startOfDayFromToday(std::clamp(f.due->days, 0, 1'000'000))
                          : moment.todayStart;
    }

    bool matches(const QBQueryExecutor::Candidate& c) const {
        const QBNote& note = c.note;
        const bool archived = QBNoteFilters::isArchived(note);
        if (filters.archived == QBNoteFilters::Archived::exclude && archived) return false;
        if (filters.archived == QBNoteFilters::Archived::only && !archived) return false;
        if (filters.favouritesOnly && !note.isFavourite) return false;
        if (cutoff && note.modifiedDate < *cutoff) return false;
        if (filters.tag && std::none_of(c.tags.begin(), c.tags.end(), [&](const std::string& tag) {
                return QBNoteFilters::tagMatches(tag, *filters.tag, filters.tagMatch);
            }))
            return false;
        if (filters.tasks && std::none_of(c.tasks.begin(), c.tasks.end(),
                                          [&](const QBTask& t) { return taskPasses(*filters.tasks, t, moment); }))
            return false;
        if (filters.due && std::none_of(c.tasks.begin(), c.tasks.end(),
                                        [&](const QBTask& t) { return duePasses(*filters.due, t, moment, nextDaysEnd); }))
            return false;
        for (const std::string& word : filters.words)
            if (!QBQueryValues::containsIgnoringCase(note.title, word) && !QBQueryValues::containsIgnoringCase(note.text, word))
                return false;
        return true;
    }
};

std::optional<int> dayCountWithSuffix(std::string_view text) {
    if (text.size() < 2 || text.back() != 'd') return std::nullopt;
    int n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size() - 1, n);
    if (error != std::errc() || end != text.data() + text.size() - 1 || n < 1) return std::nullopt;
    return n;
}

// Splits at white space, keeping double-quoted runs together (the quotes are dropped).
std::vector<std::string> splitWords(std::string_view field) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, any = false;
    for (char ch : field) {
        if (ch == '"') { quoted = !quoted; any = true; continue; }
        if (!quoted && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) {
            if (any && !current.empty()) out.push_back(current);
            current.clear();
            any = false;
            continue;
        }
        current += ch;
        any = true;
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace

bool QBNoteFilters::isEmpty() const {
    return words.empty() && !tag && !tasks && !due && recency == RecencyWindow::any && !favouritesOnly &&
           archived == Archived::exclude;
}

std::optional<QBInstant> QBNoteFilters::cutoff(RecencyWindow window) { return cutoffAt(window, Moment()); }

bool QBNoteFilters::isArchived(const QBNote& note) { return note.status == "archived"; }

bool QBNoteFilters::tagMatches(std::string_view tag, std::string_view filterTag, TagMatch match) {
    const std::string lowerTag = QBUnicode::toLower(tag);
    const std::string lowerFilter = QBUnicode::toLower(filterTag);
    if (lowerTag == lowerFilter) return true;
    return match == TagMatch::subtree && lowerTag.size() > lowerFilter.size() &&
           lowerTag.compare(0, lowerFilter.size(), lowerFilter) == 0 && lowerTag[lowerFilter.size()] == '/';
}

bool QBNoteFilters::matches(const QBQueryExecutor::Candidate& candidate) const { return Prepared(*this).matches(candidate); }

std::vector<QBQueryExecutor::Candidate> QBNoteFilters::filter(std::span<const QBQueryExecutor::Candidate> candidates) const {
    const Prepared prepared(*this);
    std::vector<QBQueryExecutor::Candidate> out;
    for (const auto& candidate : candidates)
        if (prepared.matches(candidate)) out.push_back(candidate);
    return out;
}

QBNoteFilters QBNoteFilters::parse(std::string_view field) {
    QBNoteFilters filters;
    for (std::string& word : splitWords(field)) {
        const auto colon = word.find(':');
        const std::string key = colon == std::string::npos ? "" : QBUnicode::asciiLower(word.substr(0, colon));
        const std::string value = colon == std::string::npos ? "" : word.substr(colon + 1);
        const std::string lower = QBUnicode::asciiLower(value);
        bool understood = true;
        if (key == "tag" && !value.empty()) {
            const bool exact = value.front() == '=';
            std::string tag = exact ? value.substr(1) : value;
            if (!tag.empty() && tag.front() == '#') tag.erase(0, 1);
            if (tag.empty()) understood = false;
            else { filters.tag = tag; filters.tagMatch = exact ? TagMatch::exact : TagMatch::subtree; }
        } else if (key == "has" && lower == "tasks") {
            filters.tasks = TaskPredicate::all;
        } else if (key == "is") {
            if (lower == "favourite" || lower == "favorite") filters.favouritesOnly = true;
            else if (lower == "open") filters.tasks = TaskPredicate::open;
            else if (lower == "overdue") filters.tasks = TaskPredicate::overdue;
            else if (lower == "done") filters.tasks = TaskPredicate::done;
            else if (lower == "archived") filters.archived = Archived::only;
            else understood = false;
        } else if (key == "due") {
            if (lower == "today") filters.due = DueWindow::today();
            else if (lower == "tomorrow") filters.due = DueWindow::tomorrow();
            else if (lower == "overdue") filters.due = DueWindow::overdue();
            else if (lower == "week") filters.tasks = TaskPredicate::dueThisWeek;
            else if (auto n = dayCountWithSuffix(lower)) filters.due = DueWindow::nextDays(*n);
            else understood = false;
        } else if (key == "modified") {
            if (lower == "today") filters.recency = RecencyWindow::today;
            else if (lower == "7d") filters.recency = RecencyWindow::last7Days;
            else if (lower == "30d") filters.recency = RecencyWindow::last30Days;
            else understood = false;
        } else {
            understood = false;
        }
        if (!understood) filters.words.push_back(std::move(word));
    }
    return filters;
}
