// quillbook diff MINE THEIRS [--json]: line diff of two note texts, word changes marked.
// quillbook merge MINE THEIRS [--take theirs|both|mine]...: union merge with chosen resolutions.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/index/QBLineDiff.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using QBLineDiff::ChangeType;
using QBLineDiff::DiffLine;

nlohmann::json toJSON(const QBLineDiff::DiffResult& diff) {
    nlohmann::json lines = nlohmann::json::array();
    for (const DiffLine& line : diff.lines) {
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
        lines.push_back(std::move(item));
    }
    const auto& s = diff.summary;
    return {{"lines", std::move(lines)},
            {"summary",
             {{"linesAdded", s.linesAdded}, {"linesDeleted", s.linesDeleted}, {"linesModified", s.linesModified},
              {"identical", s.identical}}}};
}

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

// Unified-diff layout: hunks of changed lines with up to three lines of context around them.
void printUnified(const QBLineDiff::DiffResult& diff, const std::string& mineName, const std::string& theirName) {
    if (diff.summary.identical) return;
    constexpr std::size_t kContext = 3;
    const auto& lines = diff.lines;
    std::cout << "--- " << mineName << "\n+++ " << theirName << "\n";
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
        std::cout << "@@ -" << (myCount ? myBefore + 1 : myBefore) << "," << myCount << " +"
                  << (theirCount ? theirBefore + 1 : theirBefore) << "," << theirCount << " @@\n";
        for (std::size_t h = start; h < end; ++h) {
            const DiffLine& line = lines[h];
            switch (line.type) {
                case ChangeType::equal: std::cout << " " << line.text << "\n"; break;
                case ChangeType::delete_: std::cout << "-" << line.text << "\n"; break;
                case ChangeType::insert: std::cout << "+" << line.text << "\n"; break;
                case ChangeType::replace:
                    if (line.myLineNumber) std::cout << "-" << marked(line, "[-", "-]") << "\n";
                    else std::cout << "+" << marked(line, "{+", "+}") << "\n";
                    break;
            }
        }
        myBefore += myCount;
        theirBefore += theirCount;
        k = end;
    }
}

std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

static QBCommandRegistration registration(370, [](CLI::App& app) {
    {
        struct Options {
            std::string mine, theirs;
            bool json = false;
        };
        auto options = std::make_shared<Options>();
        auto* c = app.add_subcommand("diff", "Compare two note texts line by line, with changed words marked");
        c->add_option("MINE", options->mine, "My version (the local text)")->required();
        c->add_option("THEIRS", options->theirs, "Their version (the other text)")->required();
        c->add_flag("--json", options->json, "Print the diff lines and the summary as JSON");
        c->callback([options] {
            const std::string mine = QBCLI::readTextFile(options->mine);
            const std::string theirs = QBCLI::readTextFile(options->theirs);
            const auto diff = QBLineDiff::diffLines(mine, theirs);
            if (options->json) QBCLI::printJSON(toJSON(diff));
            else printUnified(diff, options->mine, options->theirs);
        });
    }
    {
        struct Options {
            std::string mine, theirs;
            std::vector<std::string> takes;
        };
        auto options = std::make_shared<Options>();
        auto* c = app.add_subcommand(
            "merge", "Merge two note texts: lines either side has are kept; each changed line is a conflict");
        c->add_option("MINE", options->mine, "My version (the local text)")->required();
        c->add_option("THEIRS", options->theirs, "Their version (the other text)")->required();
        c->add_option("--take", options->takes,
                      "How to settle a conflict: theirs, both or mine. Give one per conflict, in order, or one for all")
            ->check(CLI::IsMember({"theirs", "both", "mine"}))
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        c->callback([options] {
            const std::string mine = QBCLI::readTextFile(options->mine);
            const std::string theirs = QBCLI::readTextFile(options->theirs);
            const auto result = QBLineDiff::merge(mine, theirs);
            const int conflicts = QBLineDiff::conflictCount(result);
            const int given = static_cast<int>(options->takes.size());
            std::map<int, std::string> resolutions;
            if (conflicts > 0) {
                if (given == 1) {
                    for (int index = 0; index < conflicts; ++index) resolutions[index] = options->takes.front();
                } else if (given == conflicts) {
                    for (int index = 0; index < conflicts; ++index) resolutions[index] = options->takes[index];
                } else {
                    throw QBCommandError(
                        "“" + options->mine + "” and “" + options->theirs + "” have " + plural(conflicts, "conflict") +
                        " but " + plural(given, "resolution") +
                        (given == 1 ? " was" : " were") +
                        " given; pass one --take (theirs, both or mine) per conflict in order, or a single --take for all"
                        " (see them with: quillbook diff MINE THEIRS)");
                }
            } else if (given > 1) {
                throw QBCommandError("“" + options->mine + "” and “" + options->theirs + "” have no conflicts but " +
                                     plural(given, "resolution") + " were given");
            }
            const std::string merged = QBLineDiff::applyResolutions(result, resolutions);
            std::cout << merged;
            if (!merged.empty()) std::cout << "\n";
        });
    }
});
