#include "QBCore/publish/QBBindXHTML.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/publish/QBBindHTMLText.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <array>
#include <cctype>
#include <memory>
#include <mutex>

namespace QBBindXHTML {

namespace {

constexpr std::array<std::string_view, 14> kVoid{"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                 "link", "meta", "param", "source", "track", "wbr"};
// Elements dropped with everything inside them: they run code, load other documents or belong in
// the head.
constexpr std::array<std::string_view, 12> kDropped{"script", "style", "iframe", "object", "embed", "frame",
                                                    "frameset", "base", "link", "meta", "title", "noscript"};
constexpr std::array<std::string_view, 10> kURLAttributes{"href", "src", "action", "formaction", "poster",
                                                          "background", "cite", "longdesc", "srcset", "xlink:href"};

template <std::size_t N> bool among(const std::array<std::string_view, N>& list, std::string_view name) {
    for (auto n : list)
        if (n == name) return true;
    return false;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* str(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// The scheme as a browser reads it: white space and control characters inside it are ignored,
// so "java\tscript:" is still javascript.
std::string scheme(std::string_view url) {
    std::string compact;
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20) continue;
        if (c == ':') return asciiLower(compact);
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        compact += c;
    }
    return {};
}

bool isXMLName(std::string_view name) {
    if (name.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_' || first >= 0x80)) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':' || c >= 0x80)) return false;
    return true;
}

std::string attributeValue(xmlNode* element, const char* name) {
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? str(value) : "";
    xmlFree(value);
    return out;
}

bool hasClassToken(const std::string& classes, std::string_view token) {
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && std::isspace(static_cast<unsigned char>(classes[i]))) ++i;
        std::size_t j = i;
        while (j < classes.size() && !std::isspace(static_cast<unsigned char>(classes[j]))) ++j;
        if (std::string_view(classes).substr(i, j - i) == token) return true;
        i = j;
    }
    return false;
}

std::optional<StructuralKind> structuralKind(xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || asciiLower(str(node->name)) != "h1") return std::nullopt;
    const std::string classes = attributeValue(node, "class");
    if (hasClassToken(classes, "bind-chapter")) return StructuralKind::chapter;
    if (hasClassToken(classes, "bind-part")) return StructuralKind::part;
    return std::nullopt;
}

// A heading's text for a table of contents: line breaks as spaces, white space collapsed.
void collectText(xmlNode* node, std::string& out) {
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) out += str(child->content);
        else if (child->type == XML_ELEMENT_NODE) {
            if (asciiLower(str(child->name)) == "br") out += ' ';
            else collectText(child, out);
        }
    }
}

std::string collapsed(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

void collectIDs(xmlNode* node, std::set<std::string>& ids) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const std::string id = attributeValue(node, "id");
        if (!id.empty()) ids.insert(id);
        collectIDs(node->children, ids);
    }
}

class Writer {
public:
    Writer(const Options& options, std::set<std::string> definedIDs) : options_(options), defined_(std::move(definedIDs)) {}

    void children(xmlNode* first) {
        for (xmlNode* node = first; node; node = node->next) this->node(node);
    }

    void topLevel(xmlNode* first) {
        bool open = false;
        for (xmlNode* node = first; node; node = node->next) {
            if (auto kind = structuralKind(node)) {
                if (open) out_ += "</section>\n";
                out_ += kind == StructuralKind::part ? "<section class=\"bind-part-section\">\n" : "<section class=\"bind-chapter-section\">\n";
                open = true;
                structural_ = kind;
            }
            this->node(node);
        }
        if (open) out_ += "</section>\n";
    }

    std::string out_;
    std::vector<Heading> headings_;

private:
    void node(xmlNode* node) {
        switch (node->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE: out_ += QBBindHTMLText::text(str(node->content)); return;
            case XML_ELEMENT_NODE: element(node); return;
            case XML_ENTITY_REF_NODE: children(node->children); return;
            default: return;  // comments, processing instructions
        }
    }

