#pragma once
// The note templates of one collection: one file per template, ".templates/ID.json" under the
// collection root (the id in upper-case UUID form), so templates travel with the notes.
//
// A store is a cheap value bound to a root and keeps nothing in memory: two stores on the same
// root never disagree. Loading is forgiving — a file that cannot be read or decoded is skipped
// with a log line and the others still load; a file whose content is not on this machine yet is
// skipped the same way. Saving checks the template first and writes atomically (QBAtomicFile);
// every save and delete posts "com.quillbook.templatesChanged" with no object.
#include "QBCore/templates/QBTemplate.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QBTemplateStore {
public:
    static constexpr std::string_view kChangedNotification = "com.quillbook.templatesChanged";

    // `localeID` orders the list (empty: the process's locale).
    explicit QBTemplateStore(std::filesystem::path collectionRoot, std::string localeID = {});

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path folder() const;
    std::filesystem::path fileFor(const QBUUID& id) const;

    // Every template, by name in the locale's order ignoring letter case (ties by id). A missing
    // folder means no templates.
    std::vector<QBTemplate> loadAll() const;
    // One template by id; none when its file is missing or cannot be decoded.
    std::optional<QBTemplate> load(const QBUUID& id) const;
    // Creates or replaces the template's file. Throws QBTemplateError when check() refuses it,
    // QBFileError when it cannot be written; an old file is then left as it was.
    void save(const QBTemplate& t) const;
    // Removes the template's file; false when there was none. Throws QBFileError.
    bool remove(const QBUUID& id) const;

    // What a template must be to be saved: a name; parameters with distinct names that are not
    // the resolver's own keys ("cursor", "date", "time", "title", "tags", "date:…", "time:…")
    // and hold no braces; tags that make tag names; property defaults that pass the checks of a
    // hand-set property against this collection's schema. Throws QBTemplateError saying which.
    void check(const QBTemplate& t) const;

private:
    std::optional<QBTemplate> read(const std::filesystem::path& file) const;

    std::filesystem::path root_;
    std::string localeID_;
};
