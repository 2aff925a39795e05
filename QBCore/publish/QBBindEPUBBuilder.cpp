#include "QBCore/publish/QBBindEPUBBuilder.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/publish/QBBindCSSGenerator.hpp"
#include "QBCore/publish/QBBindHTMLText.hpp"
#include "QBCore/publish/QBBindXHTML.hpp"

#include <zip.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <regex>

namespace fs = std::filesystem;
using QBBindHTMLText::xml;

QBBindEPUBError::QBBindEPUBError(Kind kind, std::string detail, const std::string& message)
    : std::runtime_error(message), kind(kind), detail(std::move(detail)) {}
QBBindEPUBError QBBindEPUBError::missingHTMLBody() {
    return {Kind::missingHTMLBody, {}, "Bind EPUB: the engine HTML had no <body> section to extract."};
}
QBBindEPUBError QBBindEPUBError::xhtmlConversionFailed(const std::string& detail) {
    return {Kind::xhtmlConversionFailed, detail, "Bind EPUB: content failed XHTML conversion — " + detail};
}
QBBindEPUBError QBBindEPUBError::zipCreationFailed(const std::string& detail) {
    return {Kind::zipCreationFailed, detail, "Bind EPUB: could not build the EPUB archive — " + detail};
}

namespace {

constexpr const char* kLogCategory = "publish";

std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        t['-'] = 62;  // the URL-safe alphabet too
        t['_'] = 63;
        return t;
    }();
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' ) break;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        const int v = table[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Collects the book's images while the content is converted.
class ImagePacker {
public:
    explicit ImagePacker(fs::path root) : root_(std::move(root)) {}

    std::optional<QBBindXHTML::ImageDecision> decide(const std::string& rawSrc, const std::string& alt) {
        using Decision = QBBindXHTML::ImageDecision;
        const std::string src = QBUnicode::trimmed(rawSrc);
        const std::string scheme = schemeOf(src);
        if (scheme == "http" || scheme == "https")
            return Decision{Decision::Kind::link, src, alt.empty() ? src : alt};
        std::optional<std::pair<std::string, std::string>> image;  // (media type, bytes)
        std::string key;
        if (scheme == "data") {
            key = src;
            image = fromDataURL(src);
        } else if (scheme.empty() || scheme == "quillbook-asset") {
            image = fromAttachment(scheme.empty() ? src : src.substr(src.find(':') + 1), key);
        } else {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: the scheme of %{public}s is not one a book can hold", src.c_str());
        }
        if (!image) return Decision{Decision::Kind::text, {}, alt};
        if (auto known = byKey_.find(key); known != byKey_.end()) return Decision{Decision::Kind::keep, known->second, {}};
        const std::string n = std::to_string(images_.size() + 1);
        QBBindEPUBBuilder::BundledImage bundled{"images/img" + n + "." + *QBBindEPUBBuilder::extension(image->first), "img" + n,
                                                image->first, std::move(image->second)};
        byKey_[key] = bundled.archivePath;
        images_.push_back(std::move(bundled));
        return Decision{Decision::Kind::keep, images_.back().archivePath, {}};
    }

    std::vector<QBBindEPUBBuilder::BundledImage> images_;

private:
    static std::string schemeOf(const std::string& src) {
        for (std::size_t i = 0; i < src.size(); ++i) {
            const char c = src[i];
            if (c == ':') return i > 1 ? lowerText(src.substr(0, i)) : std::string();  // "C:" is a drive, not a scheme
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        }
        return {};
    }

    std::optional<std::pair<std::string, std::string>> fromDataURL(const std::string& src) {
        const auto comma = src.find(',');
        if (comma == std::string::npos) return std::nullopt;
        const std::string header = lowerText(src.substr(5, comma - 5));
        if (header.find(";base64") == std::string::npos) {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: a data URL that is not base64");
            return std::nullopt;
        }
        std::string type = header.substr(0, header.find(';'));
        if (type.empty()) type = "image/png";
        if (type == "image/jpg") type = "image/jpeg";
        if (!QBBindEPUBBuilder::isCoreImageType(type)) {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: %{public}s is not an image type every EPUB reader shows", type.c_str());
            return std::nullopt;
        }
        auto bytes = base64Decode(std::string_view(src).substr(comma + 1));
        if (!bytes || bytes->empty()) {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: its data URL does not decode");
            return std::nullopt;
        }
        return std::pair{type, std::move(*bytes)};
    }

