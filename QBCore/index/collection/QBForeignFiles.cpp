#include "QBCore/index/collection/QBForeignFiles.hpp"

#include "QBCore/platform/QBDefaults.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {
std::set<std::string> ignoredNames() {
    std::set<std::string> out;
    if (auto v = QBDefaults::value("ignoredForeignFiles"); v && v->is_array())
        for (const auto& name : *v)
            if (name.is_string()) out.insert(name.get<std::string>());
    return out;
}

void appendList(std::string& out, const std::vector<std::string>& names) {
    const std::size_t shown = std::min<std::size_t>(names.size(), 8);
    for (std::size_t i = 0; i < shown; ++i) out += "\n" + names[i];
    if (names.size() > 8) out += "\n  … and " + std::to_string(names.size() - 8) + " more.";
}

void storeIgnored(const std::set<std::string>& names) {
    QBDefaults::set("ignoredForeignFiles", nlohmann::json(std::vector<std::string>(names.begin(), names.end())));
}
}  // namespace

// Plain-text formats an importer can turn into notes.
bool QBForeignFiles::isImportableText(const fs::path& file) {
    static const std::set<std::string> text = {"txt", "text", "markdown", "mdown", "mkd", "mkdn", "org"};
    std::string ext = file.extension().string();
    return ext.size() > 1 && text.count(QBUnicode::toLower(std::string_view(ext).substr(1))) > 0;
}

QBForeignFiles QBForeignFiles::find(const fs::path& root, bool includeIgnored) {
    QBForeignFiles result;
    const auto ignored = ignoredNames();
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code sec;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(sec)) continue;
        std::string ext = it->path().extension().string();
        if (QBUnicode::toLower(ext) == ".md") continue;
        QB_LOG_INFO("sync", "⚠️ Skipped (not .md): %{public}s", name.c_str());
        if (!includeIgnored && ignored.count(name)) continue;
        (isImportableText(it->path()) ? result.textFiles : result.otherFiles).push_back(name);
    }
    std::sort(result.textFiles.begin(), result.textFiles.end());
    std::sort(result.otherFiles.begin(), result.otherFiles.end());
    return result;
}

std::string QBForeignFiles::alertMessage() const {
    std::string out = "Unrecognised files were found in your Quillbook folder.\n";
    out += "\nText files that can be imported (" + std::to_string(textFiles.size()) + "):";
    appendList(out, textFiles);
    out += "\n\nNon-text files that do not belong (" + std::to_string(otherFiles.size()) + "):";
    appendList(out, otherFiles);
    out += "\n\nNon-text files cannot be used by Quillbook. Consider moving them out of the Quillbook folder to avoid clutter.";
    return out;
}

void QBForeignFiles::ignoreAll() const {
    auto names = ignoredNames();
    names.insert(textFiles.begin(), textFiles.end());
    names.insert(otherFiles.begin(), otherFiles.end());
    storeIgnored(names);
}

std::vector<std::string> QBForeignFiles::ignore(const fs::path& root, const std::vector<std::string>& names) {
    std::vector<std::string> wanted = names;
    if (wanted.empty()) {
        const auto shown = find(root);
        wanted = shown.textFiles;
        wanted.insert(wanted.end(), shown.otherFiles.begin(), shown.otherFiles.end());
    } else {
        const auto all = find(root, true);
        for (const auto& name : wanted) {
            const auto has = [&](const std::vector<std::string>& list) { return std::binary_search(list.begin(), list.end(), name); };
            if (!has(all.textFiles) && !has(all.otherFiles))
                throw QBForeignFilesError("“" + name + "” is not an unrecognised file in " + root.string());
        }
    }
    auto ignored = ignoredNames();
    std::vector<std::string> added;
    for (const auto& name : wanted)
        if (ignored.insert(name).second) added.push_back(name);
    if (!added.empty()) storeIgnored(ignored);
    return added;
}
