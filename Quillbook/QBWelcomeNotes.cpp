#include "Quillbook/QBWelcomeNotes.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
bool holdsNotes(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".md") return true;
    }
    return false;
}

std::string day(std::chrono::local_days d) {
    const std::chrono::year_month_day ymd{d};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}
}  // namespace

int QBWelcomeNotes::seedIfEmpty(const fs::path& folder) {
    if (holdsNotes(folder)) return 0;
    const QBInstant now = QBNow();
    const auto zone = QBClock::current()->timeZoneID();
    const auto today = QBDateFormat::localDay(now, zone);
    const std::string yesterday = day(today - std::chrono::days{1}), tomorrow = day(today + std::chrono::days{1}),
                      nextWeek = day(today + std::chrono::days{5}), todayText = day(today);

    struct Note { fs::path path; std::string body; std::optional<std::chrono::sys_days> daily; };
    const auto utcToday = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day utc{utcToday};
    char dailyName[32];
    std::snprintf(dailyName, sizeof dailyName, "%04d%02u%02u.md", static_cast<int>(utc.year()),
                  static_cast<unsigned>(utc.month()), static_cast<unsigned>(utc.day()));

    const std::vector<Note> notes = {
        {"Welcome to Quillbook.md",
         "# Welcome to Quillbook\n"
         "Your notes are plain markdown files in this folder. Quillbook indexes them: #quillbook/start\n"
         "## Where to go next\n"
         "- [[Tasks and Dates]] shows task lines with due dates, priorities and contexts.\n"
         "- [[Linking Notes]] explains wiki links and backlinks.\n"
         "- [[Outlines and Folding]] is about rows that fold.\n"
         "## Try it\n"
         "- [ ] Run `quillbook tasks --open` to see every open task #quillbook/start\n"
         "- [ ] Run `quillbook backlinks \"Tasks and Dates\"` to see who links here\n",
         std::nullopt},
        {"Tasks and Dates.md",
         "# Tasks and Dates\n"
         "A task is a list row with a box. Markers after the text carry its details.\n"
         "- [ ] Renew the library card due:" + yesterday + " priority:high context:errands\n"
         "- [ ] Water the plants due:" + todayText + " context:home\n"
         "- [/] Draft the quarterly plan due:" + nextWeek + " project:planning priority:medium #work\n"
         "\t- [ ] Collect last quarter's numbers due:" + tomorrow + " project:planning\n"
         "\t- [x] Book the meeting room done:" + yesterday + "\n"
         "- [-] Cancelled idea, kept for the record\n"
         "A task is overdue from 17:00 on its due day. See also [[Welcome to Quillbook]].\n",
         std::nullopt},
        {"Linking Notes.md",
         "# Linking Notes\n"
         "Write a note's title between double brackets to link it: [[Tasks and Dates]].\n"
         "Links to notes that do not exist yet stay unresolved until you create them: [[Ideas Inbox]].\n"
         "Every note lists the notes that link to it (its backlinks). #quillbook/links\n",
         std::nullopt},
        {"Outlines and Folding.md",
         "# Outlines and Folding\n"
         "## Headings fold their section\n"
         "- Indented rows fold under their parent\n"
         "\t- like this one\n"
         "\t\t- and this one\n"
         "## Code blocks fold too\n"
         "```\n"
         "quillbook outline \"Outlines and Folding.md\"\n"
         "```\n"
         "#quillbook/start\n",
         std::nullopt},
        {fs::path(QBCollectionFolders::daily) / dailyName,
         "# " + todayText + "\n"
         "- [ ] Read the [[Welcome to Quillbook]] note\n"
         "Daily notes live in the .daily folder, one per day. #journal\n",
         std::chrono::sys_days{utcToday}},
    };
    // A new collection may already carry its words (a folder brought from elsewhere).
    const auto terms = QBProjectTerms::of(folder)->snapshot();
    const auto& keywords = terms->metadataKeywords;
    int written = 0;
    for (const auto& n : notes) {
        QBFileFrontMatter fm;
        fm.id = QBUUID::random();
        fm.created = now;
        fm.dailyDate = n.daily;
        fm.taskEntries = QBTaskEntries::entriesForBody(n.body, {}, keywords);
        QBDocumentFile::write(folder / n.path, fm, n.body, QBNoteWriteMode::create(), keywords);
        ++written;
    }
    return written;
}
