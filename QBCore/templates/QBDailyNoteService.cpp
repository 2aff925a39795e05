#include "QBCore/templates/QBDailyNoteService.hpp"

#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBHiddenRegions.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/templates/QBLocalizedDate.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view kOverdue = "## Overdue";
constexpr std::string_view kDueToday = "## Due Today";
constexpr std::string_view kActivity = "## Activity";

std::string_view headingOf(QBDailyNoteService::Block which) {
    return which == QBDailyNoteService::Block::tasks ? kOverdue : kActivity;
}

std::string noteTitle(const QBNote& note) { return note.title.empty() ? "Untitled" : note.title; }

bool fileNameTaken(const QBSyncError& e) {
    return e.kind() == QBSyncError::Case::writeFailed && e.error() && e.error()->domain == kQBAtomicFileErrorDomain &&
           e.error()->code == static_cast<int>(QBFileError::Kind::alreadyExists);
}

std::string_view trimmedLine(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The body's lines, each with its line feed (the last one may have none).
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

std::string_view withoutBreak(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// A hidden region's lines: [open, close], close == lines.size() when it is never closed.
struct Region {
    std::size_t open = 0;
    std::size_t close = 0;
    std::string_view heading;  // its first non-blank line inside, trimmed
};

std::vector<Region> regionsOf(const std::vector<std::string_view>& lines) {
    std::vector<Region> regions;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmedLine(withoutBreak(lines[i])) != QBHiddenRegions::kOpen) continue;
        Region r{i, lines.size(), {}};
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const std::string_view line = trimmedLine(withoutBreak(lines[j]));
            if (line == QBHiddenRegions::kClose) {
                r.close = j;
                break;
            }
            if (r.heading.empty()) r.heading = line;
        }
        regions.push_back(r);
        i = r.close;
    }
    return regions;
}

}  // namespace

QBDailyNoteError QBDailyNoteError::collectionReadOnly() {
    return {Case::collectionReadOnly, "This collection is read-only. Daily notes cannot be created or modified."};
}

QBDailyNoteError QBDailyNoteError::encodingFailed() { return {Case::encodingFailed, "Could not encode daily note as UTF-8."}; }

QBDailyNoteService::QBDailyNoteService(Collection collection) : collection_(std::move(collection)) {}

// MARK: Days

std::string QBDailyNoteService::dayKey(local_days day) {
    const year_month_day ymd{day};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buffer;
}

std::string QBDailyNoteService::dayKey(QBInstant date) { return dayKey(day(date)); }

std::string QBDailyNoteService::dayKeyUTC(QBInstant date) { return dayKey(date, "UTC"); }

std::string QBDailyNoteService::dayKey(QBInstant date, std::string_view zoneID) { return dayKey(QBDateFormat::localDay(date, zoneID)); }

local_days QBDailyNoteService::day(QBInstant date) { return QBDateFormat::localDay(date, QBClock::current()->timeZoneID()); }

fs::path QBDailyNoteService::url(const fs::path& root, local_days day) {
    return root / QBCollectionFolders::daily / (dayKey(day) + ".md");
}

fs::path QBDailyNoteService::url(const fs::path& root, QBInstant date) { return url(root, day(date)); }

std::string QBDailyNoteService::displayTitle(local_days day, std::string_view localeID) {
    // Noon UTC of the day, read in UTC, is that day in every calendar's reckoning of it.
    const QBInstant noon{sys_days{day.time_since_epoch()} + hours{12}};
    return QBLocalizedDate::format(noon, "EEEE d MMMM yyyy", localeID, "UTC");
}

std::string QBDailyNoteService::description(local_days day, bool shortForm, std::string_view localeID) {
    const std::string title = displayTitle(day, localeID);
    return shortForm ? title + " daily note" : "the daily note for " + title;
}

// MARK: Seeds

