#pragma once
// A note body in an in-memory editor with its document core, for the row tests.
#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <memory>
#include <string>

struct QBTestDocument {
    explicit QBTestDocument(const std::string& body)
        : mutator(QBUnicode::toUTF16(body)), core(mutator) {
        mutator.onUserEdit = [this](QBTextRange range, std::ptrdiff_t delta) { core.processEditing(range, delta); };
        core.rebuildParagraphs();
    }
    // Types at the keyboard: replaces the UTF-8 `from` .. `from + length` (UTF-16 units) with text.
    void type(std::size_t location, std::size_t length, const std::string& text) {
        mutator.userReplace({location, length}, QBUnicode::toUTF16(text));
    }
    const Paragraph& row(std::size_t i) const { return core.paragraphs.at(i); }
    std::size_t offsetOfRow(std::size_t i) const { return core.paragraphs.at(i).range.location; }

    QBMemoryTextMutator mutator;
    QBDocumentCore core;
};
