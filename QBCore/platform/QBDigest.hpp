#pragma once
// The two short digests the whole system shares.
#include <future>
#include <string>
#include <string_view>

namespace QBDigest {
// SHA-256, first 8 bytes as 16 lower-case hex digits: the body's "qb-hash:" and whole-file
// digests for change detection and own-write echoes.
std::string content(std::string_view bytes);
// content(bytes), taken on another thread when the bytes are long enough to be worth one, so the
// caller can write or parse meanwhile. `bytes` must stay alive until the result is read.
std::future<std::string> contentMeanwhile(std::string_view bytes);
// SHA-1, first 4 bytes as 8 lower-case hex digits: the task hash of a normalised task line.
std::string task(std::string_view bytes);
}  // namespace QBDigest