    std::optional<std::pair<std::string, std::string>> fromAttachment(const std::string& src, std::string& key) {
        std::string path = src;
        path = path.substr(0, path.find_first_of("#?"));
        path = percentDecoded(path);
        const bool asset = src.starts_with("quillbook-asset:") || src.starts_with("//");
        if (asset)  // quillbook-asset:///name addresses the attachments folder itself
            while (path.starts_with("/")) path.erase(0, 1);
        if (path.starts_with("./")) path.erase(0, 2);
        std::string name;
        for (std::string_view prefix : {".attachments/", "attachments/"})
            if (path.starts_with(prefix)) {
                name = path.substr(prefix.size());
                break;
            }
        if (name.empty() && asset) name = path;
        if (name.empty() || root_.empty()) {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: %{public}s is not in the collection's attachments", src.c_str());
            return std::nullopt;
        }
        const fs::path relative(name);
        bool escapes = relative.is_absolute() || name.find('\0') != std::string::npos;
        for (const auto& part : relative)
            if (part == "..") escapes = true;
        std::error_code error;
        const fs::path folder = fs::weakly_canonical(root_ / QBCollectionFolders::attachments, error);
        const fs::path real = fs::weakly_canonical(root_ / QBCollectionFolders::attachments / relative, error);
        const std::string folderText = folder.string() + "/";
        if (escapes || error || !real.string().starts_with(folderText)) {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: %{public}s leads outside the collection's attachments", src.c_str());
            return std::nullopt;
        }
        const auto type = QBBindEPUBBuilder::mediaType(lowerText(real.extension().string().substr(real.extension().empty() ? 0 : 1)));
        if (!type || !QBBindEPUBBuilder::isCoreImageType(*type)) {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: %{public}s is not an image type every EPUB reader shows", src.c_str());
            return std::nullopt;
        }
        key = real.string();
        if (byKey_.count(key)) return std::pair{*type, std::string()};
        try {
            if (!fs::is_regular_file(real)) throw QBFileError(QBFileError::Kind::notFound, real, "not a file");
            return std::pair{*type, QBAtomicFile::read(real)};
        } catch (const std::exception&) {
            QB_LOG_NOTICE(kLogCategory, "[Bind EPUB] image dropped: %{public}s could not be read", src.c_str());
            return std::nullopt;
        }
    }

    fs::path root_;
    std::map<std::string, std::string> byKey_;  // source → archive path
};

std::string modifiedStamp() { return QBDateFormat::format(QBNow(), "yyyy-MM-dd'T'HH:mm:ss'Z'", "UTC"); }

std::string containerDocument() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
           "  <rootfiles>\n"
           "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
           "  </rootfiles>\n"
           "</container>\n";
}

std::string packageDocument(const std::string& identifier, const std::string& title, const std::string& author,
                            const std::string& language, const std::vector<QBBindEPUBBuilder::BundledImage>& images) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"" +
                      xml(language) + "\">\n  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                      "    <dc:identifier id=\"bookid\">urn:uuid:" + identifier + "</dc:identifier>\n"
                      "    <dc:title>" + xml(title) + "</dc:title>\n"
                      "    <dc:creator>" + xml(author.empty() ? "Unknown" : author) + "</dc:creator>\n"
                      "    <dc:language>" + xml(language) + "</dc:language>\n"
                      "    <meta property=\"dcterms:modified\">" + modifiedStamp() + "</meta>\n"
                      "  </metadata>\n  <manifest>\n"
                      "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
                      "    <item id=\"content\" href=\"content.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                      "    <item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
    for (const auto& image : images)
        out += "    <item id=\"" + xml(image.manifestID) + "\" href=\"" + xml(image.archivePath) + "\" media-type=\"" + xml(image.mediaType) + "\"/>\n";
    out += "  </manifest>\n  <spine>\n    <itemref idref=\"content\"/>\n  </spine>\n</package>\n";
    return out;
}

std::string xhtmlHead(const std::string& title, const std::string& language, bool stylesheet) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"" + xml(language) +
           "\" xml:lang=\"" + xml(language) + "\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" + xml(title) + "</title>\n" +
           (stylesheet ? "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n" : "") + "</head>\n";
}

