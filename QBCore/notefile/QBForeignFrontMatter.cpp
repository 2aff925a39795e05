#include "QBCore/notefile/QBForeignFrontMatter.hpp"

#include "QBCore/notefile/QBIndentNormalizer.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"

using QBLineBreaks::trimSpacesAndTabs;

QBForeignFrontMatter::Result QBForeignFrontMatter::read(std::string_view text) {
    text = QBLineBreaks::withoutByteOrderMark(text);
    Result r;
    auto first = QBLineBreaks::lineAt(text, 0);
    if (trimSpacesAndTabs(text.substr(first.start, first.end - first.start)) == "---" && first.next != first.end) {
        std::optional<std::string> title;
        for (std::size_t pos = first.next;;) {
            auto l = QBLineBreaks::lineAt(text, pos);
            const std::string_view line = trimSpacesAndTabs(text.substr(l.start, l.end - l.start));
            if (line == "---") {
                r.title = std::move(title);
                std::string_view rest = text.substr(l.end);
                // The closing line's own break goes; a blank line after it stays with the body.
                if (!rest.empty()) rest.remove_prefix(QBLineBreaks::breakLength(rest, 0));
                r.body = QBIndentNormalizer::normalize(rest);
                return r;
            }
            if (line.substr(0, 6) == "title:") {
                std::string_view v = trimSpacesAndTabs(line.substr(6));
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
                if (!v.empty()) title = std::string(v);
            }
            if (l.next == l.end) break;
            pos = l.next;
        }
    }
    r.body = QBIndentNormalizer::normalize(text);
    return r;
}
