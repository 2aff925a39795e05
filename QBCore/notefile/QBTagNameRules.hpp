#pragma once
// Whether a name typed by the user can be a tag: one that, written after "#", the lexer reads
// back as exactly that tag. The first rule that fails gives the message shown to the user.
#include <optional>
#include <string>
#include <string_view>

namespace QBTagNameRules {

inline constexpr std::string_view kEmpty = "Enter a name.";
inline constexpr std::string_view kSlashes = "Use single slashes between levels, e.g. apple/core-data.";
inline constexpr std::string_view kFirstLetter = "A tag must start with a letter.";
inline constexpr std::string_view kSpaces = "Tags can\u2019t contain spaces.";
inline constexpr std::string_view kCharacters = "Tags can only contain letters, numbers, hyphens and slashes.";

// Nothing when the name is valid, else the message. Text that is not valid UTF-8 fails with the
// characters message.
std::optional<std::string> validate(std::string_view name);

}  // namespace QBTagNameRules
