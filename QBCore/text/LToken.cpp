#include "QBCore/text/LToken.hpp"

std::string_view LTokenKindName(LTokenKind kind) {
    switch (kind) {
        case LTokenKind::tabLevel: return "tabLevel";
        case LTokenKind::string: return "string";
        case LTokenKind::heading: return "heading";
        case LTokenKind::tag: return "tag";
        case LTokenKind::blockQuote: return "blockQuote";
        case LTokenKind::admonition: return "admonition";
        case LTokenKind::dateRef: return "dateRef";
        case LTokenKind::unordered: return "unordered";
        case LTokenKind::ordered: return "ordered";
        case LTokenKind::codeBlockFence: return "codeBlockFence";
        case LTokenKind::inlineCode: return "inlineCode";
        case LTokenKind::bracket: return "bracket";
        case LTokenKind::backLink: return "backLink";
        case LTokenKind::url: return "url";
        case LTokenKind::image: return "image";
        case LTokenKind::taskMeta: return "taskMeta";
        case LTokenKind::footnoteRef: return "footnoteRef";
        case LTokenKind::htmlComment: return "htmlComment";
        case LTokenKind::task: return "task";
        case LTokenKind::doneTask: return "doneTask";
        case LTokenKind::inProgressTask: return "inProgressTask";
        case LTokenKind::cancelledTask: return "cancelledTask";
        case LTokenKind::leftEmphasis: return "leftEmphasis";
        case LTokenKind::rightEmphasis: return "rightEmphasis";
        case LTokenKind::leftBold: return "leftBold";
        case LTokenKind::rightBold: return "rightBold";
        case LTokenKind::leftHighlight: return "leftHighlight";
        case LTokenKind::rightHighlight: return "rightHighlight";
        case LTokenKind::legacyLeftHighlight: return "legacyLeftHighlight";
        case LTokenKind::legacyRightHighlight: return "legacyRightHighlight";
        case LTokenKind::leftStrikethrough: return "leftStrikethrough";
        case LTokenKind::rightStrikethrough: return "rightStrikethrough";
        case LTokenKind::eol: return "eol";
        case LTokenKind::end: return "end";
        case LTokenKind::ignore: return "ignore";
    }
    return "?";
}

std::string LTokenDescription(const LToken& t) {
    std::string out(LTokenKindName(t.kind));
    switch (t.kind) {
        case LTokenKind::tabLevel:
        case LTokenKind::heading:
        case LTokenKind::ordered:
            return out + "(" + std::to_string(t.number) + ")";
        case LTokenKind::admonition:
        case LTokenKind::image:
        case LTokenKind::taskMeta:
            return out + "(" + t.text + ", " + t.value + ")";
        case LTokenKind::string:
        case LTokenKind::tag:
        case LTokenKind::blockQuote:
        case LTokenKind::dateRef:
        case LTokenKind::unordered:
        case LTokenKind::codeBlockFence:
        case LTokenKind::inlineCode:
        case LTokenKind::bracket:
        case LTokenKind::backLink:
        case LTokenKind::url:
        case LTokenKind::footnoteRef:
        case LTokenKind::htmlComment:
            return out + "(" + t.text + ")";
        default:
            return out;
    }
}
