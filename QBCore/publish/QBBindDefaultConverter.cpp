#include "QBCore/publish/QBBindDefaultConverter.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <mutex>

namespace QBBindDefaultConverter {

namespace {

void registerExtensions() {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

std::string convert(std::string_view markdown, std::string_view idPrefix) {
    registerExtensions();
    const int options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;
    cmark_parser* parser = cmark_parser_new(options);
    if (!parser) return "<p>Error: could not create cmark parser</p>";
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, ext);
        }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    if (!document) {
        cmark_parser_free(parser);
        return "<p>Error: cmark parser finish failed</p>";
    }
    char* rendered = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    std::string html = rendered ? rendered : "<p>Error: cmark render failed</p>";
    std::free(rendered);
    cmark_node_free(document);
    cmark_parser_free(parser);
    if (!idPrefix.empty()) {
        // cmark-gfm's footnote ids are "fn-…" and "fnref-…"; quotes in text are escaped, so only
        // its own attributes match.
        const std::string prefix(idPrefix);
        replaceAll(html, "id=\"fn", "id=\"" + prefix + "fn");
        replaceAll(html, "href=\"#fn", "href=\"#" + prefix + "fn");
    }
    return html;
}

QBBindConverter make() { return [](std::string_view markdown, std::string_view idPrefix) { return convert(markdown, idPrefix); }; }

}  // namespace QBBindDefaultConverter
