// The three front matter readers on arbitrary bytes: no crash, no hang, and
//  - a salvage never loses body text: everything after the closing delimiter comes back, only
//    indentation and line breaks may change;
//  - on a valid note the salvage reader agrees with the strict one;
//  - what the strict reader accepts, the serialiser writes back to the same fields and body.
#include "QBCore/notefile/QBForeignFrontMatter.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The text without white space and line breaks (byte-wise, multi-byte breaks included), which
// is what the reader may rewrite.
std::string significant(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D)) continue;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) { ++i; continue; }
        if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) { i += 2; continue; }
        out.push_back(s[i]);
    }
    return out;
}

// Where the body starts, found independently of the readers: after the first line (past the
// opening one) that trims to "---"; npos when there is no such block.
std::size_t bodyStart(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t pos = 0, lineNo = 0;
    while (true) {
        std::size_t end = pos, next = std::string_view::npos;
        while (end < text.size()) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c == '\n' || c == 0x0B || c == 0x0C) { next = end + 1; break; }
            if (c == '\r') { next = end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1; break; }
            if (c == 0xC2 && end + 1 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0x85) { next = end + 2; break; }
            if (c == 0xE2 && end + 2 < text.size() && static_cast<unsigned char>(text[end + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[end + 2]) == 0xA8 || static_cast<unsigned char>(text[end + 2]) == 0xA9)) { next = end + 3; break; }
            ++end;
        }
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        const bool delimiter = line == "---";
        if (lineNo == 0 && !delimiter) return std::string_view::npos;
        if (lineNo > 0 && delimiter) return next == std::string_view::npos ? text.size() : next;
        if (next == std::string_view::npos) return std::string_view::npos;
        pos = next;
        ++lineNo;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::optional<QBFrontMatter::Parsed> strict;
    try {
        strict = QBFrontMatter::parse(text);
    } catch (const QBSyncError& e) {
        if (e.kind() != QBSyncError::Case::invalidFrontMatter) std::abort();
    }

    const auto salvaged = QBFrontMatter::salvage(text);
    std::string_view unmarked = text;
    if (unmarked.substr(0, 3) == "\xEF\xBB\xBF") unmarked.remove_prefix(3);
    const std::size_t start = bodyStart(text);
    if (salvaged.has_value() != (start != std::string_view::npos)) std::abort();
    if (salvaged && significant(salvaged->body) != significant(unmarked.substr(start))) std::abort();
    if (strict && (!salvaged || salvaged->body != strict->body)) std::abort();

    if (strict) {
        const std::string written = QBFrontMatter::serialize(strict->frontMatter, strict->body);
        const auto back = QBFrontMatter::parse(written);
        QBFileFrontMatter expected = strict->frontMatter;
        expected.created = std::chrono::floor<std::chrono::seconds>(expected.created);
        expected.contentHash = back.frontMatter.contentHash;
        if (back.body != strict->body || !(back.frontMatter == expected)) std::abort();
    }

    const auto foreign = QBForeignFrontMatter::read(text);
    if (foreign.body.size() > text.size() * 2 + 16) std::abort();
    return 0;
}
