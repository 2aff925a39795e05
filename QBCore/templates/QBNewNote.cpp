#include "QBCore/templates/QBNewNote.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/templates/QBTemplateParameters.hpp"
#include "QBCore/templates/QBTemplateResolver.hpp"
#include "QBCore/templates/QBTemplateTags.hpp"

#include <algorithm>

QBNewNote QBNewNote::fromTemplate(const QBTemplate& t, const std::map<std::string, std::string>& given, const Context& context) {
    std::map<std::string, std::string> values = QBTemplateParameters::values(t, given);
    QBNewNote note;
    note.userProperties = QBTemplateProperties::checked(t, context.definitions);
    note.tags = QBTemplateTags::forNote(t, values);

    const auto title = context.title ? QBTemplateResolver::Result{*context.title, std::nullopt}
                                     : QBTemplateResolver::resolve(t.titleTemplate, values, context.now, context.localeID, context.zoneID);
    // A title is one line: a break typed into a value would otherwise split the note's name.
    std::string titleText;
    for (std::size_t pos = 0; pos < title.text.size();) {
        const std::size_t at = pos;
        const char32_t c = QBUnicode::decode(title.text, pos);
        titleText.append(QBUnicode::isNewline(c) ? std::string_view(" ") : std::string_view(title.text).substr(at, pos - at));
    }
    note.title = QBUnicode::trimmed(titleText);
    if (note.title.empty()) note.title = "Untitled";

    std::string tagList;
    for (const auto& tag : t.tags) tagList += (tagList.empty() ? "" : ", ") + tag;
    values["title"] = note.title;
    values["tags"] = tagList;
    auto body = QBTemplateResolver::resolve(t.bodyTemplate, values, context.now, context.localeID, context.zoneID);
    note.body = QBTemplateTags::addedToBody(body.text, note.tags, context.terms);
    // The tag line goes after the text, so the cursor's place in it is unchanged.
    note.cursorOffset = body.cursorOffset;
    return note;
}

QBNewNote QBNewNote::titled(std::string title) {
    QBNewNote note;
    note.title = QBUnicode::trimmed(title);
    if (note.title.empty()) note.title = "Untitled";
    return note;
}

QBNoteFileName::Created QBNewNote::create(const std::filesystem::path& root, const std::vector<std::string>& projectKeywords,
                                          QBInstant now) const {
    QBFileFrontMatter frontMatter;
    frontMatter.id = QBUUID::random();
    frontMatter.created = std::chrono::floor<std::chrono::seconds>(now);
    frontMatter.userProperties = userProperties;
    if (cursorOffset) {
        // The front matter keeps the cursor's row: the line the offset falls in.
        const std::u16string units = QBUnicode::toUTF16(body);
        const std::size_t end = std::min(*cursorOffset, units.size());
        frontMatter.cursorIndex = static_cast<int>(std::count(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(end), u'\n'));
    }
    return QBNoteFileName::create(root, root, title, frontMatter, body, projectKeywords);
}
