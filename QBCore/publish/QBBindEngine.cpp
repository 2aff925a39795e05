#include "QBCore/publish/QBBindEngine.hpp"

#include "QBCore/notefile/QBDocumentFile.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTagExtractor.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/publish/QBBindCSSGenerator.hpp"
#include "QBCore/publish/QBBindFilter.hpp"
#include "QBCore/publish/QBBindXHTML.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEngineLogCategory = "publish";

bool carries(const std::vector<std::string>& tags, const std::optional<std::string>& wanted) {
    if (!wanted || QBUnicode::trimmed(*wanted).empty()) return false;
    std::string key = QBUnicode::foldCase(QBUnicode::trimmed(*wanted));
    if (key.starts_with("#")) key.erase(0, 1);
    for (const auto& tag : tags) {
        const std::string t = QBUnicode::foldCase(tag);
        if (t == key || t.starts_with(key + "/")) return true;
    }
    return false;
}

std::map<std::string, std::string> propertiesOf(std::string_view text) {
    try {
        return QBFrontMatter::parse(text).frontMatter.userProperties;
    } catch (const QBSyncError&) {
    }
    if (auto salvaged = QBFrontMatter::salvage(text)) return salvaged->fields.userProperties;
    return {};
}

}  // namespace

std::string_view QBBindEngine::extension(QBBindOutputFormat format) {
    switch (format) {
        case QBBindOutputFormat::pdf: return "pdf";
        case QBBindOutputFormat::docx: return "docx";
        case QBBindOutputFormat::epub: return "epub";
        case QBBindOutputFormat::rtf: return "rtf";
        case QBBindOutputFormat::htmlBundle: return "html";
        case QBBindOutputFormat::markdownBundle: return "md";
        case QBBindOutputFormat::textBundle: return "textbundle";
    }
    return "epub";
}

std::string QBBindEngine::fileName(std::string_view pattern, const QBBindTokenContext& context, std::string_view ext) {
    // "{ext}" first, so a pattern's own text can never spell another token with it.
    std::string withExt;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i).starts_with("{ext}")) {
            withExt += ext;
            i += 5;
        } else {
            withExt += pattern[i++];
        }
    }
    std::string name = QBBindTokenResolver::expand(withExt, context, QBBindTokenResolver::Absent::empty);
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '-';
    auto isTrimmed = [](char c) { return c == ' ' || c == '.'; };
    while (!name.empty() && isTrimmed(name.front())) name.erase(0, 1);
    while (!name.empty() && isTrimmed(name.back())) name.pop_back();
    if (name.size() > 240) {
        std::size_t cut = 240;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        name.resize(cut);
    }
    const std::string suffix = "." + std::string(ext);
    if (name.empty() || name == std::string(ext) || name == suffix.substr(1)) return "Untitled" + suffix;
    return name;
}

QBBindNoteInput QBBindEngine::read(const fs::path& file, std::vector<std::string>* tags) {
    std::string text;
    try {
        text = QBAtomicFile::read(file);
        QBDocumentFile::requireUTF8(file, text);
    } catch (const std::exception& e) {
        throw QBBindEngineError("Cannot bind " + file.string() + ": " + e.what());
    }
    QBBindNoteInput input;
    input.noteTitle = QBDocumentFile::titleForFile(file);
    const auto properties = propertiesOf(text);
    for (const auto& [key, value] : properties)
        if (QBUnicode::foldCase(key) == "manuscript-role") {
            if (auto role = parseNoteRole(value)) input.role = *role;
            else QB_LOG_NOTICE(kEngineLogCategory, "[Bind] %{public}s: unknown manuscript-role \"%{public}s\", bound as a chapter", file.c_str(), value.c_str());
        }
    if (tags) {
        const auto extracted = QBTagExtractor::extract(QBBindFilter::stripFrontMatter(text)).tags;
        tags->assign(extracted.begin(), extracted.end());
    }
    input.body = std::move(text);
    return input;
}

