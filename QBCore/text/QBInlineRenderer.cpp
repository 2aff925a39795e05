#include "QBCore/text/QBInlineRenderer.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/LexUTF16Converter.hpp"
#include "QBCore/text/Lexer.hpp"
#include "QBCore/text/QBAttributeKey.hpp"
#include "QBCore/text/QBDocumentCore.hpp"
#include "QBCore/text/TextStyle.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using K = LTokenKind;

struct DelimiterKeys {
    K left;
    K right;
    TextStyle style;
};

constexpr DelimiterKeys kDelimiters[] = {
    {K::leftBold, K::rightBold, TextStyle::bold},
    {K::leftEmphasis, K::rightEmphasis, TextStyle::italic},
    {K::leftStrikethrough, K::rightStrikethrough, TextStyle::strikethrough},
    {K::leftHighlight, K::rightHighlight, TextStyle::highlight},
    {K::legacyLeftHighlight, K::legacyRightHighlight, TextStyle::legacyHighlight},
};

std::optional<DelimiterKeys> asLeft(K kind) {
    for (const auto& d : kDelimiters)
        if (d.left == kind) return d;
    return std::nullopt;
}

std::optional<DelimiterKeys> asRight(K kind) {
    for (const auto& d : kDelimiters)
        if (d.right == kind) return d;
    return std::nullopt;
}

std::optional<std::string_view> constructKey(K kind) {
    switch (kind) {
        case K::tag: return QBAttributeKey::qbTag;
        case K::url: return QBAttributeKey::qbURL;
        case K::backLink: return QBAttributeKey::qbBacklink;
        case K::image: return QBAttributeKey::qbImage;
        case K::taskMeta: return QBAttributeKey::qbTaskMeta;
        case K::dateRef: return QBAttributeKey::qbDateRef;
        case K::admonition: return QBAttributeKey::qbAdmonition;
        default: return std::nullopt;
    }
}

QBTextRange toRange(LexUTF16Converter::Range r) { return {r.location, r.length}; }

bool rangesOverlap(QBTextRange a, QBTextRange b) { return a.location < b.end() && b.location < a.end(); }

bool startsWithFolded(std::u16string_view text, std::size_t at, std::u16string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (QBUnicode::asciiLower(text[at + i]) != prefix[i]) return false;
    }
    return true;
}

bool isSpaceUnit(char16_t c) { return QBUnicode::isWhitespace(c) || QBUnicode::isNewline(c); }

// Bare addresses the platform's link detector would turn into links. Only what is unmistakably
// an address: a known scheme or "www." standing at the start of a word.
void markBareLinks(std::u16string_view text, QBAttributedText& out) {
    static constexpr std::u16string_view kStarts[] = {u"https://", u"http://", u"ftp://", u"mailto:", u"www."};
    std::vector<QBTextRange> taken;
    for (const auto& run : out.runs)
        for (const auto& [key, value] : run.attributes)
            if (QBAttributeKey::isIllegalKey(key)) taken.push_back(run.range);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && !isSpaceUnit(text[i - 1]) && std::u16string_view(u"(<\"'").find(text[i - 1]) == std::u16string_view::npos)
            continue;
        std::size_t prefix = 0;
        for (auto s : kStarts)
            if (startsWithFolded(text, i, s)) {
                prefix = s.size();
                break;
            }
        if (prefix == 0) continue;
        std::size_t end = i + prefix;
        while (end < text.size() && !isSpaceUnit(text[end]) && text[end] != u'<' && text[end] != u'>' && text[end] != u'"') ++end;
        // Trailing punctuation belongs to the sentence, and a closing parenthesis only to an
        // address that opened one.
        const bool hasParen = text.substr(i, end - i).find(u'(') != std::u16string_view::npos;
        while (end > i + prefix && (std::u16string_view(u".,;:!?'*~=_`]").find(text[end - 1]) != std::u16string_view::npos ||
                                    (text[end - 1] == u')' && !hasParen)))
            --end;
        if (end == i + prefix) continue;
        const QBTextRange range{i, end - i};
        if (std::any_of(taken.begin(), taken.end(), [&](QBTextRange t) { return rangesOverlap(t, range); })) {
            i = end;
            continue;
        }
        out.addAttribute(std::string(QBAttributeKey::NSLink), QBUnicode::toUTF8(text.substr(i, end - i)), range);
        i = end;
    }
}

}  // namespace

