#include "QBCore/notefile/QBTagRewriter.hpp"

#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBIndexedTokens.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTagNameRules.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/notefile/QBTaskHash.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBDigest.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;

namespace {

// Tag characters as the lexer reads them: letters, combining marks (a decomposed accent stays in
// its tag), numbers, "-" and "/". The pattern must agree with the lexer, or "#cafe" + U+0301
// would match a rename of "cafe".
constexpr std::string_view kTagClass = "[\\p{L}\\p{M}\\p{N}\\-/]";
constexpr std::string_view kTagEnd = "(?=[^\\p{L}\\p{M}\\p{N}\\-/]|$)";

// A literal in an ICU pattern: ASCII punctuation is escaped, everything else stands for itself.
std::string literalPattern(std::string_view s) {
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 128 && !std::isalnum(u)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// A literal in an ICU replacement template: "$" and "\" are its only specials.
std::string literalTemplate(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '$' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

class TagPattern {
public:
    TagPattern(std::string_view oldName, std::string_view newName, bool descendants) {
        std::string pattern = "#" + literalPattern(oldName);
        if (descendants) pattern += "(/" + std::string(kTagClass) + "*)?";
        pattern += kTagEnd;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), parseError, status));
        if (U_FAILURE(status)) throw QBTagRenameError("Cannot rename the tag “" + std::string(oldName) + "”");
        template_ = icu::UnicodeString::fromUTF8("#" + literalTemplate(newName) + (descendants ? "$1" : ""));
    }

    // The renamed tag when `tag` (one whole tag token, "#" included) is the old tag or, with
    // descendants, below it; nothing otherwise.
    std::optional<std::string> rename(std::string_view tag) const {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())));
        std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
        if (U_FAILURE(status) || !m->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
        icu::UnicodeString out;
        m->appendReplacement(out, template_, status);
        m->appendTail(out);
        if (U_FAILURE(status)) return std::nullopt;
        std::string utf8;
        out.toUTF8String(utf8);
        return utf8;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
    icu::UnicodeString template_;
};

void checkNames(std::string_view oldName, std::string_view newName) {
    if (oldName.empty()) throw QBTagRenameError(std::string(QBTagNameRules::kEmpty));
    if (auto message = QBTagNameRules::validate(newName)) throw QBTagRenameError(*message);
}

QBUnderlyingError underlying(const QBFileError& e) { return {kQBAtomicFileErrorDomain, static_cast<int>(e.kind), e.what()}; }

// Ranks follow their tags; a rank the new name already has is kept.
std::map<std::string, std::string> rekeyedRanks(const std::map<std::string, std::string>& ranks, std::string_view oldName,
                                                std::string_view newName, bool descendants) {
    std::map<std::string, std::string> out;
    std::vector<std::pair<std::string, std::string>> moved;
    for (const auto& [tag, rank] : ranks) {
        std::string_view t = tag;
        if (t == oldName) moved.emplace_back(std::string(newName), rank);
        else if (descendants && t.size() > oldName.size() && t.substr(0, oldName.size()) == oldName && t[oldName.size()] == '/')
            moved.emplace_back(std::string(newName) + std::string(t.substr(oldName.size())), rank);
        else out.emplace(tag, rank);
    }
    for (auto& [tag, rank] : moved) out.emplace(std::move(tag), std::move(rank));
    return out;
}

// The task entries of the old body, with the hash of every task line the rename changed moved to
// the line's new words, so each of those lines keeps its id when the entries meet the new body.
std::vector<TaskEntry> entriesCarriedOver(std::string_view oldBody, std::string_view newBody, const std::vector<TaskEntry>& previous,
                                          const std::vector<std::size_t>& changedLines, const std::vector<std::string>& keywords) {
    std::vector<TaskEntry> entries = QBTaskEntries::entriesForBody(oldBody, previous, keywords);
    const auto lines = QBLineBreaks::split(newBody);
    for (TaskEntry& e : entries) {
        const auto index = static_cast<std::size_t>(e.paragraphIndex);
        if (index >= lines.size() || !std::binary_search(changedLines.begin(), changedLines.end(), index)) continue;
        e.hash = QBTaskHash::taskHash(newBody.substr(lines[index].start, lines[index].end - lines[index].start), keywords);
    }
    return entries;
}

}  // namespace

