#pragma once
// Turns one row's text into the attributed text the editor shows. The editor's styling (fonts,
// colours, delimiter marks) lives in the renderer it supplies; the note loader only concatenates
// what the renderer returns and keeps the row ranges in step with it.
//
// Contract for implementers: render() may be called from any thread (the loader runs on its own
// executor); the result should keep the row's line terminator at its end so that the rows still
// split the rendered text into lines. Style settings are the renderer's own state.
#include "QBCore/text/ParagraphType.hpp"
#include "QBCore/text/QBAttributedText.hpp"

#include <string_view>

class QBParagraphRenderer {
public:
    virtual ~QBParagraphRenderer() = default;
    // `text` is the row's text with its terminator.
    virtual QBAttributedText render(std::u16string_view text, const ParagraphType& type, int tabLevel) const = 0;
};

// The text as it stands, without attributes: what the command line and the tests show, and the
// loader's renderer when the editor supplies none.
class QBPlainParagraphRenderer final : public QBParagraphRenderer {
public:
    QBAttributedText render(std::u16string_view text, const ParagraphType&, int) const override {
        return QBAttributedText{std::u16string(text), {}};
    }
};
