// The serialiser of QBFrontMatter: the fixed line order, and the checks that keep every written
// value readable as itself.
#include "QBCore/notefile/QBFrontMatter.hpp"

#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBISO8601.hpp"

#include <algorithm>
#include <array>

namespace {

bool hasLineBreak(std::string_view s) { return QBLineBreaks::lineAt(s, 0).end != s.size(); }

// Keys the reader takes for its own fields; a property by one of these names would come back as
// front matter, or not at all.
constexpr std::array<std::string_view, 18> kOwnKeys = {
    "id", "created", "title", "qb-folded", "folded", "qb-cursor", "cursor", "qb-daily", "daily", "qb-tasks", "tasks",
    "qb-name-locked", "qb-favourite", "qb-archived", "qb-book", "qb-hash", "hash", "qb-tag-rank"};

std::string inQuotes(std::string_view s) { return "“" + std::string(s) + "”"; }

void checkProperty(const std::string& key, const std::string& value) {
    auto refuse = [&](const std::string& why) {
        throw QBFrontMatterError("The property " + inQuotes(key) + " cannot be written to the front matter: " + why + ".");
    };
    if (key.empty()) refuse("its name is empty");
    if (hasLineBreak(key)) refuse("its name contains a line break");
    if (key.find(':') != std::string::npos) refuse("its name contains “:”");
    if (QBLineBreaks::trimSpacesAndTabs(key) != key) refuse("its name starts or ends with white space");
    if (std::find(kOwnKeys.begin(), kOwnKeys.end(), key) != kOwnKeys.end()) refuse("the name is a front matter key");
    if (key.rfind("qb-", 0) == 0) refuse("names starting with “qb-” are reserved");
    if (hasLineBreak(value)) refuse("its value " + inQuotes(value) + " contains a line break");
}

void checkTagRank(const std::string& tag, const std::string& rank) {
    auto refuse = [&](const std::string& why) {
        throw QBFrontMatterError("The rank of tag " + inQuotes(tag) + " cannot be written to the front matter: " + why + ".");
    };
    if (hasLineBreak(tag) || hasLineBreak(rank)) refuse("it contains a line break");
    if (tag.find(':') != std::string::npos) refuse("the tag contains “:”");
    if (tag.empty() || QBLineBreaks::trimSpacesAndTabs(tag) != tag) refuse("the tag is empty or starts or ends with white space");
    if (QBLineBreaks::trimSpacesAndTabs(rank).empty()) refuse("the rank is empty");
}

// Line indices of `body` (split at line feeds) moved to the body as it reads back: a leading
// blank line the reader drops maps to nothing, and a lone CR or other break the reader splits at
// pushes the rows after it down.
class LineMap {
public:
    explicit LineMap(std::string_view body) {
        auto readLines = QBLineBreaks::split(body);
        std::size_t leadingEmpty = 0;
        while (leadingEmpty < readLines.size() && readLines[leadingEmpty].start == readLines[leadingEmpty].end) ++leadingEmpty;
        dropped_ = static_cast<int>(std::min(leadingEmpty, readLines.size() - 1));
        std::vector<std::size_t> readStarts;
        for (auto& l : readLines) readStarts.push_back(l.start);
        std::size_t pos = 0;
        for (;;) {
            // Every start after a line feed is also a start of a line the reader sees.
            auto it = std::lower_bound(readStarts.begin(), readStarts.end(), pos);
            map_.push_back(static_cast<int>(it - readStarts.begin()) - dropped_);
            std::size_t nl = body.find('\n', pos);
            if (nl == std::string_view::npos) break;
            pos = nl + 1;
        }
    }
    std::optional<int> operator()(int index) const {
        int mapped = index >= 0 && static_cast<std::size_t>(index) < map_.size() ? map_[index] : index - dropped_;
        if (mapped < 0) return std::nullopt;
        return mapped;
    }

private:
    int dropped_ = 0;
    std::vector<int> map_;
};

}  // namespace