QBTagRewriter::TextResult QBTagRewriter::renameInText(std::string_view text, std::string_view oldName, std::string_view newName,
                                                      bool descendants, std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    checkNames(oldName, newName);
    const TagPattern pattern(oldName, newName, descendants);
    TextResult result;
    std::size_t copied = 0;
    QBIndexedTokens::forEach(text, std::move(terms), [&](const LToken& t, std::size_t line) {
        if (t.kind != LTokenKind::tag) return;
        // Cheap test first: the token must begin with "#" and the old name.
        if (t.text.size() <= oldName.size() || std::string_view(t.text).substr(1, oldName.size()) != oldName) return;
        auto renamed = pattern.rename(t.text);
        if (!renamed) return;
        result.text.append(text.substr(copied, t.location - copied));
        result.text.append(*renamed);
        copied = t.location + t.length;
        ++result.renamed;
        if (result.changedLines.empty() || result.changedLines.back() != line) result.changedLines.push_back(line);
    });
    result.text.append(text.substr(copied));
    return result;
}

QBTagRewriter::FileResult QBTagRewriter::renameInFile(const fs::path& url, std::string_view oldName, std::string_view newName,
                                                      bool descendants, std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    const FilePlan p = plan(url, oldName, newName, descendants, std::move(terms));
    if (p.renamed == 0) return {0, p.readDigest};
    return apply(p);
}

QBTagRewriter::FilePlan QBTagRewriter::plan(const fs::path& url, std::string_view oldName, std::string_view newName,
                                            bool descendants, std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    checkNames(oldName, newName);
    terms = QBProjectTermsSnapshot::orDefaults(std::move(terms));
    std::string bytes;
    try {
        bytes = QBAtomicFile::read(url);
    } catch (const QBFileError& e) {
        throw QBSyncError::readFailed(url, underlying(e));
    }
    if (auto bad = QBUnicode::firstInvalidUTF8(bytes))
        throw QBSyncError::readFailed(url, {kQBDocumentFileErrorDomain, -2,
                                            "“" + url.filename().string() + "” is not valid UTF-8 text (bad byte at offset " +
                                                std::to_string(*bad) + "); it was left untouched"});
    FilePlan p;
    p.url = url;
    p.terms = terms;
    p.readDigest = QBDigest::content(bytes);

    std::optional<QBFrontMatter::Parsed> parsed;
    try {
        parsed = QBFrontMatter::parse(bytes);
    } catch (const QBSyncError&) {
        // No readable front matter: the whole text is body.
    }

    if (!parsed) {
        const std::string_view whole = bytes;
        const std::string_view text = QBLineBreaks::withoutByteOrderMark(whole);
        TextResult renamed = renameInText(text, oldName, newName, descendants, terms);
        if (renamed.renamed == 0) return p;
        p.renamed = renamed.renamed;
        p.text = std::string(whole.substr(0, whole.size() - text.size())) + renamed.text;
        return p;
    }

    TextResult renamed = renameInText(parsed->body, oldName, newName, descendants, terms);
    if (renamed.renamed == 0) return p;
    QBFileFrontMatter frontMatter = std::move(parsed->frontMatter);
    frontMatter.taskEntries =
        entriesCarriedOver(parsed->body, renamed.text, frontMatter.taskEntries, renamed.changedLines, terms->metadataKeywords);
    frontMatter.tagRanks = rekeyedRanks(frontMatter.tagRanks, oldName, newName, descendants);
    p.renamed = renamed.renamed;
    p.frontMatter = std::move(frontMatter);
    p.text = std::move(renamed.text);
    return p;
}

QBTagRewriter::FileResult QBTagRewriter::apply(const FilePlan& plan) {
    if (plan.renamed == 0) throw std::logic_error("QBTagRewriter::apply: nothing to write");
    if (!plan.terms) throw std::logic_error("QBTagRewriter::apply: a plan without its words");
    FileResult result;
    result.renamed = plan.renamed;
    if (!plan.frontMatter) {
        if (!QBUnicode::isValidUTF8(plan.text))
            throw QBSyncError::writeFailed(plan.url, {kQBDocumentFileErrorDomain, -1, "The note text is not valid UTF-8; nothing was written"});
        QBAtomicWriteOptions options;
        options.expectedDigest = plan.readDigest;
        try {
            QBAtomicFile::write(plan.url, plan.text, options);
        } catch (const QBFileError& e) {
            throw QBSyncError::writeFailed(plan.url, underlying(e));
        }
        result.fileDigest = QBDigest::content(plan.text);
        return result;
    }
    try {
        result.fileDigest = QBDocumentFile::write(plan.url, *plan.frontMatter, plan.text, QBNoteWriteMode::update(plan.readDigest),
                                   plan.terms->metadataKeywords)
                                .fileDigest;
    } catch (const QBSyncError& e) {
        // QBDocumentFile reports front matter that would not serialise as its code -3.
        if (e.error() && e.error()->domain == kQBDocumentFileErrorDomain && e.error()->code == -3)
            QB_LOG_ERROR("QBTagRewriter", "QBTagRewriter: serialize failed for %{public}s", plan.url.filename().c_str());
        throw;
    }
    return result;
}
