// Arbitrary bytes as a note body: extraction, the wiki-link scan and a tag rename must finish
// without crashing on any input, and agree with each other.
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/notefile/QBTagRewriter.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    static const auto terms = std::make_shared<QBProjectTermsSnapshot>(QBProjectTermsSnapshot::make("client", "clients"));
    QBTagExtractor::Options options;
    options.now = QBInstant{std::chrono::milliseconds{1714557600000}};
    options.zoneID = "Europe/Berlin";
    options.terms = terms;
    const auto result = QBTagExtractor::extract(body, options);

    // Every wiki link the scan finds is one of the extracted targets, on a line of the body.
    const auto links = QBTagExtractor::wikiLinks(body, terms);
    for (const auto& link : links)
        if (!result.backlinks.count(link.reference) || link.lineText.size() > body.size()) std::abort();
    for (const auto& task : result.tasks)
        if (task.paragraphIndex < 0 || (task.isOverdue && task.isComplete)) std::abort();
    if (result.activeTaskCount + result.doneTaskCount != static_cast<int>(result.tasks.size())) std::abort();

    // The rename finds every tag that extraction found: both read the same tokens.
    if (!result.tags.empty()) {
        const std::string& tag = *result.tags.begin();
        if (QBTagRewriter::renameInText(body, tag, "zz", false, terms).renamed == 0) std::abort();
    }
    return 0;
}
