#pragma once
// How a link's reference is compared with note titles. Titles come from file names, which other
// systems may store decomposed ("Cafe" + U+0301), so every comparison goes through NFC first;
// after that letter case does not count and accents do.
//
// Two forms:
// - `key`: the identity of a title for link resolution — NFC, lower-cased. "CAFÉ" and "café"
//   share a key; "cafe" does not.
// - `loose`: the key with combining marks removed — the wider net used to gather candidates
//   before they are compared by key ("cafe" finds "Café", which the key comparison then drops).
//
// Both are pure functions of the text; ASCII text (most titles) never reaches ICU.
#include <string>
#include <string_view>

namespace QBTitleKey {
std::string key(std::string_view title);
std::string loose(std::string_view title);
// The key of a reference written with the file extension, without it ("Plan.md" → "plan");
// empty when the key does not end with ".md" or nothing is left before it.
std::string keyWithoutExtension(std::string_view referenceKey);
}  // namespace QBTitleKey
