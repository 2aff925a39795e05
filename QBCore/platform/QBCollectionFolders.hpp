#pragma once
// The hidden folders a collection keeps for the application, by name, and the groups of them that
// callers test against. The groups differ on purpose: not every hidden folder holds notes, and the
// folder that holds thrown-away notes is not where anyone looks for live conflict copies. Only the
// names live here; where a folder is, given a collection root, is QBCollectionPath's answer.
#include <array>
#include <set>
#include <string>
#include <string_view>

namespace QBCollectionFolders {

inline constexpr std::string_view attachments = ".attachments";
inline constexpr std::string_view trash = ".trash";
inline constexpr std::string_view daily = ".daily";
inline constexpr std::string_view templates = ".templates";
inline constexpr std::string_view queries = ".queries";
inline constexpr std::string_view dbviews = ".dbviews";
inline constexpr std::string_view properties = ".properties";
inline constexpr std::string_view config = ".config";

// Every hidden folder of the application: part of a collection, never foreign content.
inline constexpr std::array<std::string_view, 8> all = {attachments, trash, daily, templates,
                                                         queries,     dbviews, properties, config};

// The hidden folders that hold notes. The sync engine indexes them and the file monitor reports
// their changes; every other hidden folder is skipped.
inline const std::set<std::string>& holdingNotes() {
    static const std::set<std::string> names{std::string(daily), std::string(trash), std::string(templates)};
    return names;
}

// The hidden folders a synchronisation service may fork into numbered copies (".daily 2") that
// the hidden-folder reconciler merges back. The note folders today, but a separate question: a
// store folder added to the reconciler would not start being indexed.
inline const std::set<std::string>& forkable() {
    static const std::set<std::string> names{std::string(daily), std::string(trash), std::string(templates)};
    return names;
}

// The hidden folders searched for a sync tool's conflict copies of notes: the note folders except
// ".trash", where resolved copies are put and must stay resolved.
inline const std::set<std::string>& searchedForConflictCopies() {
    static const std::set<std::string> names{std::string(daily), std::string(templates)};
    return names;
}

}  // namespace QBCollectionFolders
