#include "Quillbook/QBDiffPrinter.hpp"

#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

using QBLineDiff::ChangeType;
using QBLineDiff::DiffLine;

namespace {

// The line's text with its changed words wrapped in `open`…`close`; touching ranges share one
// pair of marks so "a b" reads [-a b-] rather than [-a-][- -][-b-].
std::string marked(const DiffLine& line, const char* open, const char* close) {
    if (!line.wordChanges || line.wordChanges->empty()) return line.text;
    const std::u16string text = QBUnicode::toUTF16(line.text);
    std::string out;
    std::size_t at = 0;
    const auto& changes = *line.wordChanges;
    for (std::size_t k = 0; k < changes.size();) {
        const std::size_t start = std::min(changes[k].range.location, text.size());
        std::size_t end = std::min(start + changes[k].range.length, text.size());
        ++k;
        while (k < changes.size() && changes[k].range.location == end)
            end = std::min(changes[k].range.location + changes[k].range.length, text.size()), ++k;
        out += QBUnicode::toUTF8(std::u16string_view(text).substr(at, start - at));
        out += open;
        out += QBUnicode::toUTF8(std::u16string_view(text).substr(start, end - start));
        out += close;
        at = end;
    }
    out += QBUnicode::toUTF8(std::u16string_view(text).substr(at));
    return out;
}

}  // namespace

nlohmann::json QBDiffPrinter::lineJSON(const DiffLine& line) {
    nlohmann::json item = {{"type", QBLineDiff::name(line.type)}, {"text", line.text}};
    if (line.myLineNumber) item["myLineNumber"] = *line.myLineNumber;
    if (line.theirLineNumber) item["theirLineNumber"] = *line.theirLineNumber;
    if (line.wordChanges) {
        nlohmann::json changes = nlohmann::json::array();
        for (const auto& change : *line.wordChanges)
            changes.push_back({{"type", QBLineDiff::name(change.type)},
                               {"range", {{"location", change.range.location}, {"length", change.range.length}}}});
        item["wordChanges"] = std::move(changes);
    }
    return item;
}

nlohmann::json QBDiffPrinter::linesJSON(const std::vector<DiffLine>& lines) {
    nlohmann::json out = nlohmann::json::array();
    for (const DiffLine& line : lines) out.push_back(lineJSON(line));
    return out;
}

nlohmann::json QBDiffPrinter::summaryJSON(const QBLineDiff::DiffSummary& s) {
    return {{"linesAdded", s.linesAdded}, {"linesDeleted", s.linesDeleted}, {"linesModified", s.linesModified},
            {"identical", s.identical}};
}

nlohmann::json QBDiffPrinter::propertyChangeJSON(const QBPropertyDiff::PropertyChange& change) {
    using Kind = QBPropertyDiff::PropertyChange::Kind;
    nlohmann::json payload = {{"key", change.key}};
    if (change.kind == Kind::modified) {
        payload["mine"] = change.mine;
        payload["theirs"] = change.theirs;
    } else {
        payload["value"] = change.value;
    }
    return {{QBPropertyDiff::name(change.kind), std::move(payload)}};
}

nlohmann::json QBDiffPrinter::propertySummaryJSON(const QBPropertyDiff::PropertyDiffSummary& s) {
    return {{"added", s.added}, {"removed", s.removed}, {"modified", s.modified}, {"identical", s.identical}};
}

void QBDiffPrinter::printUnified(std::ostream& out, const QBLineDiff::DiffResult& diff, const std::string& mineName,
                                 const std::string& theirName) {
    if (diff.summary.identical) return;
    constexpr std::size_t kContext = 3;
    const auto& lines = diff.lines;
    out << "--- " << mineName << "\n+++ " << theirName << "\n";
    std::size_t k = 0;
    int myBefore = 0, theirBefore = 0;  // lines of each side above position k
    while (k < lines.size()) {
        auto firstChange = std::find_if(lines.begin() + k, lines.end(), [](const DiffLine& l) { return l.type != ChangeType::equal; });
        if (firstChange == lines.end()) break;
        std::size_t start = std::max<std::size_t>(firstChange - lines.begin(), k + kContext) - kContext;
        // Extend the hunk while the next change is close enough to share context.
        std::size_t end = firstChange - lines.begin();
        for (std::size_t scan = end; scan < lines.size(); ++scan) {
            if (lines[scan].type != ChangeType::equal) end = scan + 1;
            else if (scan - end >= 2 * kContext) break;
        }
        end = std::min(lines.size(), end + kContext);
        for (; k < start; ++k) myBefore += lines[k].myLineNumber.has_value(), theirBefore += lines[k].theirLineNumber.has_value();
        int myCount = 0, theirCount = 0;
        for (std::size_t h = start; h < end; ++h) myCount += lines[h].myLineNumber.has_value(), theirCount += lines[h].theirLineNumber.has_value();
        out << "@@ -" << (myCount ? myBefore + 1 : myBefore) << "," << myCount << " +"
            << (theirCount ? theirBefore + 1 : theirBefore) << "," << theirCount << " @@\n";
        for (std::size_t h = start; h < end; ++h) {
            const DiffLine& line = lines[h];
            switch (line.type) {
                case ChangeType::equal: out << " " << line.text << "\n"; break;
                case ChangeType::delete_: out << "-" << line.text << "\n"; break;
                case ChangeType::insert: out << "+" << line.text << "\n"; break;
                case ChangeType::replace:
                    if (line.myLineNumber) out << "-" << marked(line, "[-", "-]") << "\n";
                    else out << "+" << marked(line, "{+", "+}") << "\n";
                    break;
            }
        }
        myBefore += myCount;
        theirBefore += theirCount;
        k = end;
    }
}

void QBDiffPrinter::printPropertyChanges(std::ostream& out, const std::vector<QBPropertyDiff::PropertyChange>& changes) {
    using Kind = QBPropertyDiff::PropertyChange::Kind;
    for (const auto& c : changes) {
        switch (c.kind) {
            case Kind::added: out << "+ " << c.key << ": " << c.value << "\n"; break;
            case Kind::removed: out << "- " << c.key << ": " << c.value << "\n"; break;
            case Kind::modified: out << "~ " << c.key << ": " << c.mine << " → " << c.theirs << "\n"; break;
            case Kind::unchanged: break;
        }
    }
}
