#include "QBCore/index/indexing/QBLinkRows.hpp"

#include "QBCore/index/store/QBTitleKey.hpp"
#include "QBCore/index/lookup/QBTitleResolution.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <deque>
#include <unordered_map>

namespace {

// Whether a link's line is line `index` of the note's text, so the row need not keep a copy.
class NoteLines {
public:
    explicit NoteLines(std::string_view text) : text_(text) {}
    bool holds(std::int64_t index, std::string_view line) {
        if (!split_) {
            lines_ = QBLineBreaks::split(text_);
            split_ = true;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= lines_.size()) return false;
        const auto& l = lines_[static_cast<std::size_t>(index)];
        return text_.substr(l.start, l.end - l.start) == line;
    }

private:
    std::string_view text_;
    bool split_ = false;
    std::vector<QBLineBreaks::Line> lines_;
};

void addTarget(QBLinkRows::Outcome& out, const std::optional<QBUUID>& target) {
    if (target) out.targets.insert(*target);
}

void raise(QBLinkRows::Change& change, QBLinkRows::Change to) {
    if (static_cast<int>(to) > static_cast<int>(change)) change = to;
}

}  // namespace

std::vector<QBLinkRows::Link> QBLinkRows::scan(std::string_view body) { return from(QBTagExtractor::wikiLinks(body)); }

std::vector<QBLinkRows::Link> QBLinkRows::from(std::vector<QBTagExtractor::WikiLink> found) {
    std::vector<Link> out;
    out.reserve(found.size());
    for (auto& link : found)
        out.push_back({std::move(link.reference), std::move(link.lineText), static_cast<std::int64_t>(link.lineIndex)});
    return out;
}

QBLinkRows::Outcome QBLinkRows::apply(const QBNote& note, std::string_view body, QBIndexContext& context,
                                      QBTitleIndex* titleIndex) {
    return apply(note, scan(body), context, titleIndex);
}

QBLinkRows::Outcome QBLinkRows::apply(const QBNote& note, const std::vector<Link>& links, QBIndexContext& context,
                                      QBTitleIndex* titleIndex, std::optional<std::string_view> previousText) {
    Outcome out;
    context.joinWrite([&] {
        std::vector<std::string> references;
        references.reserve(links.size());
        for (const auto& link : links) references.push_back(link.reference);
        auto resolution = QBTitleResolution::resolve(references, context, titleIndex);

        // Existing rows by reference as written, in line order, to pair with found links in order.
        std::unordered_map<std::string, std::deque<QBBackLink>> existing;
        for (auto& row : context.linksFromNote(note.rowID, previousText)) existing[row.targetNoteReference].push_back(std::move(row));
        NoteLines lines(note.text);

        for (const auto& link : links) {
            if (link.reference.empty()) continue;
            auto target = resolution.find(link.reference);
            auto& rows = existing[link.reference];
            if (rows.empty()) {
                QBBackLink row;
                row.sourceParagraph = link.sourceParagraph;
                row.sourceParagraphIndex = link.sourceParagraphIndex;
                row.targetNoteID = target;
                row.targetNoteReference = link.reference;
                row.note = note.rowID;
                context.insert(row, lines.holds(row.sourceParagraphIndex, row.sourceParagraph));
                raise(out.change, Change::links);
                addTarget(out, target);
                continue;
            }
            QBBackLink row = std::move(rows.front());
            rows.pop_front();
            bool changed = false;
            if (row.targetNoteID != target) {
                addTarget(out, row.targetNoteID);
                addTarget(out, target);
                row.targetNoteID = target;
                raise(out.change, Change::links);
                changed = true;
            }
            if (row.sourceParagraph != link.sourceParagraph || row.sourceParagraphIndex != link.sourceParagraphIndex) {
                // The target's backlink list quotes the line, so it is refreshed too.
                addTarget(out, row.targetNoteID);
                row.sourceParagraph = link.sourceParagraph;
                row.sourceParagraphIndex = link.sourceParagraphIndex;
                raise(out.change, Change::lines);
                changed = true;
            }
            // A row left alone stays right: its line, read against the text it was written with,
            // is the found link's line in the new text at the same index.
            if (changed) context.update(row, lines.holds(row.sourceParagraphIndex, row.sourceParagraph));
        }
        for (auto& [reference, rows] : existing) {
            for (const auto& row : rows) {
                context.deleteRow(QBIndexEntity::backLink, row.rowID);
                addTarget(out, row.targetNoteID);
                raise(out.change, Change::links);
            }
        }
    });
    return out;
}

std::map<QBUUID, QBLinkRows::Outcome> QBLinkRows::reresolve(QBIndexContext& context, const std::vector<std::string>& titles,
                                                             std::optional<QBUUID> note) {
    std::map<QBUUID, Outcome> out;
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& title : titles) {
        std::string key = QBTitleKey::key(QBUnicode::trimmed(title));
        if (key.empty()) continue;
        keys.push_back(key);
        keys.push_back(key + ".md");  // links written with the file extension
    }
    if (keys.empty() && !note) return out;
    context.joinWrite([&] {
        auto q = context.database().prepared(
            "SELECT QBBackLink.pk, QBBackLink.targetNoteID, QBBackLink.targetNoteReference, QBNote.id "
            "FROM QBBackLink JOIN QBNote ON QBNote.pk = QBBackLink.note "
            "WHERE QBBackLink.targetKey IN (SELECT value FROM json_each(?1)) "
            "OR QBBackLink.targetNoteID = ?2 ORDER BY QBBackLink.pk");
        q->bind(1, keys.dump());
        if (note) q->bind(2, note->string());
        struct Found {
            QBRowID row;
            std::optional<QBUUID> target;
            std::string reference;
            QBUUID source;
        };
        std::vector<Found> found;
        while (q->step()) {
            std::optional<QBUUID> target;
            if (auto text = q->optionalText(1)) target = QBUUID::parse(*text);
            found.push_back({q->int64(0), target, q->text(2), QBUUID::parse(q->text(3)).value_or(QBUUID::nil())});
        }
        std::vector<std::string> references;
        for (const auto& f : found) references.push_back(f.reference);
        auto resolution = QBTitleResolution::resolve(references, context);
        for (const auto& f : found) {
            auto target = resolution.find(f.reference);
            if (target == f.target) continue;
            auto u = context.database().prepared("UPDATE QBBackLink SET targetNoteID=?1 WHERE pk=?2");
            if (target) u->bind(1, target->string());
            u->bind(2, f.row).run();
            Outcome& outcome = out[f.source];
            outcome.change = Change::links;
            addTarget(outcome, f.target);
            addTarget(outcome, target);
        }
    });
    return out;
}

nlohmann::json QBLinkRows::userInfo(const QBUUID& noteID, const Outcome& outcome) {
    nlohmann::json targets = nlohmann::json::array();
    for (const auto& id : outcome.targets) targets.push_back(id.string());
    return {{"noteID", noteID.string()}, {"linksChanged", outcome.change == Change::links}, {"targets", targets}};
}

void QBLinkRows::postChanged(const QBUUID& noteID, const Outcome& outcome) {
    if (outcome.change == Change::none) return;
    QBNotificationCenter::shared().post(kChangedNotification, userInfo(noteID, outcome));
}
