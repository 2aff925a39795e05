// quillbook tokens FILE [--json]: the inline token stream of a note, for looking at what the
// lexer makes of a file.
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBNoteBody.hpp"

#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/text/AltLexer.hpp"
#include "QBCore/text/LexUTF16Converter.hpp"
#include "QBCore/text/Lexer.hpp"
#include "QBCore/text/QBLineSeparators.hpp"

#include <iostream>

namespace QBCmdTokens {

namespace {

void run(const std::string& file, bool json, bool alt, bool extraction, bool utf16, const std::string& collection) {
    const std::string text = QBCLI::readTextFile(file);
    std::shared_ptr<const QBProjectTermsSnapshot> terms;
    if (!collection.empty()) {
        terms = QBProjectTerms::of(collection)->snapshot();
    }
    const std::string body = noteBodyOf(text);
    // Positions are the file's when the body stands in the file as read (the usual case); a body
    // the reader had to normalise (CRLF, space indentation) is shown with its own positions.
    const bool verbatim = text.size() >= body.size() && std::string_view(text).substr(text.size() - body.size()) == body;
    const std::size_t start = verbatim ? text.size() - body.size() : 0;
    std::vector<LToken> tokens;
    if (alt) tokens = AltLexer(body, terms).tokens();
    else tokens = Lexer(body, terms, extraction ? LexPunctuation::extraction() : LexPunctuation::standard()).tokens();

    // Lines and positions are the file's, front matter included.
    std::size_t line = 1;
    for (std::size_t p = 0; p < start;) {
        const std::size_t end = QBLineSeparators::lineEnd(text, p);
        if (end >= start) break;
        p = end + QBLineSeparators::terminatorLength(text, end);
        ++line;
    }
    LexUTF16Converter converter(verbatim ? std::string_view(text) : std::string_view(body));
    nlohmann::json list = nlohmann::json::array();
    for (const LToken& t : tokens) {
        std::size_t location = start + t.location, length = t.length;
        if (utf16) {
            auto r = converter.utf16Range(location, length);
            location = r.location;
            length = r.length;
        }
        if (json) {
            nlohmann::json j = {{"kind", LTokenKindName(t.kind)}, {"line", line}, {"location", location}, {"length", length}};
            if (!t.text.empty()) j["text"] = t.text;
            if (!t.value.empty()) j["value"] = t.value;
            if (t.kind == LTokenKind::tabLevel || t.kind == LTokenKind::heading || t.kind == LTokenKind::ordered)
                j["number"] = t.number;
            list.push_back(std::move(j));
        } else {
            std::cout << line << "\t" << location << "+" << length << "\t" << LTokenDescription(t) << "\n";
        }
        if (t.kind == LTokenKind::eol) ++line;
    }
    if (json) QBCLI::printJSON(list);
}

QBCommandRegistration reg(60, [](CLI::App& app) {
    auto* c = app.add_subcommand("tokens", "Print the inline token stream of a note's body");
    auto file = std::make_shared<std::string>();
    auto collection = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false), alt = std::make_shared<bool>(false);
    auto extraction = std::make_shared<bool>(false), utf16 = std::make_shared<bool>(false);
    c->add_option("FILE", *file, "The note file (UTF-8 markdown)")->required();
    c->add_flag("--json", *json, "Print JSON: kind, text, value, number, line, location, length");
    c->add_flag("--alt", *alt, "Use the alternative lexer");
    c->add_flag("--extraction", *extraction, "Lex as extraction does: \"*\" is plain text");
    c->add_flag("--utf16", *utf16, "Give locations and lengths in UTF-16 units instead of bytes");
    c->add_option("--collection", *collection, "Collection folder whose project words to recognise");
    c->callback([=] { run(*file, *json, *alt, *extraction, *utf16, *collection); });
});

}  // namespace

}  // namespace QBCmdTokens