    void element(xmlNode* node) {
        const std::string name = asciiLower(str(node->name));
        if (among(kDropped, name)) return;
        if (!isXMLName(name) || name.find(':') != std::string::npos || name == "html" || name == "head" || name == "body") {
            children(node->children);
            return;
        }
        if (name == "img" && options_.image) {
            const std::string src = attributeValue(node, "src");
            const std::string alt = attributeValue(node, "alt");
            if (auto decision = options_.image(src, alt)) {
                switch (decision->kind) {
                    case ImageDecision::Kind::keep: replacedSrc_ = decision->src; break;
                    case ImageDecision::Kind::text:
                        out_ += QBBindHTMLText::text(decision->text);
                        return;
                    case ImageDecision::Kind::link:
                        out_ += "<a href=\"" + QBBindHTMLText::attribute(decision->src) + "\">" + QBBindHTMLText::text(decision->text) + "</a>";
                        return;
                }
            }
        }
        std::optional<StructuralKind> kind = structural_;
        structural_.reset();
        std::string id = attributeValue(node, "id");
        if (kind && id.empty()) {
            id = "bind-epub-heading-" + std::to_string(headings_.size() + 1);
            while (defined_.count(id)) id += "x";
            defined_.insert(id);
        }

        out_ += "<" + name;
        if (name == "svg") out_ += " xmlns=\"http://www.w3.org/2000/svg\"";
        if (name == "math") out_ += " xmlns=\"http://www.w3.org/1998/Math/MathML\"";
        std::string style;
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            std::string attributeName = asciiLower(str(attribute->name));
            if (attribute->ns && attribute->ns->prefix) attributeName = asciiLower(str(attribute->ns->prefix)) + ":" + attributeName;
            xmlChar* raw = xmlNodeListGetString(node->doc, attribute->children, 1);
            std::string value = raw ? str(raw) : "";
            xmlFree(raw);
            if (attributeName == "id") continue;  // written once below
            if (name == "img" && attributeName == "src" && replacedSrc_) value = *replacedSrc_;
            if (!isXMLName(attributeName) || attributeName.starts_with("xmlns")) continue;
            if (attributeName.find(':') != std::string::npos && !attributeName.starts_with("epub:") && !attributeName.starts_with("xml:")) continue;
            if (!isSafeAttribute(name, attributeName, value)) continue;
            // Presentational alignment is not valid in XHTML5 (cmark-gfm's tables use it).
            if (attributeName == "align" && (name == "td" || name == "th")) {
                style += "text-align: " + asciiLower(value) + ";";
                continue;
            }
            if (attributeName == "style") {
                style = value + (value.empty() || value.back() == ';' ? "" : ";") + style;
                continue;
            }
            if (attributeName == "href" && name == "a") {
                if (value.starts_with("#") && !defined_.count(value.substr(1))) continue;
                if (options_.keepHref && !options_.keepHref(value)) continue;
            }
            out_ += " " + attributeName + "=\"" + QBBindHTMLText::attribute(value) + "\"";
        }
        replacedSrc_.reset();
        if (!id.empty() && seen_.insert(id).second) out_ += " id=\"" + QBBindHTMLText::attribute(id) + "\"";
        if (!style.empty()) out_ += " style=\"" + QBBindHTMLText::attribute(style) + "\"";
        if (kind) {
            std::string text;
            collectText(node, text);
            headings_.push_back({*kind, collapsed(text), id});
        }
        if (among(kVoid, name)) {
            out_ += "/>";
            // A void element the parser did not know as one may have taken what follows as its
            // content; that content still belongs to the document, after it.
            children(node->children);
            return;
        }
        out_ += ">";
        children(node->children);
        out_ += "</" + name + ">";
    }

    const Options& options_;
    std::set<std::string> defined_;
    std::set<std::string> seen_;
    std::optional<StructuralKind> structural_;
    std::optional<std::string> replacedSrc_;
};

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

bool isSafeAttribute(std::string_view element, std::string_view name, std::string_view value) {
    const std::string n = asciiLower(name);
    if (n.starts_with("on")) return false;
    if (among(kURLAttributes, n) || n == "srcdoc" || n == "formaction") {
        const std::string s = scheme(value);
        if (s == "javascript" || s == "vbscript") return false;
        if (s == "data") {
            const std::string v = asciiLower(QBUnicode::trimmed(value));
            return asciiLower(element) == "img" && n == "src" && v.starts_with("data:image/");
        }
    }
    if (n == "style") {
        const std::string v = asciiLower(value);
        if (v.find("javascript:") != std::string::npos || v.find("expression(") != std::string::npos) return false;
    }
    return true;
}

void requireWellFormed(std::string_view xml) {
    initialise();
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "content.xhtml", "UTF-8",
                                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (doc) return;
    const xmlError* error = xmlGetLastError();
    std::string detail = "not well-formed XML";
    if (error && error->message) detail = "line " + std::to_string(error->line) + ": " + QBUnicode::trimmed(error->message);
    xmlResetLastError();
    throw QBBindXHTMLError(detail);
}

Result convert(std::string_view html, const Options& options) {
    initialise();
    // A document around the fragment, so the parser puts it in a body whatever it starts with.
    const std::string document = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + std::string(html) + "</body></html>";
    std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                                                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!doc) throw QBBindXHTMLError("the HTML could not be parsed");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNode* body = nullptr;
    for (xmlNode* child = root ? root->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && asciiLower(str(child->name)) == "body") body = child;
    Result result;
    if (!body) return result;
    std::set<std::string> ids;
    collectIDs(body->children, ids);
    Writer writer(options, std::move(ids));
    if (options.wrapStructuralSections) writer.topLevel(body->children);
    else writer.children(body->children);
    result.xhtml = std::move(writer.out_);
    result.headings = std::move(writer.headings_);
    requireWellFormed("<div>" + result.xhtml + "</div>");
    return result;
}

}  // namespace QBBindXHTML