namespace QBInlineRenderer {

QBAttributedText render(std::u16string_view text, std::shared_ptr<const QBProjectTermsSnapshot> projectTerms) {
    QBAttributedText out;
    out.string = std::u16string(text);
    const std::string utf8 = QBUnicode::toUTF8(text);
    const std::vector<LToken> tokens = LexAll(utf8, std::move(projectTerms));
    LexUTF16Converter convert(utf8);

    struct Open {
        DelimiterKeys keys;
        QBTextRange range;
    };
    std::vector<Open> open;  // the lexer's delimiter stack, innermost last
    for (const LToken& token : tokens) {
        if (token.kind == K::eol) {
            open.clear();  // delimiters never pair across lines
            continue;
        }
        if (auto left = asLeft(token.kind)) {
            open.push_back({*left, toRange(convert.utf16Range(token))});
            continue;
        }
        if (auto right = asRight(token.kind)) {
            // The innermost opener of the kind pairs; openers inside it were cut short.
            auto it = std::find_if(open.rbegin(), open.rend(), [&](const Open& o) { return o.keys.left == right->left; });
            if (it == open.rend()) continue;
            const std::string name(caseName(right->style));
            out.addAttribute(std::string(beginKey(right->style)), name, it->range);
            out.addAttribute(std::string(endKey(right->style)), name, toRange(convert.utf16Range(token)));
            open.erase(std::prev(it.base()), open.end());
            continue;
        }
        if (token.kind == K::inlineCode) {
            const std::size_t run = (token.length - std::min(token.length, token.text.size())) / 2;
            const QBTextRange whole = toRange(convert.utf16Range(token));
            out.addAttribute(std::string(QBAttributeKey::qbInlineCode), token.text, whole);
            if (run > 0) {
                const std::string name(caseName(TextStyle::inlineCode));
                out.addAttribute(std::string(QBAttributeKey::inlineCode), name, toRange(convert.utf16Range(token.location, run)));
                out.addAttribute(std::string(QBAttributeKey::inlineCode), name,
                                 toRange(convert.utf16Range(token.location + token.length - run, run)));
            }
            continue;
        }
        if (auto key = constructKey(token.kind))
            out.addAttribute(std::string(*key), token.text, toRange(convert.utf16Range(token)));
    }
    markBareLinks(text, out);
    std::stable_sort(out.runs.begin(), out.runs.end(), [](const QBAttributeRun& a, const QBAttributeRun& b) {
        return a.range.location < b.range.location;
    });
    return out;
}

std::size_t contentStart(std::u16string_view line) {
    const std::string utf8 = QBUnicode::toUTF8(line);
    Lexer lexer(utf8);
    std::size_t end = 0;
    for (LToken t = lexer.next(); t.kind != K::end && t.kind != K::eol; t = lexer.next()) {
        switch (t.kind) {
            case K::tabLevel:
            case K::heading:
            case K::unordered:
            case K::ordered:
            case K::task:
            case K::doneTask:
            case K::inProgressTask:
            case K::cancelledTask:
            case K::blockQuote:
            case K::admonition: end = t.location + t.length; continue;
            default: break;
        }
        break;
    }
    return LexUTF16Converter(utf8).utf16Offset(end);
}

bool rendersInline(const Paragraph& row) {
    using Kind = ParagraphType::Kind;
    return !row.inCodeBlock && !row.inComment && !row.type.is(Kind::codeBlockFence) &&
           !row.type.is(Kind::htmlCommentOpen) && !row.type.is(Kind::htmlCommentClose);
}

QBAttributedText renderRow(const QBDocumentCore& core, std::size_t index) {
    const std::u16string_view line = core.lineText(index);
    if (!rendersInline(core.paragraphs.at(index))) return QBAttributedText{std::u16string(line), {}};
    return render(line);
}

void refreshRowCache(QBDocumentCore& core, std::size_t index) {
    core.paragraphs.at(index).attrText = renderRow(core, index);
}

}  // namespace QBInlineRenderer
