// quillbook tokens FILE [--json]: the inline token stream of a note, for looking at what the
// lexer makes of a file.
#include "Quillbook/QBCommand.hpp"

#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/text/AltLexer.hpp"
#include "QBCore/text/LexUTF16Converter.hpp"
#include "QBCore/text/Lexer.hpp"
#include "QBCore/text/QBLineSeparators.hpp"

#include <iostream>

namespace {

// Byte offset where the body starts: after a front matter block whose first line is "---" and
// which ends at the next "---" line; 0 when there is none. (Stands in until the note file reader
// splits files for every command.)
std::size_t bodyStart(std::string_view text) {
    auto lineAt = [&](std::size_t pos, std::size_t& next) {
        const std::size_t end = QBLineSeparators::lineEnd(text, pos);
        next = end + QBLineSeparators::terminatorLength(text, end);
        return text.substr(pos, end - pos);
    };
    std::size_t next = 0;
    if (text.empty() || lineAt(0, next) != "---" || next == 0 || next > text.size()) return 0;
    for (std::size_t pos = next; pos < text.size(); pos = next) {
        if (lineAt(pos, next) == "---") return next;
        if (next == pos) break;
    }
    return 0;  // never closed: no front matter, the whole file is body
}

void run(const std::string& file, bool json, bool alt, bool extraction, bool utf16, const std::string& collection) {
    const std::string text = QBCLI::readTextFile(file);
    std::shared_ptr<const QBProjectTermsSnapshot> terms;
    if (!collection.empty()) {
        QBProjectTerms::shared().setCollectionFolder(collection);
        terms = QBProjectTerms::shared().snapshot();
    }
    const std::size_t start = bodyStart(text);
    const std::string_view body = std::string_view(text).substr(start);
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
    LexUTF16Converter converter(text);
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
