// quillbook diff MINE THEIRS [--json]: line diff of two note texts, word changes marked.
// quillbook merge MINE THEIRS [--take theirs|both|mine]...: union merge with chosen resolutions.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/index/conflicts/QBLineDiff.hpp"
#include "Quillbook/QBDiffPrinter.hpp"

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace QBCmdDiff {

namespace {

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
            if (options->json)
                QBCLI::printJSON({{"lines", QBDiffPrinter::linesJSON(diff.lines)},
                                  {"summary", QBDiffPrinter::summaryJSON(diff.summary)}});
            else
                QBDiffPrinter::printUnified(std::cout, diff, options->mine, options->theirs);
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

}  // namespace QBCmdDiff
