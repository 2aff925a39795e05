#include "QBCore/templates/QBNoteFileName.hpp"

#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr int kMostSuffixes = 10000;

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view cutToBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string trimmedName(std::string_view name) {
    std::string out = QBUnicode::trimmed(name);
    std::size_t dots = 0;
    while (dots < out.size() && (out[dots] == '.' || out[dots] == ' ' || out[dots] == '\t')) ++dots;
    return out.substr(dots);
}

bool alreadyExists(const QBSyncError& e) {
    return e.kind() == QBSyncError::Case::writeFailed && e.error() && e.error()->domain == kQBAtomicFileErrorDomain &&
           e.error()->code == static_cast<int>(QBFileError::Kind::alreadyExists);
}

bool isInside(const fs::path& folder, const fs::path& root) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    const fs::path r = fs::weakly_canonical(fs::absolute(root, ec), ec);
    const fs::path relative = f.lexically_relative(r);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string QBNoteFileName::stem(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    for (std::size_t pos = 0; pos < title.size();) {
        const std::size_t at = pos;
        const char32_t c = QBUnicode::decode(title, pos);
        const bool undecodable = c == QBUnicode::kReplacement && title.substr(at, pos - at) != "\xEF\xBF\xBD";
        if (c == '/' || isControl(c) || QBUnicode::isNewline(c) || undecodable) out.push_back('-');
        else out.append(title.substr(at, pos - at));
    }
    out = trimmedName(out);
    out = trimmedName(cutToBytes(out, kMaxNameBytes - kExtension.size()));
    return out.empty() ? "Untitled" : out;
}

std::string QBNoteFileName::fileName(std::string_view stem, int n) {
    const std::string suffix = n > 1 ? " " + std::to_string(n) : std::string();
    const std::string_view kept = cutToBytes(stem, kMaxNameBytes - kExtension.size() - suffix.size());
    return std::string(kept) + suffix + std::string(kExtension);
}

QBNoteFileName::Created QBNoteFileName::create(const fs::path& root, const fs::path& folder, std::string_view title,
                                               const QBFileFrontMatter& frontMatter, std::string_view body,
                                               const std::vector<std::string>& projectKeywords) {
    if (!isInside(folder, root))
        throw std::invalid_argument("“" + folder.string() + "” is not inside the collection “" + root.string() + "”");
    const std::string base = stem(title);
    for (int n = 1; n <= kMostSuffixes; ++n) {
        const fs::path file = folder / fileName(base, n);
        std::error_code ec;
        if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) continue;
        try {
            return {file, QBOwnNoteWrite::write(file, frontMatter, body, QBNoteWriteMode::create(), projectKeywords)};
        } catch (const QBSyncError& e) {
            // Someone took the name between our look and our write: the next one, then.
            if (!alreadyExists(e)) throw;
        }
    }
    throw QBSyncError::writeFailed(folder / fileName(base, 1),
                                   {kQBAtomicFileErrorDomain, static_cast<int>(QBFileError::Kind::alreadyExists),
                                    "Every name for “" + base + "” up to " + std::to_string(kMostSuffixes) + " is taken"});
}
