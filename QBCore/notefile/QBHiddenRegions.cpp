#include "QBCore/notefile/QBHiddenRegions.hpp"

#include "QBCore/notefile/QBLineBreaks.hpp"

std::optional<std::string> QBHiddenRegions::masked(std::string_view body) {
    if (body.find(kOpen) == std::string_view::npos) return std::nullopt;
    std::string out(body);
    bool hidden = false;
    for (std::size_t pos = 0;;) {
        const QBLineBreaks::Line line = QBLineBreaks::lineAt(body, pos);
        const std::string_view trimmed = QBLineBreaks::trimSpacesAndTabs(body.substr(line.start, line.end - line.start));
        bool closes = false;
        if (!hidden) hidden = trimmed == kOpen;
        else closes = trimmed == kClose;
        if (hidden) out.replace(line.start, line.end - line.start, line.end - line.start, ' ');
        if (closes) hidden = false;
        if (line.next == line.end) break;
        pos = line.next;
    }
    return out;
}
