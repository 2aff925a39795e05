#include "QBCore/index/collection/QBFolderCheck.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBPaths.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using RejectionKind = FolderRejection::Kind;

std::string FolderRejection::description() const {
    const std::string n = std::to_string(count);
    switch (kind) {
    case RejectionKind::systemPath: return "The path “" + name + "” is a system directory and cannot be used as a collection.";
    case RejectionKind::broadUserDirectory:
        return "“" + name + "” contains too many unrelated files. Choose a subfolder instead, or create a new collection inside it.";
    case RejectionKind::tooManyNonMarkdownFiles:
        return "This folder contains " + n + "+ non-Markdown files. It doesn’t look like a notes collection.";
    case RejectionKind::containsExecutables:
        return "This folder contains " + n + "+ executable files. It appears to be a software project, not a notes collection.";
    case RejectionKind::tooLargeNonMarkdownContent:
        return "This folder contains " + n + " MB+ of non-Markdown content. It doesn’t look like a notes collection.";
    case RejectionKind::isDevelopmentProject: return "This folder contains “" + name + "” — it’s a software project, not a notes collection.";
    case RejectionKind::isGitRepo: return "This folder is a Git repository. Use a subfolder instead, or create a new collection.";
    case RejectionKind::isXcodeProject: return "This folder contains an Xcode project. It’s a software project, not a notes collection.";
    case RejectionKind::isNodeProject:
        return "This folder contains a Node.js project (package.json). It’s a software project, not a notes collection.";
    }
    return {};
}

namespace {

// The system folders of both platforms the registry may have come from. Only the folders
// themselves are refused (a notes folder under /srv or /mnt is fine); the kernel's virtual
// trees are refused whole, since walking them never ends or blocks on devices.
constexpr std::array kSystemPaths = {
    "/", "/System", "/Library", "/usr", "/bin", "/sbin", "/var", "/private", "/etc", "/tmp", "/Applications", "/Volumes",
    "/proc", "/sys", "/dev", "/boot", "/run", "/lib", "/lib64", "/opt", "/srv", "/mnt", "/media", "/home", "/root", "/snap",
};
constexpr std::array kVirtualTrees = {"/proc", "/sys", "/dev"};
constexpr std::array kHomeSystemFolders = {
    "Library", "Library/Application Support", "Library/Caches", "Library/Preferences", ".Trash", "Applications",
};
constexpr std::array kBroadFolders = {"Desktop", "Documents", "Downloads"};
constexpr std::array kExecutableExtensions = {"dylib", "so", "o", "a", "exe", "app", "framework"};

// Trailing slashes and "." / ".." are dropped; letter case is kept, because Linux file names
// are case-sensitive and "/USR" is not "/usr".
fs::path normalPath(const fs::path& p) {
    fs::path n = p.lexically_normal();
    std::string s = n.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

std::string lowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return QBUnicode::toLower(ext);
}

std::optional<FolderRejection> checkLocation(const std::vector<fs::path>& forms) {
    std::vector<fs::path> homes{normalPath(QBPaths::home())};
    std::error_code ec;
    if (auto resolved = fs::weakly_canonical(homes[0], ec); !ec) homes.push_back(normalPath(resolved));
    for (const auto& p : forms) {
        for (const char* s : kSystemPaths)
            if (p == fs::path(s)) return FolderRejection{RejectionKind::systemPath, s};
        for (const char* tree : kVirtualTrees)
            if (isWithin(p, tree)) return FolderRejection{RejectionKind::systemPath, tree};
        for (const auto& home : homes)
            for (const char* rel : kHomeSystemFolders)
                if (p == home / rel) return FolderRejection{RejectionKind::systemPath, rel};
    }
    for (const auto& p : forms) {
        for (const auto& home : homes) {
            for (const char* rel : kBroadFolders)
                if (p == home / rel) return FolderRejection{RejectionKind::broadUserDirectory, rel};
            // The home folder holds everything the user has; it is as broad as it gets.
            if (p == home) return FolderRejection{RejectionKind::broadUserDirectory, home.filename().string()};
        }
    }
    return std::nullopt;
}

std::optional<FolderRejection> checkProjectMarkers(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / ".git", ec))) return FolderRejection{RejectionKind::isGitRepo};
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());  // the same answer whatever order the disk lists them in
    for (const auto& name : names) {
        if (name.ends_with(".xcodeproj") || name.ends_with(".xcworkspace")) return FolderRejection{RejectionKind::isXcodeProject};
        if (name == "package.json") return FolderRejection{RejectionKind::isNodeProject};
        if (name == "Package.swift" || name == "Cargo.toml" || name == "go.mod") return FolderRejection{RejectionKind::isDevelopmentProject, name};
        if (name == "setup.py" || name == "pyproject.toml" || name == "requirements.txt")
            return FolderRejection{RejectionKind::isDevelopmentProject, "Python project"};
        if (name == "Makefile" || name == "CMakeLists.txt") return FolderRejection{RejectionKind::isDevelopmentProject, "Makefile/CMake project"};
    }
    return std::nullopt;
}

