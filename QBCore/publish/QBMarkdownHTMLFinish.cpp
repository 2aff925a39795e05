// The passes over the rendered fragment: checkbox binding, images, attachment links, active
// content, figures. One walk over the tags; text between tags is copied untouched.
#include "QBCore/publish/QBHTMLEscape.hpp"
#include "QBCore/publish/QBMarkdownHTMLSteps.hpp"

#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace {

bool isHTMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// An attribute value as written (entities kept) made safe for double quotes and for text.
std::string requoted(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

struct Attribute {
    std::string name;        // lower case
    std::string_view value;  // as written, without quotes (entities not decoded)
    std::string_view raw;    // the white space before it through its end
};

struct Tag {
    std::size_t begin = 0, end = 0;  // [begin, end) covers "<" … ">"
    std::string name;                // lower case
    bool closing = false;
    bool selfClosing = false;
    std::vector<Attribute> attributes;

    const Attribute* attribute(std::string_view n) const {
        for (const Attribute& a : attributes)
            if (a.name == n) return &a;
        return nullptr;
    }
};

std::optional<Tag> parseTag(std::string_view html, std::size_t pos) {
    Tag tag;
    tag.begin = pos;
    std::size_t p = pos + 1;
    if (p < html.size() && html[p] == '/') {
        tag.closing = true;
        ++p;
    }
    const std::size_t nameStart = p;
    auto isNameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':'; };
    if (p >= html.size() || !((html[p] >= 'a' && html[p] <= 'z') || (html[p] >= 'A' && html[p] <= 'Z'))) return std::nullopt;
    while (p < html.size() && isNameChar(html[p])) ++p;
    tag.name = QBUnicode::asciiLower(html.substr(nameStart, p - nameStart));
    while (p < html.size()) {
        const std::size_t rawStart = p;
        while (p < html.size() && isHTMLSpace(html[p])) ++p;
        if (p >= html.size()) return std::nullopt;
        if (html[p] == '>') {
            tag.end = p + 1;
            return tag;
        }
        if (html[p] == '/' && p + 1 < html.size() && html[p + 1] == '>') {
            tag.selfClosing = true;
            tag.end = p + 2;
            return tag;
        }
        const std::size_t attrStart = p;
        while (p < html.size() && !isHTMLSpace(html[p]) && html[p] != '=' && html[p] != '>' && !(html[p] == '/' && p + 1 < html.size() && html[p + 1] == '>')) ++p;
        if (p == attrStart) ++p;  // a stray "/" or "=": step over it
        Attribute a;
        a.name = QBUnicode::asciiLower(html.substr(attrStart, p - attrStart));
        std::size_t q = p;
        while (q < html.size() && isHTMLSpace(html[q])) ++q;
        if (q < html.size() && html[q] == '=') {
            ++q;
            while (q < html.size() && isHTMLSpace(html[q])) ++q;
            if (q >= html.size()) return std::nullopt;
            if (html[q] == '"' || html[q] == '\'') {
                const std::size_t close = html.find(html[q], q + 1);
                if (close == std::string_view::npos) return std::nullopt;
                a.value = html.substr(q + 1, close - q - 1);
                p = close + 1;
            } else {
                const std::size_t v = q;
                while (q < html.size() && !isHTMLSpace(html[q]) && html[q] != '>') ++q;
                a.value = html.substr(v, q - v);
                p = q;
            }
        }
        a.raw = html.substr(rawStart, p - rawStart);
        tag.attributes.push_back(std::move(a));
    }
    return std::nullopt;
}

// Character references decoded as far as a URL check needs: numeric ones and the named ones
// that can spell a scheme.
std::string decodedEntities(std::string_view value) {
    if (value.find('&') == std::string_view::npos) return std::string(value);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        std::size_t semi = i + 1;
        while (semi < value.size() && semi - i < 12 && value[semi] != ';' && value[semi] != '&') ++semi;
        const std::string_view name = value.substr(i + 1, semi - i - 1);
        const bool terminated = semi < value.size() && value[semi] == ';';
        std::optional<char32_t> decoded;
        if (!name.empty() && name[0] == '#') {
            char32_t n = 0;
            const bool hexa = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            bool any = false;
            for (std::size_t k = hexa ? 2 : 1; k < name.size(); ++k) {
                const char c = name[k];
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hexa && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hexa && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) break;
                any = true;
                n = std::min<char32_t>(n * (hexa ? 16 : 10) + static_cast<char32_t>(d), 0x10FFFF);
            }
            if (any) decoded = n;
        } else {
            static constexpr std::array<std::pair<std::string_view, char32_t>, 8> named = {
                {{"amp", '&'}, {"colon", ':'}, {"tab", '\t'}, {"newline", '\n'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"sol", '/'}}};
            const std::string lower = QBUnicode::asciiLower(name);
            for (const auto& [n, c] : named)
                if (lower == n) decoded = c;
        }
        if (!decoded) {
            out += '&';
            continue;
        }
        QBUnicode::appendUTF8(out, *decoded);
        i = terminated ? semi : semi - 1;
    }
    return out;
}