QBBindEngine::Result QBBindEngine::bind(const Request& request) {
    if (request.format != QBBindOutputFormat::epub && request.format != QBBindOutputFormat::htmlBundle)
        throw QBBindEngineError("Binding to " + std::string(rawValue(request.format)) + " is not available here; use epub or html");
    const QBBindSpec& spec = request.spec;
    const bool needTags = spec.filters.skipNotesTagged || spec.frontMatter.includeNotesWithTag || spec.backMatter.includeNotesWithTag;

    std::vector<QBBindNoteInput> notes;
    for (const auto& file : request.notes) {
        std::vector<std::string> tags;
        QBBindNoteInput input = read(file, needTags ? &tags : nullptr);
        if (carries(tags, spec.filters.skipNotesTagged)) continue;
        if (carries(tags, spec.frontMatter.includeNotesWithTag)) input.role = QBBindNoteRole::frontMatter;
        else if (carries(tags, spec.backMatter.includeNotesWithTag)) input.role = QBBindNoteRole::endMatter;
        notes.push_back(std::move(input));
    }

    QBBindAssembler::Options options;
    options.converter = request.converter;
    options.language = request.language;
    options.progress = request.progress;
    options.context.tagName = request.tagName;
    options.context.author = request.author;
    options.context.locale = request.locale;
    options.context.date = QBNow();
    options.context.zoneID = QBClock::current()->timeZoneID();
    auto named = [&](const std::optional<std::string>& title) -> std::optional<QBBindNoteInput> {
        if (!title || QBUnicode::trimmed(*title).empty()) return std::nullopt;
        const std::string key = QBUnicode::foldCase(QBUnicode::trimmed(*title));
        for (auto it = notes.begin(); it != notes.end(); ++it)
            if (QBUnicode::foldCase(it->noteTitle) == key) {
                QBBindNoteInput found = std::move(*it);
                notes.erase(it);
                return found;
            }
        if (request.findNote)
            if (auto file = request.findNote(*title)) return read(*file);
        QB_LOG_NOTICE(kEngineLogCategory, "[Bind] no note titled \"%{public}s\": its page is left out", title->c_str());
        return std::nullopt;
    };
    options.named.copyright = named(spec.frontMatter.copyrightNote);
    options.named.dedication = named(spec.frontMatter.dedicationNote);
    options.named.epigraph = named(spec.frontMatter.epigraphNote);
    options.named.aboutAuthor = named(spec.backMatter.aboutAuthorNote);

    Result result;
    result.assembly = QBBindAssembler::assemble(notes, spec, options);
    QBBindTokenContext context = options.context;
    context.wordcount = result.assembly.wordCount;
    result.fileName = fileName(spec.output.filenamePattern, context, extension(request.format));

    if (request.format == QBBindOutputFormat::epub) {
        QBBindEPUBBuilder::Input input{result.assembly.html, spec, result.assembly.title, result.assembly.author,
                                       request.collectionRoot,
                                       QBBindCSSGenerator::css(spec, context, QBBindCSSGenerator::Media::reflowable), request.language};
        result.epub = QBBindEPUBBuilder::build(input);
        result.bytes = result.epub->archive;
        return result;
    }
    // One HTML file: the same safe, well-formed markup as the book, readable by HTML and XML tools.
    QBBindXHTML::Options xhtml;
    xhtml.wrapStructuralSections = true;
    QBBindXHTML::Result converted;
    try {
        converted = QBBindXHTML::convert(result.assembly.body, xhtml);
    } catch (const QBBindXHTMLError& e) {
        throw QBBindEngineError(std::string("Bind HTML: content failed conversion — ") + e.what());
    }
    const std::size_t bodyAt = result.assembly.html.find("<body>\n");
    result.bytes = result.assembly.html.substr(0, bodyAt + 7) + converted.xhtml + "\n</body>\n</html>\n";
    return result;
}
