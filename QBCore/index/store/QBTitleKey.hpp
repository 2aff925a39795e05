#pragma once
// How a link's reference is compared with note titles. Titles come from file names, which other
// systems may store decomposed ("Cafe" + U+0301), so every comparison goes through NFC first;
// after that letter case does not count and accents do.
//
// `key` is the identity of a title for link resolution — NFC, lower-cased. "CAFÉ" and "café"
// share a key; "cafe" does not. The index stores it beside every title and link reference, so
// a store written with another rule is rebuilt (the schema layout version goes up with it).
//
// A pure function of the text; ASCII text (most titles) never reaches ICU.
#include <string>
#include <string_view>

namespace QBTitleKey {
std::string key(std::string_view title);
// The key of a reference written with the file extension, without it ("Plan.md" → "plan");
// empty when the key does not end with ".md" or nothing is left before it.
std::string keyWithoutExtension(std::string_view referenceKey);
}  // namespace QBTitleKey