std::optional<FolderRejection> checkContent(const fs::path& folder) {
    // Every entry the walk visits counts toward its limit (folders too), but only files that are
    // not markdown count as foreign content.
    constexpr int kWalkLimit = 201;
    int entries = 0;
    std::int64_t foreign = 0, executables = 0;
    std::uint64_t bytes = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && entries < kWalkLimit; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec);
        if (it.depth() == 0 && fs::is_directory(st) &&
            std::find(QBCollectionFolders::all.begin(), QBCollectionFolders::all.end(), name) != QBCollectionFolders::all.end()) {
            // The collection's own stores are part of a collection, not foreign content.
            it.disable_recursion_pending();
            continue;
        }
        ++entries;
        const std::string ext = lowerExtension(p);
        const bool listedExtension = std::find(kExecutableExtensions.begin(), kExecutableExtensions.end(), ext) != kExecutableExtensions.end();
        if (fs::is_directory(st)) {
            if (listedExtension) ++executables;  // an .app or .framework bundle
            continue;
        }
        if (ext == "md") continue;  // a note is never an executable, whatever its mode bits say
        ++foreign;
        if (fs::is_regular_file(st)) {
            bytes += it->file_size(sec);
            const bool marked = (st.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
            if (marked || listedExtension) ++executables;
        } else if (listedExtension) {
            ++executables;
        }
    }
    if (executables > 4) return FolderRejection{RejectionKind::containsExecutables, {}, executables};
    if (bytes > 524'287'999ull) return FolderRejection{RejectionKind::tooLargeNonMarkdownContent, {}, static_cast<std::int64_t>(bytes >> 20)};
    if (foreign > 100) return FolderRejection{RejectionKind::tooManyNonMarkdownFiles, {}, foreign};
    return std::nullopt;
}

}  // namespace

std::optional<FolderRejection> QBFolderCheck::validate(const fs::path& folder) {
    std::vector<fs::path> forms{normalPath(folder)};
    std::error_code ec;
    if (auto resolved = fs::weakly_canonical(folder, ec); !ec && normalPath(resolved) != forms[0]) forms.push_back(normalPath(resolved));
    if (auto r = checkLocation(forms)) return r;
    const fs::path real = forms.back();
    if (auto r = checkProjectMarkers(real)) return r;
    return checkContent(real);
}

bool QBFolderCheck::isCloudSynced(const fs::path& folder) {
    // Linux reports no cloud-item attribute; only the path can tell.
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(folder, ec);
    return (ec ? folder : resolved).string().find("/Library/Mobile Documents/") != std::string::npos;
}

bool QBFolderCheck::isOnRemovableVolume(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // A partition has no flag of its own; its disk (the parent folder in sysfs) does.
    for (const char* flag : {"/removable", "/../removable"}) {
        std::ifstream in(device + flag);
        int value = 0;
        if (in >> value) return value == 1;
    }
    return false;
}

bool QBFolderCheck::looksLikeObsidianVault(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / ".obsidian", ec));
}

bool QBFolderCheck::looksLikeLogseqGraph(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / "logseq", ec));
}
