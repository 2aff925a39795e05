#pragma once
// The tags a note made from a template starts with: the template's own tags and the values of
// its `autoTagNote` parameters, each made into a name the tag rules accept (QBTagNameRules), and
// the way they are given to the note: tags live in the text, so the ones the body does not
// already carry are written on a line of their own at its end.
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/templates/QBTemplate.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QBTemplateTags {

// `text` as a tag name: a leading "#" dropped, runs of white space (line breaks included) become
// one "-", characters a tag cannot hold are dropped, slashes collapse to single ones between
// levels, and anything before the first letter goes ("2025 plans" gives "plans"). None when
// nothing acceptable is left.
std::optional<std::string> cleaned(std::string_view text);

// The template's tags, then the values of its autoTagNote parameters (each item of a
// multi-select value), cleaned, without repeats (letter case ignored), in that order.
// `values` as QBTemplateParameters::values gives them.
std::vector<std::string> forNote(const QBTemplate& t, const std::map<std::string, std::string>& values);

// `body` with a last line "#a #b" for the tags it does not already carry (letter case ignored;
// tags in hidden regions and code do not count). The body unchanged when it has them all.
std::string addedToBody(std::string_view body, const std::vector<std::string>& tags,
                        std::shared_ptr<const QBProjectTermsSnapshot> terms = nullptr);

}  // namespace QBTemplateTags
