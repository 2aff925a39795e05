#pragma once
// The two short digests the whole system shares.
#include <string>
#include <string_view>

namespace QBDigest {
// SHA-256, first 8 bytes as 16 lower-case hex digits: the body's "qb-hash:" and whole-file
// digests for change detection and own-write echoes.
std::string content(std::string_view bytes);
// SHA-1, first 4 bytes as 8 lower-case hex digits: the task hash of a normalised task line.
std::string task(std::string_view bytes);
}  // namespace QBDigest