QBFrontMatterDuplicateKey::QBFrontMatterDuplicateKey(std::string key, std::filesystem::path file)
    : QBFrontMatterError("The key " + inQuotes(key) + " would appear twice in the front matter" +
                         (file.empty() ? std::string() : " of " + inQuotes(file.filename().string())) +
                         "; other tools cannot read a note with a repeated key, so nothing was written."),
      key(std::move(key)),
      file(std::move(file)) {}

void QBFrontMatter::requireUniqueKeys(std::string_view text, const std::filesystem::path& file) {
    if (auto key = duplicateKey(text)) throw QBFrontMatterDuplicateKey(std::move(*key), file);
}

QBFileFrontMatter QBFrontMatter::withIndicesForBodyAsRead(const QBFileFrontMatter& fm, std::string_view givenBody) {
    QBFileFrontMatter out = fm;
    const LineMap lineMap(givenBody);
    out.foldedIndices.clear();
    for (int index : fm.foldedIndices)
        if (auto mapped = lineMap(index)) out.foldedIndices.push_back(*mapped);
    out.cursorIndex = lineMap(fm.cursorIndex).value_or(0);
    out.taskEntries.clear();
    for (const auto& e : fm.taskEntries)
        if (auto mapped = lineMap(e.paragraphIndex)) out.taskEntries.push_back({*mapped, e.id, e.hash});
    return out;
}

std::string QBFrontMatter::serialize(const QBFileFrontMatter& given, std::string_view givenBody) {
    const std::string body = bodyAsRead(givenBody);
    std::optional<QBFileFrontMatter> moved;
    if (body != givenBody) moved = withIndicesForBodyAsRead(given, givenBody);
    const QBFileFrontMatter& fm = moved ? *moved : given;

    if (fm.title && hasLineBreak(*fm.title))
        throw QBFrontMatterError("The title " + inQuotes(*fm.title) + " contains a line break; a title is one line.");
    for (const auto& [tag, rank] : fm.tagRanks) checkTagRank(tag, rank);
    for (const auto& [key, value] : fm.userProperties) checkProperty(key, value);
    for (const auto& e : fm.taskEntries)
        if (e.hash && (e.hash->find(',') != std::string::npos || hasLineBreak(*e.hash)))
            throw QBFrontMatterError("The task hash " + inQuotes(*e.hash) +
                                     " cannot be written to the front matter: it contains “,” or a line break.");

    std::string out;
    out.reserve(body.size() + 256 + fm.taskEntries.size() * 50);
    auto line = [&](std::string_view a, std::string_view b = {}) {
        out.append(a);
        out.append(b);
        out.push_back('\n');
    };
    line("---");
    line("id: ", fm.id.string());
    line("created: ", QBISO8601::format(fm.created));
    if (fm.title && !fm.title->empty()) line("title: ", *fm.title);
    std::string list;
    for (int index : fm.foldedIndices) {
        if (!list.empty()) list.push_back(',');
        list += std::to_string(index);
    }
    if (!list.empty()) line("qb-folded: ", list);
    line("qb-cursor: ", std::to_string(fm.cursorIndex));
    if (fm.dailyDate) line("qb-daily: ", formatDailyDate(*fm.dailyDate));
    list.clear();
    for (const auto& e : fm.taskEntries) {
        if (!list.empty()) list.push_back(',');
        list += std::to_string(e.paragraphIndex);
        list.push_back(':');
        list += e.id.string();
        if (e.hash && !e.hash->empty()) {
            list.push_back(':');
            list += *e.hash;
        }
    }
    if (!list.empty()) line("qb-tasks: ", list);
    if (fm.nameLocked) line("qb-name-locked: true");
    if (fm.isFavourite) line("qb-favourite: true");
    if (fm.isArchived) line("qb-archived: true");
    if (fm.isBook) line("qb-book: true");
    line("qb-hash: ", QBTaskHash::contentHash(body));
    if (!fm.tagRanks.empty()) {
        line("qb-tag-rank:");
        for (const auto& [tag, rank] : fm.tagRanks) {  // std::map: ascending by plain byte comparison
            out.append("  ");
            out.append(tag);
            line(": ", rank);
        }
    }
    for (const auto& [key, value] : fm.userProperties) {
        out.append(key);
        line(": ", value);
    }
    line("---");
    requireUniqueKeys(out);
    out.append(body);
    return out;
}
