#include "QBCore/notefile/QBSpokenTask.hpp"

#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/regex.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace std::chrono;

namespace {

// Compiled once; a RegexPattern may be shared by threads, each use gets its own matcher.
const icu::RegexPattern& compiled(const char16_t* source) {
    UErrorCode status = U_ZERO_ERROR;
    auto* pattern = icu::RegexPattern::compile(icu::UnicodeString(source), 0, status);
    if (U_FAILURE(status)) throw std::logic_error(std::string("bad speech pattern: ") + u_errorName(status));
    return *pattern;
}

icu::UnicodeString replaceAll(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                              const icu::UnicodeString& replacement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) return text;
    icu::UnicodeString out = matcher->replaceAll(replacement, status);
    return U_FAILURE(status) ? text : out;
}

std::string withoutTrailingFullStops(std::string text) {
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string formatDay(local_days day, std::string_view pattern) {
    // A calendar day formatted in UTC is that same day, whatever the user's zone.
    return QBDateFormat::format(QBInstant{day.time_since_epoch()}, pattern, "UTC");
}

}  // namespace

std::string QBSpokenTask::dayWord(local_days date, QBInstant now, std::string_view zoneID) {
    const local_days today = QBDateFormat::localDay(now, zoneID);
    const auto difference = (date - today).count();
    if (difference == 0) return "today";
    if (difference == 1) return "tomorrow";
    if (difference == -1) return "yesterday";
    if (difference >= -6 && difference <= 6) return formatDay(date, "EEEE");
    const bool sameYear = year_month_day{date}.year() == year_month_day{today}.year();
    return formatDay(date, sameYear ? "d MMMM" : "d MMMM yyyy");
}

std::string QBSpokenTask::cleanedForSpeech(std::string_view text) {
    static const icu::RegexPattern& link = compiled(u"https?://\\S+");
    static const icu::RegexPattern& spaces = compiled(u"\\s{2,}");
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u = replaceAll(link, u, icu::UnicodeString(u"link"));
    u = replaceAll(spaces, u, icu::UnicodeString(u" "));
    std::string out;
    u.toUTF8String(out);
    return QBUnicode::trimmed(out);
}

QBSpokenTask::Answer QBSpokenTask::summary(const std::vector<Item>& items, int readCount, bool overdue, QBInstant now,
                                           std::string_view zoneID) {
    const std::size_t toRead = std::min(items.size(), static_cast<std::size_t>(std::max(readCount, 1)));
    Answer answer;
    answer.full = items.size() == 1 ? "One task" : std::to_string(items.size()) + " tasks";
    if (overdue) answer.full += " overdue";
    answer.full += ".";
    for (std::size_t i = 0; i < toRead; ++i) {
        std::string text = withoutTrailingFullStops(cleanedForSpeech(items[i].text));
        // A task with no words still needs something to say.
        if (text.empty()) text = "Untitled task";
        answer.full += " " + text;
        if (items[i].due) answer.full += ", due " + dayWord(*items[i].due, now, zoneID);
        answer.full += ".";
        if (!answer.supporting.empty()) answer.supporting += " \u00B7 ";
        answer.supporting += text;
    }
    if (items.size() > toRead) {
        const std::string left = std::to_string(items.size() - toRead);
        answer.full += " " + left + " more.";
        answer.supporting += " \u00B7 +" + left + " more";
    }
    // Supporting text: the read task names separated by middle dots, "+N more" for the rest;
    // with nothing to read it repeats the count.
    if (answer.supporting.empty()) answer.supporting = answer.full.substr(0, answer.full.size() - 1);
    return answer;
}
