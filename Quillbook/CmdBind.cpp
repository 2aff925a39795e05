// quillbook bind — notes bound into a book (EPUB, one HTML file, or that file printed to PDF by
// headless Chromium) by a bind spec;
// quillbook spec list | show | save — the presets and the collection's own specs.
//
// The notes are those carrying a tag (with the tags below it, A to Z by title) or those named,
// in the order named (a title, an id or a note file's path). The book's file name comes from the
// spec's file name pattern unless -o names one; -o naming a folder puts it there.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"
#include "Quillbook/QBPDFPrinter.hpp"

#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/publish/QBBindEngine.hpp"
#include "QBCore/publish/QBBindSpecStore.hpp"
#include "QBCore/publish/QBBindThemes.hpp"

#include <unicode/locid.h>

#include <cstdio>
#include <iostream>

namespace QBCmdBind {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using OptionalPath = std::optional<fs::path>;

bool looksLikeFile(const std::string& argument) {
    std::error_code error;
    return argument.ends_with(".json") || fs::is_regular_file(argument, error);
}

QBBindSpec specFor(const fs::path& root, const std::string& argument) {
    if (looksLikeFile(argument)) {
        try {
            return QBBindSpec::decode(QBCLI::readTextFile(argument));
        } catch (const QBCommandError&) {
            throw;
        } catch (const std::exception& e) {
            throw QBCommandError(argument + ": " + e.what());
        }
    }
    try {
        return QBBindSpecStore(root).named(argument);
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
}

// ICU's default locale follows $LANG; "C" and "POSIX" are no language, so English then.
std::string userLocale() {
    const icu::Locale locale = icu::Locale::getDefault();
    const std::string language = locale.getLanguage();
    if (language.empty() || language == "c" || language == "en_us_posix") return "en_US";
    return locale.getName();
}

struct BindArguments {
    OptionalPath path;
    std::string tag;
    std::vector<std::string> notes;
    std::string spec = "Standard Manuscript";
    std::string format;
    std::string author;
    std::string output;
    bool json = false;
};

void bind(const BindArguments& a) {
    if (a.tag.empty() == a.notes.empty()) throw QBCommandError("Name the notes to bind: --tag TAG, or one or more notes");
    QBIndexSession session(a.path);
    session.refresh();
    auto& context = session.context();
    const fs::path root = session.record().path;

    QBBindEngine::Request request;
    request.collectionRoot = root;
    request.spec = specFor(root, a.spec);
    if (a.format.empty()) {
        request.format = request.spec.output.defaultFormat == QBBindOutputFormat::htmlBundle ? QBBindOutputFormat::htmlBundle
                                                                                              : QBBindOutputFormat::epub;
    } else if (a.format == "epub") {
        request.format = QBBindOutputFormat::epub;
    } else if (a.format == "html") {
        request.format = QBBindOutputFormat::htmlBundle;
    } else if (a.format == "pdf") {
        // The one HTML file, printed by Chromium once bound.
        request.format = QBBindOutputFormat::htmlBundle;
    } else {
        throw QBCommandError("Unknown format \"" + a.format + "\": use epub, html or pdf");
    }

    std::vector<std::string> titles;
    if (!a.tag.empty()) {
        std::string tag = a.tag.starts_with("#") ? a.tag.substr(1) : a.tag;
        request.tagName = tag;
        for (const auto& note : QBIndexListing::notes(context, {.tag = tag, .sort = QBIndexListing::NoteSort::title}))
            if (note.fileURL) request.notes.push_back(*note.fileURL);
        if (request.notes.empty()) throw QBCommandError("No notes carry the tag #" + tag + " in " + root.string());
    } else {
        for (const auto& name : a.notes) {
            std::error_code error;
            if (fs::is_regular_file(name, error)) {
                request.notes.push_back(fs::absolute(name));
                continue;
            }
            try {
                const QBNote note = QBIndexListing::findNote(context, name);
                if (!note.fileURL) throw QBCommandError("The note \"" + note.title + "\" has no file");
                request.notes.push_back(*note.fileURL);
            } catch (const QBListingError& e) {
                throw QBCommandError(e.what());
            }
        }
        // Without a tag, the first note names the book in the title page and the file name.
        request.tagName = QBBindEngine::read(request.notes.front()).noteTitle;
    }
    request.author = a.author;
    request.locale = userLocale();
    request.findNote = [&](const std::string& title) -> std::optional<fs::path> {
        try {
            return QBIndexListing::findNote(context, title).fileURL;
        } catch (const QBListingError&) {
            return std::nullopt;
        }
    };
    const bool progress = QBCLI::stdoutIsTerminal() && !a.json;
    if (progress)
        request.progress = [](std::size_t done, std::size_t total) {
            constexpr int width = 30;
            const int filled = total ? static_cast<int>(width * done / total) : width;
            std::printf("\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(), done, total);
            std::fflush(stdout);
        };

    QBBindEngine::Result result;
    try {
        result = QBBindEngine::bind(request);
    } catch (const std::exception& e) {
        if (progress) std::printf("\r%*s\r", 50, "");
        throw QBCommandError(e.what());
    }
    if (progress) std::printf("\r%*s\r", 50, "");
    if (a.format == "pdf") {
        try {
            result.bytes = QBPDFPrinter{}.print(result.bytes);
        } catch (const QBPDFError& e) {
            throw QBCommandError(e.what());
        }
        result.fileName = fs::path(result.fileName).replace_extension(".pdf").string();
    }

    fs::path destination = a.output.empty() ? fs::current_path() / result.fileName : fs::path(a.output);
    std::error_code error;
    if (!a.output.empty() && (fs::is_directory(destination, error) || a.output.ends_with("/"))) destination /= result.fileName;
    try {
        QBAtomicFile::write(destination, result.bytes);
    } catch (const std::exception& e) {
        throw QBCommandError("Cannot write " + destination.string() + ": " + e.what());
    }
    if (a.json) {
        json out = {{"file", destination.string()}, {"title", result.assembly.title}, {"wordCount", result.assembly.wordCount},
                    {"notes", request.notes.size()}, {"format", a.format.empty() ? std::string(QBBindEngine::extension(request.format)) : a.format}};
        json chapters = json::array();
        for (const auto& entry : result.assembly.toc)
            chapters.push_back({{"kind", entry.kind == QBBindTOCEntry::Kind::part ? "part" : "chapter"}, {"title", entry.title}});
        out["toc"] = chapters;
        return QBCLI::printJSON(out);
    }
    std::cout << "Bound " << request.notes.size() << (request.notes.size() == 1 ? " note" : " notes") << " ("
              << result.assembly.wordCount << " words) into " << destination.string() << "\n";
}

json specSummary(const QBBindSpec& spec, bool builtIn, const std::optional<fs::path>& file) {
    json out = {{"name", spec.name}, {"builtIn", builtIn}, {"theme", spec.theme}};
    if (spec.specDescription) out["description"] = *spec.specDescription;
    if (file) out["file"] = file->string();
    return out;
}

void listSpecs(const OptionalPath& path, bool asJSON) {
    const fs::path root = resolveCollectionFolder(path);
    const auto stored = QBBindSpecStore(root).list();
    if (asJSON) {
        json out = json::array();
        for (const auto& preset : QBBindSpec::presets()) out.push_back(specSummary(preset, true, std::nullopt));
        for (const auto& s : stored) out.push_back(specSummary(s.spec, false, s.file));
        return QBCLI::printJSON(out);
    }
    for (const auto& preset : QBBindSpec::presets())
        std::cout << preset.name << "  (built-in)  " << preset.specDescription.value_or("") << "\n";
    for (const auto& s : stored) std::cout << s.spec.name << "  " << s.spec.specDescription.value_or("") << "\n";
}

void showSpec(const OptionalPath& path, const std::string& name) {
    std::cout << QBBindSpec::encode(specFor(resolveCollectionFolder(path), name));
}

void saveSpec(const OptionalPath& path, const std::string& name, const std::string& file) {
    QBBindSpec spec;
    try {
        spec = QBBindSpec::decode(QBCLI::readTextFile(file));
    } catch (const QBCommandError&) {
        throw;
    } catch (const std::exception& e) {
        throw QBCommandError(file + ": " + e.what());
    }
    if (!QBBindThemes::css(spec.theme)) {
        std::string names;
        for (const auto& theme : QBBindThemes::all()) names += (names.empty() ? "" : ", ") + theme.id;
        throw QBCommandError(file + ": unknown theme \"" + spec.theme + "\" (the themes are " + names + ")");
    }
    try {
        std::cout << QBBindSpecStore(resolveCollectionFolder(path)).save(name, spec).string() << "\n";
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
}

QBCommandRegistration registration(230, [](CLI::App& app) {
    auto* b = app.add_subcommand("bind", "Bind notes into a book (EPUB or HTML) by a bind spec");
    auto args = std::make_shared<BindArguments>();
    auto path = std::make_shared<OptionalPath>();
    QBCLI::addPathOption(b, path);
    b->add_option("--tag", args->tag, "Bind the notes carrying this tag (and the tags below it), A to Z by title");
    b->add_option("NOTE", args->notes, "Notes to bind in this order: titles, ids or note files");
    b->add_option("--spec", args->spec, "A preset or saved spec by name, or a spec file (.json); default \"Standard Manuscript\"");
    b->add_option("--format", args->format, "epub, html or pdf (printed by Chromium; default: html when the spec says so, else epub)");
    b->add_option("--author", args->author, "The author's name for the title page, running heads and the book's metadata");
    b->add_option("-o,--output", args->output, "The file to write, or a folder for the spec's file name (default: here)");
    b->add_flag("--json", args->json, "Print what was written as JSON");
    b->callback([=] {
        BindArguments a = *args;
        a.path = *path;
        bind(a);
    });

    auto* spec = app.add_subcommand("spec", "Bind specs: the presets and the collection's own (.config/bindspecs)");
    spec->require_subcommand(1);
    auto* l = spec->add_subcommand("list", "List the presets and the saved specs");
    auto listPath = std::make_shared<OptionalPath>();
    auto listJSON = std::make_shared<bool>(false);
    QBCLI::addPathOption(l, listPath);
    l->add_flag("--json", *listJSON, "Print the list as JSON");
    l->callback([=] { listSpecs(*listPath, *listJSON); });

    auto* s = spec->add_subcommand("show", "Print a spec as JSON, every field included");
    auto showPath = std::make_shared<OptionalPath>();
    auto showName = std::make_shared<std::string>();
    QBCLI::addPathOption(s, showPath);
    s->add_option("NAME", *showName, "A preset or saved spec (letter case ignored), or a spec file")->required();
    s->callback([=] { showSpec(*showPath, *showName); });

    auto* v = spec->add_subcommand("save", "Save a spec file under a name in the collection (replaces one of that name)");
    auto savePath = std::make_shared<OptionalPath>();
    auto saveName = std::make_shared<std::string>();
    auto saveFile = std::make_shared<std::string>();
    QBCLI::addPathOption(v, savePath);
    v->add_option("NAME", *saveName, "The name to save it under")->required();
    v->add_option("FILE", *saveFile, "The spec as JSON (missing keys take their defaults)")->required();
    v->callback([=] { saveSpec(*savePath, *saveName, *saveFile); });
});

}  // namespace

}  // namespace QBCmdBind