// The scheme-relevant form of a URL: entities decoded, white space and controls gone, lower case.
std::string schemeForm(std::string_view value) {
    std::string out;
    for (char c : decodedEntities(value))
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) out += static_cast<char>(QBUnicode::asciiLower(c));
    return out;
}

bool isScriptURL(std::string_view value, bool imageElement) {
    const std::string s = schemeForm(value);
    if (s.starts_with("javascript:") || s.starts_with("vbscript:")) return true;
    if (!s.starts_with("data:")) return false;
    if (!s.starts_with("data:image/")) return true;
    // An SVG document may carry script; shown by an <img> it never runs.
    return !imageElement && s.starts_with("data:image/svg");
}

constexpr std::array<std::string_view, 20> kLinkAttributes = {"href",     "src",     "action",  "formaction", "xlink:href", "poster",  "background",
                                                              "data",     "cite",    "ping",    "lowsrc",     "dynsrc",     "codebase", "longdesc",
                                                              "manifest", "icon",    "profile", "usemap",     "classid",    "archive"};
// SVG animation can set an attribute such as href to a list of values.
constexpr std::array<std::string_view, 5> kAnimationAttributes = {"values", "to", "from", "by", "srcset"};

bool isActiveAttribute(const Tag& tag, const Attribute& a) {
    if (a.name.size() > 2 && a.name[0] == 'o' && a.name[1] == 'n') return true;
    const bool image = tag.name == "img" || tag.name == "source";
    if (std::find(kLinkAttributes.begin(), kLinkAttributes.end(), a.name) != kLinkAttributes.end()) return isScriptURL(a.value, image);
    if (std::find(kAnimationAttributes.begin(), kAnimationAttributes.end(), a.name) != kAnimationAttributes.end()) {
        const std::string s = schemeForm(a.value);
        return s.find("javascript:") != std::string::npos || s.find("vbscript:") != std::string::npos ||
               (s.find("data:") != std::string::npos && !image);
    }
    return false;
}

bool isImageExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 13> images = {"png", "jpg",  "jpeg", "gif", "webp", "heic", "heif",
                                                                "tif", "tiff", "bmp",  "svg", "avif", "ico"};
    return std::find(images.begin(), images.end(), extension) != images.end();
}

std::string percentDecodedPath(std::string_view s) {
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct AttachmentLink {
    std::string name;       // relative to ".attachments"
    std::string extension;  // lower case
};

// A link into the collection's attachments: a local target (no scheme, no fragment-only or
// rooted path) naming a file with an extension; by default only image files count.
std::optional<AttachmentLink> attachmentLink(std::string_view href, bool anyType) {
    std::string target = percentDecodedPath(decodedEntities(href));
    if (target.empty() || target[0] == '#' || target[0] == '?' || target[0] == '/') return std::nullopt;
    const std::size_t colon = target.find(':');
    if (colon != std::string::npos && colon < target.find('/')) return std::nullopt;
    target = target.substr(0, target.find('?'));
    auto name = QBTagExtractor::attachmentName(target);
    if (!name) return std::nullopt;
    const std::size_t slash = name->rfind('/');
    const std::size_t dot = name->rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == name->size()) return std::nullopt;
    std::string extension = QBUnicode::asciiLower(std::string_view(*name).substr(dot + 1));
    if (extension == "md" || extension == "markdown") return std::nullopt;  // a note, not an attachment
    if (!anyType && !isImageExtension(extension)) return std::nullopt;
    return AttachmentLink{std::move(*name), std::move(extension)};
}

