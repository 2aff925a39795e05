#include "QBCore/query/QBMultiSelectValue.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <array>
#include <regex>

namespace {

bool spaceAt(std::string_view text, std::size_t pos, std::size_t& next) {
    next = pos;
    return QBUnicode::isWhitespace(QBUnicode::decode(text, next));
}

// Bytes from `from` on that are white space, and bytes before `to` that are.
std::size_t skipLeading(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t next = from;
    while (from < to && spaceAt(text, from, next) && next <= to) from = next;
    return from;
}

std::size_t skipTrailing(std::string_view text, std::size_t from, std::size_t to) {
    while (to > from) {
        std::size_t start = to - 1;
        while (start > from && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t next = start;
        if (!spaceAt(text, start, next)) break;
        to = start;
    }
    return to;
}

std::string trim(std::string_view text) {
    const std::size_t start = skipLeading(text, 0, text.size());
    return std::string(text.substr(start, skipTrailing(text, start, text.size()) - start));
}

std::string joinedItems(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

bool isDecimalNumber(std::string_view text) {
    static const std::regex number(R"([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)");
    return std::regex_match(text.begin(), text.end(), number);
}

}  // namespace

bool QBMultiSelectValue::isFlowForm(std::string_view text) {
    const std::string t = trim(text);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

QBMultiSelectValue::Form QBMultiSelectValue::form(std::optional<std::string_view> text) {
    return text && isFlowForm(*text) ? Form::flow : Form::comma;
}

std::vector<std::string> QBMultiSelectValue::parse(std::string_view text) {
    const std::string t = trim(text);
    std::vector<std::string> items;
    if (!isFlowForm(t)) {
        std::size_t pos = 0;
        for (;;) {
            const std::size_t comma = t.find(',', pos);
            std::string piece = trim(std::string_view(t).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (!piece.empty()) items.push_back(std::move(piece));
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        return items;
    }

    const std::string_view inner = std::string_view(t).substr(1, t.size() - 2);
    std::string current;
    // Quoted text is the item's own, spaces and all; only what lies outside the quoted runs is
    // trimmed (so the space after a comma before "b, c" is not part of the item).
    std::size_t quotedFrom = std::string::npos, quotedTo = 0;
    auto endItem = [&] {
        std::string item;
        if (quotedFrom == std::string::npos) {
            item = trim(current);
        } else {
            const std::size_t start = skipLeading(current, 0, quotedFrom);
            item = current.substr(start, skipTrailing(current, quotedTo, current.size()) - start);
        }
        if (!item.empty()) items.push_back(std::move(item));
        current.clear();
        quotedFrom = std::string::npos;
        quotedTo = 0;
    };
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '"' || c == '\'') {
            if (quotedFrom == std::string::npos) quotedFrom = current.size();
            for (++i; i < inner.size(); ++i) {
                if (c == '"' && inner[i] == '\\' && i + 1 < inner.size()) {
                    current += inner[++i];
                } else if (c == '\'' && inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') {
                    current += '\'';
                    ++i;
                } else if (inner[i] == c) {
                    break;
                } else {
                    current += inner[i];
                }
            }
            quotedTo = current.size();
        } else if (c == ',') {
            endItem();
        } else {
            current += c;
        }
    }
    endItem();
    return items;
}

bool QBMultiSelectValue::contains(std::string_view text, std::string_view item) {
    const std::string wanted = QBUnicode::toLower(trim(item));
    const auto items = parse(text);
    return std::any_of(items.begin(), items.end(), [&](const std::string& i) { return QBUnicode::toLower(i) == wanted; });
}

std::optional<std::string> QBMultiSelectValue::format(const std::vector<std::string>& items, Form form) {
    std::vector<std::string> kept;
    for (const auto& item : items)
        if (std::string t = trim(item); !t.empty()) kept.push_back(std::move(t));
    if (kept.empty()) return std::nullopt;
    if (form == Form::comma) return joinedItems(kept);
    for (auto& item : kept) item = quoteItem(item);
    return "[" + joinedItems(kept) + "]";
}

std::string QBMultiSelectValue::normalize(std::string_view text) { return joinedItems(parse(text)); }

std::string QBMultiSelectValue::quoteItem(std::string_view item) {
    static constexpr std::string_view kSpecial = ",[]{}#:\"'&*!|>%@`";
    static constexpr std::array<std::string_view, 8> kWords = {"true", "false", "yes", "no", "on", "off", "null", "~"};
    const bool needsQuotes = item.find_first_of(kSpecial) != std::string_view::npos || item.starts_with('-') ||
                             item.starts_with('?') ||
                             std::find(kWords.begin(), kWords.end(), QBUnicode::toLower(item)) != kWords.end() ||
                             isDecimalNumber(item);
    if (!needsQuotes) return std::string(item);
    std::string out = "\"";
    for (char c : item) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}
