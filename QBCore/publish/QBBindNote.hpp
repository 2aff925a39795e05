#pragma once
// What binding knows of one chosen note: its title, its markdown and its role in the manuscript,
// and the role keywords a "book" note's level-one headings use to split it into sections.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Raw values are those of the built-in "manuscript-role" property, plus "book".
enum class QBBindNoteRole { chapter, part, scene, book, titlePage, frontMatter, endMatter, plain, skip };

std::string_view rawValue(QBBindNoteRole role);
// Trimmed, letter case ignored. "chapters" is the old name of "book" (files written by earlier
// versions say it).
std::optional<QBBindNoteRole> parseNoteRole(std::string_view raw);

struct QBBindNoteInput {
    std::string noteTitle;
    std::string body;  // the note's markdown
    QBBindNoteRole role = QBBindNoteRole::chapter;
};

namespace QBBindRoleKeywords {
// The keywords that name `role` in a heading, lower case, without accents; empty for roles no
// heading names (scene, book, title page, plain).
const std::vector<std::string>& keywords(QBBindNoteRole role);
// The role a keyword names ("Kapitel", "CAPÍTULO" and "capitulo" all name chapter), matched
// after lower-casing and dropping accents.
std::optional<QBBindNoteRole> roleFor(std::string_view keyword);

struct RoleHeading {
    QBBindNoteRole role;
    std::string title;  // the heading text after the first ":", trimmed
};
// A level-one heading naming a role: the trimmed line starts with "# " and the text before its
// first ":" is a keyword. "# Chapitre: Le départ" names a chapter; "# Part Two" names nothing.
std::optional<RoleHeading> roleHeading(std::string_view line);
}  // namespace QBBindRoleKeywords
