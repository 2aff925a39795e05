#include "Quillbook/QBIndexRows.hpp"

#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBISO8601.hpp"

using nlohmann::json;

namespace {
template <class T>
void putOptional(json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}
void putOptionalDate(json& j, const char* key, const std::optional<QBInstant>& value) {
    if (value) j[key] = QBISO8601::format(*value);
}
}  // namespace

json QBIndexRows::noteJSON(const QBNote& n) {
    json j = {{"id", n.id.string()},
              {"title", n.title},
              {"creationDate", QBISO8601::format(n.creationDate)},
              {"modifiedDate", QBISO8601::format(n.modifiedDate)},
              {"isFavourite", n.isFavourite},
              {"isTrashed", n.isTrashed},
              {"isBook", n.isBook},
              {"lineCount", n.lineCount},
              {"hasActiveTasks", n.hasActiveTasks},
              {"activeTaskCount", n.activeTaskCount},
              {"doneTaskCount", n.doneTaskCount},
              {"overdueTaskCount", n.overdueTaskCount},
              {"size", n.size}};
    putOptional(j, "status", n.status);
    putOptionalDate(j, "dailyDate", n.dailyDate);
    putOptional(j, "fileURL", n.fileURL);
    return j;
}

json QBIndexRows::tagJSON(const QBIndexListing::TagCount& r) {
    json j = {{"id", r.tag.id.string()},
              {"text", r.tag.text},
              {"createdDate", QBISO8601::format(r.tag.createdDate)},
              {"noteCount", r.noteCount}};
    putOptional(j, "symbolName", r.tag.symbolName);
    putOptional(j, "tintColorName", r.tag.tintColorName);
    return j;
}

json QBIndexRows::taskJSON(const QBIndexListing::TaskRow& r) {
    const QBTask& t = r.task;
    json j = {{"id", t.id.string()},
              {"text", t.text},
              {"isComplete", t.isComplete},
              {"priority", t.priority},
              {"projectIsInherited", t.projectIsInherited},
              {"contexts", t.contexts},
              {"paragraphIndex", t.paragraphIndex},
              {"statusRaw", t.statusRaw},
              {"note", r.noteID.string()},
              {"noteTitle", r.noteTitle}};
    putOptionalDate(j, "dateCompleted", t.dateCompleted);
    putOptionalDate(j, "dateDue", t.dateDue);
    putOptional(j, "project", t.project);
    putOptional(j, "detail", t.detail);
    return j;
}

json QBIndexRows::linkJSON(const QBBackLink& l, const QBUUID& sourceNoteID) {
    json j = {{"id", l.id.string()},
              {"sourceParagraph", l.sourceParagraph},
              {"sourceParagraphIndex", l.sourceParagraphIndex},
              {"targetNoteReference", l.targetNoteReference},
              {"note", sourceNoteID.string()}};
    if (l.targetNoteID) j["targetNoteID"] = l.targetNoteID->string();
    return j;
}

std::string QBIndexRows::taskLine(const QBIndexListing::TaskRow& r, const std::string& zoneID) {
    const QBTask& t = r.task;
    static const char* boxes[] = {"[ ]", "[/]", "[x]", "[-]"};
    std::string line = t.statusRaw >= 0 && t.statusRaw < 4 ? boxes[t.statusRaw] : "[ ]";
    line += " " + t.text + "  — " + r.noteTitle;
    if (t.dateDue) line += "  due " + QBDateFormat::format(*t.dateDue, "yyyy-MM-dd", zoneID);
    if (t.priority) line += "  priority " + std::to_string(t.priority);
    if (t.project) line += "  project " + *t.project;
    for (const auto& c : t.contexts) line += "  @" + c;
    return line;
}