std::string navigationDocument(const std::vector<QBBindEPUBBuilder::StructuralTOCEntry>& toc, const std::string& title,
                               const std::string& language) {
    using Kind = QBBindEPUBBuilder::StructuralH1Kind;
    std::string out = xhtmlHead("Table of Contents", language, false) + "<body>\n";
    auto link = [](const std::string& href, const std::string& text) {
        return "<a href=\"" + xml(href) + "\">" + xml(text.empty() ? std::string("Untitled") : text) + "</a>";
    };
    if (toc.empty()) {
        out += "<nav epub:type=\"toc\" id=\"toc\" hidden=\"hidden\">\n<h1>Table of Contents</h1>\n<ol>\n<li>" + link("content.xhtml", title) +
               "</li>\n</ol>\n</nav>\n";
        return out + "</body>\n</html>\n";
    }
    out += "<nav epub:type=\"toc\" id=\"toc\">\n<h1>Table of Contents</h1>\n<ol>\n";
    // Chapters after a part are listed under it.
    bool inPart = false, partHasChapters = false;
    for (const auto& entry : toc) {
        const std::string a = link("content.xhtml#" + entry.id, entry.title);
        if (entry.kind == Kind::part) {
            if (inPart) out += partHasChapters ? "</ol>\n</li>\n" : "</li>\n";
            out += "<li>" + a;
            inPart = true;
            partHasChapters = false;
        } else if (inPart) {
            if (!partHasChapters) out += "\n<ol>\n";
            partHasChapters = true;
            out += "<li>" + a + "</li>\n";
        } else {
            out += "<li>" + a + "</li>\n";
        }
    }
    if (inPart) out += partHasChapters ? "</ol>\n</li>\n" : "</li>\n";
    return out + "</ol>\n</nav>\n</body>\n</html>\n";
}

std::string zipError(zip_error_t* error) {
    return std::string("Archive create failed: ") + zip_error_strerror(error);
}

std::string archive(const std::vector<std::pair<std::string, const std::string*>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw QBBindEPUBError::zipCreationFailed(zipError(&error));
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_source_free(buffer);
        throw QBBindEPUBError::zipCreationFailed(zipError(&error));
    }
    zip_source_keep(buffer);
    const time_t stamp = std::chrono::duration_cast<std::chrono::seconds>(QBNow().time_since_epoch()).count();
    auto fail = [&](const std::string& what) {
        const std::string detail = "Archive create failed: " + what + ": " + zip_strerror(zip);
        zip_discard(zip);
        zip_source_free(buffer);
        throw QBBindEPUBError::zipCreationFailed(detail);
    };
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(zip, data->data(), data->size(), 0);
        if (!source) fail(name);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // Readers find the type by reading "mimetype" as plain bytes at a fixed offset.
        const bool stored = name == "mimetype";
        // zlib's default level: the best levels take several times longer for a few per cent.
        if (zip_set_file_compression(zip, i, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0) fail(name);
        zip_file_set_mtime(zip, i, stamp, 0);
        zip_file_extra_field_delete(zip, i, ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    }
    if (zip_close(zip) < 0) fail("closing");
    std::string bytes;
    if (zip_source_open(buffer) < 0) {
        zip_source_free(buffer);
        throw QBBindEPUBError::zipCreationFailed("Archive create failed: the archive could not be read back");
    }
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    const auto read = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    if (read < 0 || static_cast<std::size_t>(read) != bytes.size())
        throw QBBindEPUBError::zipCreationFailed("Archive create failed: the archive could not be read back");
    return bytes;
}

}  // namespace

