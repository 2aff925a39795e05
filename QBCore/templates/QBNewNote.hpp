#pragma once
// Making a new note, from a template or from a title alone.
//
// From a template: the parameter values are completed and checked (QBTemplateParameters), the
// title pattern is resolved with them, then the body pattern with them plus "title" (the resolved
// title, "Untitled" when it came out blank) and "tags" (the template's tags joined with ", ").
// The note starts with the template's property defaults (checked as hand-set properties are,
// QBTemplateProperties) and its tags (QBTemplateTags). Nothing is written until create().
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/templates/QBNoteFileName.hpp"
#include "QBCore/templates/QBTemplate.hpp"
#include "QBCore/templates/QBTemplateProperties.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct QBNewNote {
    std::string title;
    std::string body;
    std::optional<std::size_t> cursorOffset;  // UTF-16 units into `body`
    std::map<std::string, std::string> userProperties;
    std::vector<std::string> tags;  // already written into `body`

    struct Context {
        QBInstant now = QBNow();
        std::string localeID;                  // empty: the process's locale
        std::string zoneID = QBClock::current()->timeZoneID();
        QBTemplateProperties::DefinitionLookup definitions;  // the collection's schema; may be empty
        std::shared_ptr<const QBProjectTermsSnapshot> terms;  // the collection's words; null: the default ones
        // A title the person chose: it takes the place of the resolved title pattern, in the
        // note's name and in the body's "{{title}}".
        std::optional<std::string> title;
    };

    // Throws QBTemplateError (a parameter or property default refused).
    static QBNewNote fromTemplate(const QBTemplate& t, const std::map<std::string, std::string>& given, const Context& context);
    static QBNewNote titled(std::string title);

    // Writes the note into the top of the collection at `root`, under a file name its title gives,
    // never over an existing file; the front matter gets a new id, created now, the properties,
    // and the cursor's row. Throws QBSyncError.
    QBNoteFileName::Created create(const std::filesystem::path& root, const std::vector<std::string>& projectKeywords,
                                   QBInstant now = QBNow()) const;
};
