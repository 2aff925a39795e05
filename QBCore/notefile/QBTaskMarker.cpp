#include "QBCore/notefile/QBTaskMarker.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

namespace {

// Visits every word that may start a marker: the start of the text and every position after a
// space. The callback gets the key (up to ":"), the value and the word's byte offset.
template <typename Visit>
void forEachCandidate(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        if (start == 0 || text[start - 1] == ' ') {
            // The key runs to ":" and may not contain white space.
            std::size_t pos = start;
            std::size_t colon = std::string_view::npos;
            while (pos < text.size()) {
                if (text[pos] == ':') {
                    colon = pos;
                    break;
                }
                std::size_t next = pos;
                if (QBUnicode::isWhitespace(QBUnicode::decode(text, next))) break;
                pos = next;
            }
            if (colon != std::string_view::npos && colon > start) {
                std::size_t end = colon + 1;
                while (end < text.size()) {
                    std::size_t next = end;
                    if (QBUnicode::isWhitespace(QBUnicode::decode(text, next))) break;
                    end = next;
                }
                if (end > colon + 1) {
                    visit(text.substr(start, colon - start), text.substr(colon + 1, end - colon - 1), start);
                    start = end;
                    continue;
                }
            }
        }
        ++start;
    }
}

}  // namespace

std::optional<QBTaskMarker::Kind> QBTaskMarker::kindOfKey(std::string_view key, const QBProjectTermsSnapshot& terms) {
    if (key == kDue) return Kind::due;
    if (key == kDone) return Kind::done;
    if (key == kPriority) return Kind::priority;
    if (key == kContext || key == kContexts) return Kind::context;
    if (key.empty()) return std::nullopt;
    const std::string lower = QBUnicode::toLower(key);
    if (std::find(terms.metadataKeywords.begin(), terms.metadataKeywords.end(), lower) != terms.metadataKeywords.end())
        return Kind::project;
    return std::nullopt;
}

std::vector<QBTaskMarker> QBTaskMarker::scan(std::string_view text, const QBProjectTermsSnapshot& terms) {
    std::vector<QBTaskMarker> markers;
    forEachCandidate(text, [&](std::string_view key, std::string_view value, std::size_t offset) {
        if (auto kind = kindOfKey(key, terms))
            markers.push_back({*kind, std::string(key), std::string(value), offset, key.size() + 1 + value.size()});
    });
    return markers;
}

std::vector<std::string_view> QBTaskMarker::values(std::string_view text, std::string_view wanted) {
    std::vector<std::string_view> out;
    forEachCandidate(text, [&](std::string_view key, std::string_view value, std::size_t) {
        if (key == wanted) out.push_back(value);
    });
    return out;
}

std::string QBTaskMarker::text(std::string_view key, std::string_view value) {
    std::string out;
    out.reserve(key.size() + 1 + value.size());
    out.append(key).push_back(':');
    out.append(value);
    return out;
}

std::vector<std::string> QBTaskMarker::contexts(std::string_view value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        std::string piece = QBUnicode::toLower(QBUnicode::trimmed(value.substr(start, comma - start)));
        if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(std::move(piece));
        start = comma + 1;
    }
    return out;
}
