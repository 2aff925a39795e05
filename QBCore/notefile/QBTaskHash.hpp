#pragma once
// The two hashes kept with a note: the content hash of its body ("qb-hash:") and the short hash
// that ties a task line to its identity across edits. A task's hash depends on its words only:
// its checkbox, dates, priority, id, context and project markers are stripped first, so ticking a
// task or moving its due date keeps its identity, and rewording it does not.
#include "QBCore/projects/QBProjectTerms.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace QBTaskHash {

// The marker words stripped before hashing. The legacy form predates context markers; hashes
// written in that form are still recognised.
enum class Form { primary, legacy };

// SHA-256 of the body's bytes, first 8 bytes as 16 lower-case hex digits.
std::string contentHash(std::string_view body);

// True when, after leading spaces and tabs, the line starts with "- [ ] ", "- [/] ", "- [x] " or
// "- [-] " (a capital X does not count).
bool isTaskLine(std::string_view line);

// The line as hashed: indentation and one checkbox prefix removed, every "word:value" marker
// (with the white space before it) deleted case-insensitively, white space trimmed.
// `projectKeywords` are the collection's words for "project" (QBProjectTermsSnapshot::metadataKeywords).
std::string normalizedTaskLine(std::string_view line, const std::vector<std::string>& projectKeywords, Form form = Form::primary);

// SHA-1 of the normalised line, first 4 bytes as 8 lower-case hex digits.
std::string taskHash(std::string_view line, const std::vector<std::string>& projectKeywords, Form form = Form::primary);

namespace detail {
// The marker deletion done by an ICU regular expression ("\s*\b(?:words):\S+", case-insensitive).
// normalizedTaskLine takes a byte scanner for ASCII lines and this for everything else; exposed so
// tests can hold the two to the same answers.
std::string normalizedTaskLineWithRegex(std::string_view line, const std::vector<std::string>& projectKeywords, Form form);
}  // namespace detail

}  // namespace QBTaskHash