// "300" or "300x200" (one to five digits each).
std::optional<std::pair<std::string_view, std::string_view>> sizeQualifier(std::string_view s) {
    auto digits = [](std::string_view d) {
        return !d.empty() && d.size() <= 5 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t x = s.find('x');
    if (x == std::string_view::npos) {
        if (digits(s)) return std::make_pair(s, std::string_view());
        return std::nullopt;
    }
    if (digits(s.substr(0, x)) && digits(s.substr(x + 1))) return std::make_pair(s.substr(0, x), s.substr(x + 1));
    return std::nullopt;
}

class Finisher {
public:
    Finisher(std::string_view html, const SharingOptions& options, bool interactive, bool loadWebImages)
        : html_(html), options_(options), interactive_(interactive), loadWebImages_(loadWebImages) {
        out_.reserve(html.size() + html.size() / 8);
    }

    std::string run() {
        std::size_t pos = 0;
        while (pos < html_.size()) {
            const std::size_t lt = html_.find('<', pos);
            if (lt == std::string_view::npos) break;
            out_.append(html_.substr(pos, lt - pos));
            pos = lt;
            if (html_.substr(lt, 4) == "<!--") {
                const std::size_t close = html_.find("-->", lt + 4);
                const std::size_t end = close == std::string_view::npos ? html_.size() : close + 3;
                const std::string_view comment = html_.substr(lt, end - lt);
                // A task mark no checkbox took (a task line inside a quote, say) leaves nothing.
                if (!comment.starts_with("<!--qbid:") && !comment.starts_with("<!--qbstate:")) out_.append(comment);
                pos = end;
                continue;
            }
            auto tag = parseTag(html_, lt);
            if (!tag) {
                out_ += '<';
                pos = lt + 1;
                continue;
            }
            pos = tag->end;
            if (tag->closing) {
                closingTag(*tag);
                continue;
            }
            const Attribute* type = tag->attribute("type");
            if (tag->name == "input" && type && QBUnicode::asciiLower(type->value) == "checkbox") pos = checkbox(*tag);
            else if (tag->name == "img") image(*tag);
            else if (tag->name == "a") anchor(*tag);
            else write(*tag, {});
        }
        out_.append(html_.substr(pos));
        return std::move(out_);
    }

private:
    // The tag again, without the attributes that may run code (when asked) and those in `drop`,
    // with `extra` (already escaped, each with its leading space) added at the end.
    void write(const Tag& tag, std::initializer_list<std::string_view> drop, std::string_view extra = {}) {
        bool changed = !extra.empty();
        for (const Attribute& a : tag.attributes)
            if (std::find(drop.begin(), drop.end(), a.name) != drop.end() || (options_.stripActiveContent && isActiveAttribute(tag, a)))
                changed = true;
        if (!changed) {
            out_.append(html_.substr(tag.begin, tag.end - tag.begin));
            return;
        }
        out_ += '<';
        out_ += tag.name;
        for (const Attribute& a : tag.attributes) {
            if (std::find(drop.begin(), drop.end(), a.name) != drop.end()) continue;
            if (options_.stripActiveContent && isActiveAttribute(tag, a)) continue;
            out_.append(a.raw);
        }
        out_.append(extra);
        out_ += tag.selfClosing ? " />" : ">";
    }

    void closingTag(const Tag& tag) {
        if (tag.name == "a" && !anchors_.empty()) {
            const AnchorFate fate = anchors_.back();
            anchors_.pop_back();
            if (fate.stripped) return;
            if (fate.card) {
                out_ += "</span><span class=\"qb-attachment-kind\">" + QBHTMLEscape::text(QBUnicode::asciiLower(fate.extension)) + "</span></a>";
                return;
            }
        }
        out_.append(html_.substr(tag.begin, tag.end - tag.begin));
    }

    // Returns where the walk goes on: after the task marks that followed the checkbox.
    std::size_t checkbox(const Tag& tag) {
        std::size_t p = tag.end;
        while (p < html_.size() && isHTMLSpace(html_[p])) ++p;
        // In a loose list the item's text, marks first, is a paragraph of its own.
        if (html_.substr(p, 3) == "<p>") p += 3;
        const std::string_view space = html_.substr(tag.end, p - tag.end);
        std::string_view id, state;
        auto mark = [&](std::string_view prefix, std::string_view& into) {
            if (html_.substr(p, prefix.size()) != prefix) return;
            const std::size_t close = html_.find("-->", p + prefix.size());
            if (close == std::string_view::npos) return;
            into = html_.substr(p + prefix.size(), close - p - prefix.size());
            p = close + 3;
        };
        mark("<!--qbid:", id);
        mark("<!--qbstate:", state);
        if (id.empty() && state.empty()) {
            write(tag, {});
            return tag.end;
        }
        std::string extra;
        if (!id.empty()) extra += " data-task-id=\"" + QBHTMLEscape::attribute(id) + "\"";
        if (!state.empty()) extra += " data-task-state=\"" + QBHTMLEscape::attribute(state) + "\"";
        if (interactive_ && !id.empty()) write(tag, {"disabled"}, extra);
        else write(tag, {}, extra);
        out_.append(space);
        return p;
    }

    void image(const Tag& tag) {
        const Attribute* src = tag.attribute("src");
        const Attribute* alt = tag.attribute("alt");
        std::string_view altText = alt ? alt->value : std::string_view();
        std::optional<std::pair<std::string_view, std::string_view>> size;
        if (const std::size_t bar = altText.rfind('|'); bar != std::string_view::npos) {
            size = sizeQualifier(altText.substr(bar + 1));
            if (size) {
                altText = altText.substr(0, bar);
                while (!altText.empty() && altText.back() == ' ') altText.remove_suffix(1);
            }
        }
        if (src && !loadWebImages_) {
            const std::string s = schemeForm(src->value);
            if (s.starts_with("http://") || s.starts_with("https://") || s.starts_with("//")) {
                out_ += "<span class=\"qb-web-image\" role=\"img\"";
                if (!altText.empty()) out_ += " aria-label=\"" + requoted(altText) + "\"";
                out_ += ">Web image not loaded</span>";
                return;
            }
        }
        if (!size) return write(tag, {});
        std::string extra = " alt=\"" + requoted(altText) + "\"";
        if (!tag.attribute("style")) {
            extra += " style=\"width: " + std::string(size->first) + "px; ";
            extra += size->second.empty() ? "height: auto" : "height: " + std::string(size->second) + "px; object-fit: contain";
            extra += "; max-width: 100%\"";
        }
        write(tag, {"alt"}, extra);
    }

    void anchor(const Tag& tag) {
        const Attribute* href = tag.attribute("href");
        std::optional<AttachmentLink> attachment;
        if (href && options_.attachmentHandling != AttachmentHandling::keepLinks)
            attachment = attachmentLink(href->value, options_.attachmentsMayBeAnyType);
        if (!attachment) {
            anchors_.push_back({});
            return write(tag, {});
        }
        if (options_.attachmentHandling == AttachmentHandling::strip) {
            anchors_.push_back({.stripped = true});
            return;
        }
        anchors_.push_back({.card = true, .extension = attachment->extension});
        write(tag, {"class"}, " class=\"qb-attachment qb-attachment-card\" data-qb-attachment=\"" + QBHTMLEscape::attribute(attachment->name) + "\"");
        out_ += "<span class=\"qb-attachment-icon\" aria-hidden=\"true\">\xF0\x9F\x93\x8E</span><span class=\"qb-attachment-name\">";
        // A link without text shows the file's name.
        const std::size_t close = html_.find("</a>", tag.end);
        if (close != std::string_view::npos && QBUnicode::trimmed(html_.substr(tag.end, close - tag.end)).empty()) {
            const std::size_t slash = attachment->name.rfind('/');
            out_ += QBHTMLEscape::text(slash == std::string::npos ? attachment->name : attachment->name.substr(slash + 1));
        }
    }

    struct AnchorFate {
        bool stripped = false;
        bool card = false;
        std::string extension;
    };

    std::string_view html_;
    const SharingOptions& options_;
    bool interactive_;
    bool loadWebImages_;
    std::vector<AnchorFate> anchors_;
    std::string out_;
};

}  // namespace

