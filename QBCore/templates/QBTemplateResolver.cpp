#include "QBCore/templates/QBTemplateResolver.hpp"

#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/templates/QBLocalizedDate.hpp"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

// A date placeholder's text, or none when its format is refused (the placeholder then stays).
std::optional<std::string> formatted(QBInstant now, std::string_view format, std::string_view localeID, std::string_view zoneID) {
    try {
        // The note-file forms never vary with the locale: a "yyyy-MM-dd" in a title must read back
        // as a day whatever language the user writes in.
        if (QBDateOnly::formatter(format)) return QBDateFormat::format(now, format, zoneID);
        return QBLocalizedDate::format(now, format, localeID, zoneID);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

}  // namespace

QBTemplateResolver::Result QBTemplateResolver::resolve(std::string_view pattern, const std::map<std::string, std::string>& values,
                                                       QBInstant now, std::string_view localeID) {
    return resolve(pattern, values, now, localeID, QBClock::current()->timeZoneID());
}

QBTemplateResolver::Result QBTemplateResolver::resolve(std::string_view pattern, const std::map<std::string, std::string>& values,
                                                       QBInstant now, std::string_view localeID, std::string_view zoneID) {
    Result result;
    std::string& out = result.text;
    out.reserve(pattern.size());
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t open = pattern.find(kOpen, pos);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find(kClose, open + kOpen.size());
        if (close == std::string_view::npos) break;
        // The innermost opening before the close: "{{a{{b}}" keeps "{{a" as text.
        const std::size_t start = pattern.rfind(kOpen, close - kOpen.size());
        out.append(pattern.substr(pos, start - pos));
        const std::string_view key = pattern.substr(start + kOpen.size(), close - start - kOpen.size());
        const std::string_view written = pattern.substr(start, close + kClose.size() - start);
        pos = close + kClose.size();

        if (key == "cursor") {
            if (result.cursorOffset) out.append(written);
            else result.cursorOffset = QBUnicode::utf16Length(out);
        } else if (key == "date") {
            out.append(QBDateFormat::format(now, "yyyy-MM-dd", zoneID));
        } else if (key == "time") {
            out.append(QBLocalizedDate::format(now, "HH:mm", localeID, zoneID));
        } else if (key.starts_with("date:") || key.starts_with("time:")) {
            out.append(formatted(now, key.substr(5), localeID, zoneID).value_or(std::string(written)));
        } else if (auto it = values.find(std::string(key)); it != values.end()) {
            out.append(it->second);
        }
    }
    out.append(pattern.substr(std::min(pos, pattern.size())));
    if (result.cursorOffset) result.cursorOffset = std::min(*result.cursorOffset, QBUnicode::utf16Length(out));
    return result;
}