std::string QBBindEPUBBuilder::bookIdentifier(std::string_view seed) {
    auto fnv1a = [&](std::uint64_t hash) {
        for (unsigned char c : seed) {
            hash ^= c;
            hash *= 0x100000001b3ULL;
        }
        return hash;
    };
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(fnv1a(0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(fnv1a(0x14650fb0739d0383ULL)));
    const std::string h(hex);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
}

std::string QBBindEPUBBuilder::identifierSeed(std::string_view title) { return "quillbook-bind:" + std::string(title); }

std::optional<std::string> QBBindEPUBBuilder::mediaType(std::string_view extension) {
    const std::string e = lowerText(extension);
    if (e == "png") return "image/png";
    if (e == "jpg" || e == "jpeg") return "image/jpeg";
    if (e == "gif") return "image/gif";
    if (e == "webp") return "image/webp";
    if (e == "svg") return "image/svg+xml";
    if (e == "tif" || e == "tiff") return "image/tiff";
    return std::nullopt;
}

std::optional<std::string> QBBindEPUBBuilder::extension(std::string_view mediaType) {
    const std::string t = lowerText(mediaType);
    if (t == "image/png") return "png";
    if (t == "image/jpeg" || t == "image/jpg") return "jpg";
    if (t == "image/gif") return "gif";
    if (t == "image/webp") return "webp";
    if (t == "image/svg+xml") return "svg";
    if (t == "image/tiff") return "tiff";
    return std::nullopt;
}

bool QBBindEPUBBuilder::isCoreImageType(std::string_view mediaType) {
    // The core image types of EPUB 3.2, which every reading system must show without a fallback.
    const std::string t = lowerText(mediaType);
    return t == "image/png" || t == "image/jpeg" || t == "image/gif" || t == "image/svg+xml";
}

std::vector<QBBindEPUBBuilder::StructuralH1Opening> QBBindEPUBBuilder::structuralOpenings(std::string_view html) {
    static const std::regex opening(R"re(<h1\b[^>]*\bclass="bind-(chapter|part)"[^>]*>)re", std::regex::icase);
    static const std::regex id(R"re(\bid="([^"]*)")re");
    std::vector<StructuralH1Opening> out;
    for (std::cregex_iterator it(html.data(), html.data() + html.size(), opening), end; it != end; ++it) {
        StructuralH1Opening o;
        o.kind = (*it)[1].str() == "part" ? StructuralH1Kind::part : StructuralH1Kind::chapter;
        o.range = {static_cast<std::size_t>(it->position(0)), static_cast<std::size_t>(it->length(0))};
        std::cmatch m;
        const std::string tag = it->str(0);
        if (std::regex_search(tag.c_str(), m, id)) o.existingID = m[1].str();
        out.push_back(std::move(o));
    }
    return out;
}

std::string QBBindEPUBBuilder::bodyOf(std::string_view html) {
    const std::string folded = lowerText(html);
    std::size_t open = std::string::npos;
    for (std::size_t at = folded.find("<body"); at != std::string::npos; at = folded.find("<body", at + 1)) {
        const char next = at + 5 < folded.size() ? folded[at + 5] : '\0';
        if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
            open = at;
            break;
        }
    }
    const auto close = folded.rfind("</body>");
    if (open == std::string::npos || close == std::string::npos) throw QBBindEPUBError::missingHTMLBody();
    const auto start = folded.find('>', open);
    if (start == std::string::npos || start > close) throw QBBindEPUBError::missingHTMLBody();
    return std::string(html.substr(start + 1, close - start - 1));
}

QBBindEPUBBuilder::Book QBBindEPUBBuilder::build(const Input& input) {
    const std::string body = bodyOf(input.html);
    ImagePacker packer(input.collectionRoot);
    QBBindXHTML::Options options;
    options.wrapStructuralSections = true;
    options.image = [&](const std::string& src, const std::string& alt) { return packer.decide(src, alt); };
    options.keepHref = [](const std::string& href) {
        const std::string h = lowerText(href);
        return h.starts_with("#") || h.starts_with("http://") || h.starts_with("https://") || h.starts_with("mailto:");
    };
    QBBindXHTML::Result converted;
    try {
        converted = QBBindXHTML::convert(body, options);
    } catch (const QBBindXHTMLError& e) {
        throw QBBindEPUBError::xhtmlConversionFailed(e.what());
    }

    Book book;
    for (auto& heading : converted.headings)
        book.toc.push_back({heading.kind == QBBindXHTML::StructuralKind::part ? StructuralH1Kind::part : StructuralH1Kind::chapter,
                            heading.title, heading.id});
    book.images = std::move(packer.images_);
    book.identifier = bookIdentifier(identifierSeed(input.title));

    const std::string content = xhtmlHead(input.title, input.language, true) + "<body>\n" + converted.xhtml + "\n</body>\n</html>\n";
    const std::string nav = navigationDocument(book.toc, input.title, input.language);
    try {
        QBBindXHTML::requireWellFormed(content);
        QBBindXHTML::requireWellFormed(nav);
    } catch (const QBBindXHTMLError& e) {
        throw QBBindEPUBError::xhtmlConversionFailed(e.what());
    }
    const std::string mimetype = "application/epub+zip";
    const std::string container = containerDocument();
    const std::string package = packageDocument(book.identifier, input.title, input.author, input.language, book.images);
    const std::string css = input.css.empty() ? QBBindCSSGenerator::css(input.spec, {}, QBBindCSSGenerator::Media::reflowable) : input.css;

    std::vector<std::pair<std::string, const std::string*>> entries{{"mimetype", &mimetype},
                                                                    {"META-INF/container.xml", &container},
                                                                    {"OEBPS/content.opf", &package},
                                                                    {"OEBPS/nav.xhtml", &nav},
                                                                    {"OEBPS/content.xhtml", &content},
                                                                    {"OEBPS/style.css", &css}};
    for (const auto& image : book.images) entries.emplace_back("OEBPS/" + image.archivePath, &image.data);
    book.archive = archive(entries);
    return book;
}

QBBindEPUBBuilder::Book QBBindEPUBBuilder::write(const Input& input, const fs::path& destination) {
    Book book = build(input);
    QBAtomicFile::write(destination, book.archive);
    return book;
}