std::string QBMarkdownHTMLSteps::finishElements(std::string_view html, const SharingOptions& options, bool interactiveCheckboxes,
                                                bool loadWebImages) {
    return Finisher(html, options, interactiveCheckboxes, loadWebImages).run();
}

std::string QBMarkdownHTMLSteps::makeFigures(std::string_view html) {
    if (html.find("<p><img") == std::string_view::npos && html.find("<p> ") == std::string_view::npos &&
        html.find("<p>\n") == std::string_view::npos)
        return std::string(html);
    std::string out;
    out.reserve(html.size() + 64);
    std::size_t pos = 0;
    for (std::size_t p = html.find("<p>"); p != std::string_view::npos; p = html.find("<p>", p + 3)) {
        std::size_t q = p + 3;
        while (q < html.size() && isHTMLSpace(html[q])) ++q;
        if (html.substr(q, 5) != "<img ") continue;
        const auto img = parseTag(html, q);
        if (!img) continue;
        std::size_t r = img->end;
        while (r < html.size() && isHTMLSpace(html[r])) ++r;
        if (html.substr(r, 4) != "</p>") continue;
        const Attribute* alt = img->attribute("alt");
        if (!alt || alt->value.empty()) continue;
        out.append(html.substr(pos, p - pos));
        out += "<figure class=\"qb-figure\">";
        out.append(html.substr(img->begin, img->end - img->begin));
        out += "<figcaption>";
        out += requoted(alt->value);
        out += "</figcaption></figure>";
        pos = r + 4;
        p = pos - 3;
    }
    out.append(html.substr(pos));
    return out;
}