std::string QBDailyNoteService::block(Block which, local_days day) const {
    if (!collection_.index) throw std::logic_error("QBDailyNoteService: a seeded block needs the collection's index");
    QBIndexContext& index = *collection_.index;
    const std::string zone = QBClock::current()->timeZoneID();
    const QBInstant start = QBDateFormat::startOfDay(day, zone);
    const QBInstant end = QBDateFormat::startOfDay(day + days{1}, zone);

    std::string out(QBHiddenRegions::kOpen);
    out += "\n";
    if (which == Block::tasks) {
        QBIndexContext::NoteScan scan;
        scan.withText = false;
        scan.requirement = QBIndexContext::NoteScan::Requirement::openTaskWithDueDate;
        std::map<QBRowID, QBNote> notes;
        for (auto& note : index.scanNotes(scan))
            if (!note.isTrashed && note.status != std::optional<std::string>("archived")) notes.emplace(note.rowID, std::move(note));
        using Line = std::tuple<QBInstant, std::string, std::int64_t, std::string>;  // due, title, row, text
        std::vector<Line> overdue, dueToday;
        for (const auto& task : index.scanTasks(scan)) {
            auto note = notes.find(task.note);
            if (task.isComplete || !task.dateDue || note == notes.end()) continue;
            const std::string title = noteTitle(note->second);
            Line line{*task.dateDue, title, task.paragraphIndex, "- " + task.text + " — [[" + title + "]]\n"};
            if (*task.dateDue < start) overdue.push_back(std::move(line));
            else if (*task.dateDue < end) dueToday.push_back(std::move(line));
        }
        std::sort(overdue.begin(), overdue.end());
        std::sort(dueToday.begin(), dueToday.end());
        out.append(kOverdue).append("\n\n");
        for (const auto& line : overdue) out += std::get<3>(line);
        out.append(kDueToday).append("\n\n");
        for (const auto& line : dueToday) out += std::get<3>(line);
    } else {
        QBIndexContext::NoteScan scan;
        scan.withText = false;
        const std::string own = url(collection_.root, day).string();
        using Line = std::pair<QBInstant, std::string>;
        std::vector<Line> created, modified;
        for (const auto& note : index.scanNotes(scan)) {
            if (note.isTrashed || note.fileURL == own) continue;
            auto line = [&](QBInstant at) {
                return Line{at, "- " + QBDateFormat::format(at, "h:mm a", zone) + " [[" + noteTitle(note) + "]]\n"};
            };
            if (start <= note.creationDate && note.creationDate < end) created.push_back(line(note.creationDate));
            if (start <= note.modifiedDate && note.modifiedDate < end) modified.push_back(line(note.modifiedDate));
        }
        std::sort(created.begin(), created.end());
        std::sort(modified.begin(), modified.end());
        out.append(kActivity).append("\n\n### Created\n\n");
        for (const auto& line : created) out += line.second;
        out += "### Modified\n\n";
        for (const auto& line : modified) out += line.second;
    }
    out.append(QBHiddenRegions::kClose).append("\n\n");
    return out;
}

std::string QBDailyNoteService::seedBody(local_days day, DailySeed seed) const {
    switch (seed) {
    case DailySeed::blank: return {};
    case DailySeed::overdueTasks: return block(Block::tasks, day);
    case DailySeed::overdueTasksAndActivity: return block(Block::tasks, day) + block(Block::activity, day);
    }
    return {};
}

// MARK: Open or create

fs::path QBDailyNoteService::openOrCreate(QBInstant date, DailySeed seed) const { return openOrCreate(day(date), seed); }

fs::path QBDailyNoteService::openOrCreate(local_days day, DailySeed seed) const {
    const fs::path file = url(collection_.root, day);
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) return file;
    if (collection_.readOnly) throw QBDailyNoteError::collectionReadOnly();

    const std::string body = seedBody(day, seed);
    if (!QBUnicode::isValidUTF8(body)) throw QBDailyNoteError::encodingFailed();
    QBFileFrontMatter frontMatter;
    frontMatter.id = QBUUID::random();
    frontMatter.created = floor<seconds>(QBNow());
    // The same year, month and day as the file name, kept as that calendar day.
    frontMatter.dailyDate = sys_days{day.time_since_epoch()};
    try {
        QBOwnNoteWrite::write(file, frontMatter, body, QBNoteWriteMode::create(), collection_.projectKeywords);
    } catch (const QBSyncError& e) {
        // Another process made the day's note between our look and our write: that is the note.
        if (!fileNameTaken(e)) throw;
    }
    return file;
}

