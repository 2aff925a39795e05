#include "QBCore/publish/QBMarkdownHTML.hpp"

#include "QBCore/publish/QBMarkdownHTMLSteps.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <mutex>

namespace {

using namespace QBMarkdownHTMLSteps;

enum class RenderFailure { none, parser, finish, render };

// cmark-gfm's extension registry is process-wide and must be filled once before any lookup.
void registerExtensions() {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

std::string render(std::string_view markdown, bool hardBreaks, RenderFailure& failure) {
    registerExtensions();
    const int options = CMARK_OPT_UNSAFE | (hardBreaks ? CMARK_OPT_HARDBREAKS : 0);
    cmark_parser* parser = cmark_parser_new(options);
    if (!parser) {
        failure = RenderFailure::parser;
        return {};
    }
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    if (!document) {
        cmark_parser_free(parser);
        failure = RenderFailure::finish;
        return {};
    }
    char* html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    std::string out;
    if (html) out = html;
    else failure = RenderFailure::render;
    if (html) cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return out;
}

}  // namespace

std::string QBMarkdownToHTML::convert(std::string_view markdown, const SharingOptions& sharing, const Options& options) {
    std::string text = markTaskLines(withoutFrontMatter(markdown), options.taskIDs);
    if (sharing.stripComments) text = withoutComments(text);
    text = normalizeIndentation(text);
    text = separateBlocks(text);
    text = neutralizeDocumentTags(text);
    text = decorateLines(text, sharing, options.terms);
    text = placeFootnotes(text, options.idPrefix);
    text = expandTaskMarks(text, options.taskIDs);

    RenderFailure failure = RenderFailure::none;
    const std::string html = render(text, options.hardBreaks, failure);
    switch (failure) {
        case RenderFailure::parser: return std::string(kParserError);
        case RenderFailure::finish: return std::string(kFinishError);
        case RenderFailure::render: return std::string(kRenderError);
        case RenderFailure::none: break;
    }
    return makeFigures(finishElements(html, sharing, options.interactiveCheckboxes, options.loadWebImages));
}
