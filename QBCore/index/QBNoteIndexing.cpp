#include "QBCore/index/QBNoteIndexing.hpp"

#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <map>
#include <unordered_map>

// Provisional extraction and link rows: a line scanner standing in until the lexer-based
// extractor and the link-row component are in. It agrees with them on the common cases (tags,
// checkbox tasks outside fences, "[[Title]]" links) and nothing else depends on its details.

namespace {

bool isTagByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' || c >= 0x80;
}

std::vector<std::string_view> bodyLines(std::string_view body) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t nl = body.find('\n', pos);
        lines.push_back(body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

bool isFence(std::string_view line) {
    line = QBLineBreaks::trimSpacesAndTabs(line);
    return line.substr(0, 3) == "```" || line.substr(0, 3) == "~~~";
}

struct FoundLink {
    std::string reference;
    std::string line;
    int index = 0;
};

std::vector<FoundLink> findLinks(std::string_view body) {
    std::vector<FoundLink> out;
    int index = 0;
    for (auto line : bodyLines(body)) {
        std::size_t pos = 0;
        if (line.find("[[") != std::string_view::npos) {
            while ((pos = line.find("[[", pos)) != std::string_view::npos) {
                const std::size_t close = line.find("]]", pos + 2);
                if (close == std::string_view::npos) break;
                std::string ref(QBUnicode::trimmed(line.substr(pos + 2, close - pos - 2)));
                if (!ref.empty()) out.push_back({ref, std::string(line), index});
                pos = close + 2;
            }
        }
        ++index;
    }
    return out;
}

}  // namespace

QBNoteExtraction QBNoteIndexing::extract(std::string_view body, const std::filesystem::path&, QBInstant) {
    QBNoteExtraction r;
    bool inFence = false;
    int index = 0;
    for (auto line : bodyLines(body)) {
        const int lineIndex = index++;
        if (isFence(line)) {
            inFence = !inFence;
            continue;
        }
        if (inFence) continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '#' || (i > 0 && line[i - 1] != ' ' && line[i - 1] != '\t')) continue;
            std::size_t j = i + 1;
            while (j < line.size() && isTagByte(static_cast<unsigned char>(line[j]))) ++j;
            if (j > i + 1) r.tags.insert(std::string(line.substr(i + 1, j - i - 1)));
            i = j - 1;
        }
        for (auto& link : findLinks(line)) r.backlinks.insert(link.reference);
        if (QBTaskHash::isTaskLine(line)) {
            const std::string_view t = QBLineBreaks::trimSpacesAndTabs(line);
            QBNoteExtraction::Task task;
            const char mark = t[3];
            task.statusRaw = mark == ' ' ? 0 : mark == '/' ? 1 : mark == 'x' ? 2 : 3;
            task.isComplete = task.statusRaw >= 2;
            task.text = std::string(QBLineBreaks::trimSpacesAndTabs(t.substr(6)));
            task.paragraphIndex = lineIndex;
            if (task.isComplete) ++r.doneTaskCount;
            else ++r.activeTaskCount;
            r.tasks.push_back(std::move(task));
        }
    }
    r.hasActiveTasks = r.activeTaskCount > 0;
    return r;
}

class QBNoteIndexing::LinkPass::Impl {
public:
    explicit Impl(QBIndexContext& c) : context(c) {}
    QBIndexContext& context;
    std::optional<std::unordered_map<std::string, std::optional<QBUUID>>> byTitle;  // none: several notes

    std::optional<QBUUID> resolve(const std::string& reference) {
        if (!byTitle) {
            byTitle.emplace();
            for (const auto& n : context.allNotes()) {
                if (n.isTrashed) continue;
                auto [it, inserted] = byTitle->emplace(QBUnicode::toLower(n.title), n.id);
                if (!inserted && it->second != n.id) it->second.reset();
            }
        }
        std::string key = QBUnicode::toLower(reference);
        auto it = byTitle->find(key);
        if (it == byTitle->end() && key.size() > 3 && key.ends_with(".md")) it = byTitle->find(key.substr(0, key.size() - 3));
        return it == byTitle->end() ? std::nullopt : it->second;
    }
};

QBNoteIndexing::LinkPass::LinkPass(QBIndexContext& context) : impl_(std::make_unique<Impl>(context)) {}
QBNoteIndexing::LinkPass::~LinkPass() = default;
void QBNoteIndexing::LinkPass::invalidate() { impl_->byTitle.reset(); }

QBNoteIndexing::LinkPass::Outcome QBNoteIndexing::LinkPass::apply(const QBNote& note, std::string_view body) {
    Outcome outcome;
    auto& context = impl_->context;
    const auto found = findLinks(body);
    auto existing = context.linksFromNote(note.rowID);
    // Pair found links with rows in line order, reference by reference.
    std::map<std::string, std::vector<QBBackLink*>> rowsByReference;
    for (auto& row : existing) rowsByReference[row.targetNoteReference].push_back(&row);
    std::map<std::string, std::size_t> used;
    std::set<QBRowID> kept;
    bool lines = false;
    for (const auto& link : found) {
        const auto target = impl_->resolve(link.reference);
        auto& rows = rowsByReference[link.reference];
        std::size_t& n = used[link.reference];
        if (n < rows.size()) {
            QBBackLink* row = rows[n++];
            kept.insert(row->rowID);
            if (row->targetNoteID != target) {
                if (row->targetNoteID) outcome.targets.insert(*row->targetNoteID);
                if (target) outcome.targets.insert(*target);
                outcome.linksChanged = true;
            } else if (row->sourceParagraph == link.line && row->sourceParagraphIndex == link.index) {
                continue;
            } else {
                lines = true;
            }
            QBBackLink updated = *row;
            updated.sourceParagraph = link.line;
            updated.sourceParagraphIndex = link.index;
            updated.targetNoteID = target;
            context.deleteRow(QBIndexEntity::backLink, row->rowID);
            updated.rowID = 0;
            context.insert(updated);
            continue;
        }
        QBBackLink row;
        row.sourceParagraph = link.line;
        row.sourceParagraphIndex = link.index;
        row.targetNoteID = target;
        row.targetNoteReference = link.reference;
        row.note = note.rowID;
        context.insert(row);
        if (target) outcome.targets.insert(*target);
        outcome.linksChanged = true;
    }
    for (const auto& row : existing) {
        if (kept.count(row.rowID)) continue;
        context.deleteRow(QBIndexEntity::backLink, row.rowID);
        if (row.targetNoteID) outcome.targets.insert(*row.targetNoteID);
        outcome.linksChanged = true;
    }
    outcome.changed = outcome.linksChanged || lines;
    return outcome;
}