// MARK: Refreshing

std::string QBDailyNoteService::refreshed(std::string_view body, Block which, std::string_view blockText) {
    const std::vector<std::string_view> lines = linesOf(body);
    const std::vector<std::string_view> blockLines = linesOf(blockText);
    const std::vector<Region> regions = regionsOf(lines);
    const std::vector<Region> blockRegions = regionsOf(blockLines);
    if (blockRegions.empty()) throw std::invalid_argument("QBDailyNoteService: a block must be a hidden region");
    const Region& fresh = blockRegions.front();

    auto heads = [&](const Region& r, Block b) { return r.heading == headingOf(b); };
    auto own = std::find_if(regions.begin(), regions.end(), [&](const Region& r) { return heads(r, which); });
    std::string out;
    if (own != regions.end()) {
        // Only what lies between the markers changes; the markers and everything else stay.
        for (std::size_t i = 0; i <= own->open; ++i) out.append(lines[i]);
        if (!out.ends_with('\n')) out.push_back('\n');
        for (std::size_t i = fresh.open + 1; i < fresh.close && i < blockLines.size(); ++i) out.append(blockLines[i]);
        if (own->close < lines.size()) {
            for (std::size_t i = own->close; i < lines.size(); ++i) out.append(lines[i]);
        } else {
            // The region was never closed: it ran to the end, so the fresh one is closed here.
            out.append(QBHiddenRegions::kClose).append("\n");
        }
        return out;
    }
    std::size_t insertAt = 0;
    if (which == Block::activity) {
        auto tasks = std::find_if(regions.begin(), regions.end(), [&](const Region& r) { return heads(r, Block::tasks); });
        if (tasks != regions.end()) {
            insertAt = std::min(tasks->close + 1, lines.size());
            while (insertAt < lines.size() && trimmedLine(withoutBreak(lines[insertAt])).empty()) ++insertAt;
        }
    }
    for (std::size_t i = 0; i < insertAt; ++i) out.append(lines[i]);
    if (!out.empty() && !out.ends_with('\n')) out.push_back('\n');
    out.append(blockText);
    for (std::size_t i = insertAt; i < lines.size(); ++i) out.append(lines[i]);
    return out;
}

bool QBDailyNoteService::refresh(const fs::path& note, Block which) const {
    if (collection_.readOnly) throw QBDailyNoteError::collectionReadOnly();
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(note);
    } catch (const QBFileError& e) {
        throw QBSyncError::readFailed(note, {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()});
    }
    QBDocumentFile::requireUTF8(note, bytes);
    QBFrontMatter::Parsed parsed;
    try {
        parsed = QBFrontMatter::parse(bytes);
    } catch (const QBSyncError& e) {
        throw e.withURL(note);
    }
    local_days noteDay{};
    if (parsed.frontMatter.dailyDate) {
        noteDay = local_days{parsed.frontMatter.dailyDate->time_since_epoch()};
    } else if (auto ymd = QBISO8601::parseCompactDay(note.stem().string())) {
        noteDay = local_days{*ymd};
    } else {
        noteDay = day(QBNow());
    }
    const std::string body = refreshed(parsed.body, which, block(which, noteDay));
    if (body == parsed.body) return false;
    if (!QBUnicode::isValidUTF8(body)) throw QBDailyNoteError::encodingFailed();
    QBOwnNoteWrite::write(note, parsed.frontMatter, body, QBNoteWriteMode::update(QBDigest::content(bytes)),
                          collection_.projectKeywords);
    return true;
}
