#include "QBCore/index/collection/QBHiddenDirReconciler.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBFileMove.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace fs = std::filesystem;
using MoveKind = QBHiddenDirReconciler::Move::Kind;

namespace {
constexpr const char* kLog = "HiddenDirReconciler";
constexpr const char* kDesktopMetadata = ".DS_Store";

std::string quoted(const fs::path& p) { return "“" + p.string() + "”"; }

struct Fork {
    std::string name;
    std::string canonical;
    std::string number;  // digits, compared by value
};

// Files (and links) inside a fork, relative to it, in a stable order. Folders are walked, never
// followed through links; desktop metadata files do not count.
std::vector<fs::path> itemsOf(const fs::path& fork) {
    std::vector<fs::path> items;
    std::error_code ec;
    fs::recursive_directory_iterator it(fork, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        const auto status = it->symlink_status(sec);
        if (sec || fs::is_directory(status)) continue;
        if (it->path().filename() == kDesktopMetadata) continue;
        items.push_back(it->path().lexically_relative(fork));
    }
    std::sort(items.begin(), items.end());
    return items;
}

bool lexists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    const auto sa = fs::symlink_status(a, ea), sb = fs::symlink_status(b, eb);
    if (ea || eb) return false;
    if (fs::is_symlink(sa) || fs::is_symlink(sb)) {
        if (!fs::is_symlink(sa) || !fs::is_symlink(sb)) return false;
        return fs::read_symlink(a, ea) == fs::read_symlink(b, eb) && !ea && !eb;
    }
    if (!fs::is_regular_file(sa) || !fs::is_regular_file(sb)) return false;
    if (fs::file_size(a, ea) != fs::file_size(b, eb) || ea || eb) return false;
    try {
        return QBAtomicFile::read(a) == QBAtomicFile::read(b);
    } catch (const QBFileError&) {
        return false;
    }
}

// Creates `folder` (and its parents) unless its container cannot be read. Returns the reason
// when the folder is not there afterwards.
std::optional<std::string> ensureDirectoryExists(const fs::path& folder) {
    if (fs::is_directory(folder)) return std::nullopt;
    fs::path container = folder.parent_path();
    while (!container.empty() && !lexists(container) && container != container.parent_path())
        container = container.parent_path();
    if (::access(container.c_str(), R_OK | X_OK) != 0) {
        QB_LOG_NOTICE(kLog, "ensureDirectoryExists: container unreadable, skipping create of %{public}s", folder.c_str());
        return quoted(container) + " cannot be read";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "could not create " + quoted(folder) + ": " + ec.message();
    return std::nullopt;
}
}  // namespace

std::string QBHiddenDirReconciler::Move::rawValue(MoveKind kind) {
    switch (kind) {
        case MoveKind::moved: return "moved";
        case MoveKind::deletedDuplicate: return "deletedDuplicate";
        case MoveKind::recoveredCollision: return "recoveredCollision";
    }
    return "moved";
}

std::size_t QBHiddenDirReconciler::Report::count(Move::Kind kind) const {
    return static_cast<std::size_t>(std::count_if(moves.begin(), moves.end(), [&](const Move& m) { return m.kind == kind; }));
}

const std::set<std::string>& QBHiddenDirReconciler::reconciledFolderNames() { return QBCollectionFolders::forkable(); }

std::optional<std::string> QBHiddenDirReconciler::canonicalFolderName(std::string_view folderName) {
    const auto space = folderName.rfind(' ');
    if (space == std::string_view::npos || space + 1 == folderName.size()) return std::nullopt;
    const auto number = folderName.substr(space + 1);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const std::string canonical(folderName.substr(0, space));
    if (!reconciledFolderNames().contains(canonical)) return std::nullopt;
    return canonical;
}

std::optional<fs::path> QBHiddenDirReconciler::recoveredPath(const fs::path& destination,
                                                             const std::function<bool(const fs::path&)>& taken) {
    const fs::path folder = destination.parent_path();
    const std::string stem = destination.stem().string();
    const std::string extension = destination.extension().string();
    for (int n = 1; n <= 10000; ++n) {
        const std::string marker = n == 1 ? " (recovered)" : " (recovered " + std::to_string(n) + ")";
        fs::path candidate = folder / (stem + marker + extension);
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

QBHiddenDirReconciler::Report QBHiddenDirReconciler::reconcile(const fs::path& root, bool dryRun) {
    Report report;

    std::vector<Fork> forks;
    std::error_code ec;
    fs::directory_iterator entries(root, ec);
    if (ec) report.errors.push_back("Could not list " + quoted(root) + ": " + ec.message());
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const std::string name = entries->path().filename().string();
        if (name == kDesktopMetadata) continue;
        std::error_code sec;
        if (!fs::is_directory(entries->symlink_status(sec)) || sec) continue;
        if (auto canonical = canonicalFolderName(name))
            forks.push_back({name, *canonical, name.substr(name.rfind(' ') + 1)});
    }
    std::sort(forks.begin(), forks.end(), [](const Fork& a, const Fork& b) {
        if (a.canonical != b.canonical) return a.canonical < b.canonical;
        if (a.number.size() != b.number.size()) return a.number.size() < b.number.size();
        return a.number < b.number;
    });

    QB_LOG_INFO(kLog, "Reconciling %d forked hidden dir(s)%{public}s", static_cast<int>(forks.size()),
                dryRun ? " (DRY RUN)" : "");

    // In a dry run nothing changes on disk, so what earlier steps would have put in place is
    // remembered here (destination → the file that would be there) for later forks to see.
    std::map<fs::path, fs::path> planned;
    auto taken = [&](const fs::path& p) { return planned.count(p) > 0 || lexists(p); };
    auto contentAt = [&](const fs::path& p) {
        auto it = planned.find(p);
        return it == planned.end() ? p : it->second;
    };
    auto move = [&](const fs::path& from, const fs::path& to) -> bool {
        if (dryRun) {
            planned[to] = from;
            return true;
        }
        if (auto why = ensureDirectoryExists(to.parent_path())) {
            report.errors.push_back("Could not move " + quoted(from) + " to " + quoted(to) + ": " + *why);
            return false;
        }
        if (int e = QBFileMove::renameNoReplace(from, to)) {
            report.errors.push_back("Could not move " + quoted(from) + " to " + quoted(to) + ": " + std::strerror(e));
            return false;
        }
        return true;
    };

    for (const Fork& fork : forks) {
        report.forksProcessed.push_back(fork.name);
        const fs::path forkDir = root / fork.name;
        const fs::path canonicalDir = root / fork.canonical;
        // A failure here shows up as one error per item that cannot be moved in.
        if (!dryRun && !lexists(canonicalDir)) ensureDirectoryExists(canonicalDir);

        std::size_t unmerged = 0;
        for (const fs::path& relative : itemsOf(forkDir)) {
            const fs::path from = forkDir / relative;
            const fs::path destination = canonicalDir / relative;
            if (!taken(destination)) {
                if (move(from, destination)) report.moves.push_back({from, destination, MoveKind::moved});
                else ++unmerged;
            } else if (sameContent(from, contentAt(destination))) {
                std::error_code rec;
                if (!dryRun && !fs::remove(from, rec)) {
                    report.errors.push_back("Could not delete " + quoted(from) + ": " + rec.message());
                    ++unmerged;
                } else {
                    report.moves.push_back({from, destination, MoveKind::deletedDuplicate});
                }
            } else if (fork.canonical == QBCollectionFolders::daily) {
                QB_LOG_INFO(kLog, "%{public}s: differs from the existing daily note — left in the conflict copy for manual review ",
                            from.c_str());
                ++unmerged;
            } else if (auto recovered = recoveredPath(destination, taken)) {
                if (move(from, *recovered)) report.moves.push_back({from, *recovered, MoveKind::recoveredCollision});
                else ++unmerged;
            } else {
                report.errors.push_back("No free name for a recovered copy of " + quoted(from));
                ++unmerged;
            }
        }

        // Whatever could not be merged keeps the fork alive; desktop metadata does not.
        const std::size_t left = dryRun ? unmerged : itemsOf(forkDir).size();
        if (left == 0) {
            std::error_code rec;
            if (!dryRun) fs::remove_all(forkDir, rec);
            if (rec) report.errors.push_back("Could not remove " + quoted(forkDir) + ": " + rec.message());
            else report.forksRemoved.push_back(fork.name);
        } else {
            QB_LOG_INFO(kLog, "%{public}s: left in place — %d unmerged item(s)", forkDir.c_str(), static_cast<int>(left));
        }
    }

    QB_LOG_INFO(kLog, "Reconcile done: moved=%d dupes=%d recovered=%d forksRemoved=%d errors=%d",
                static_cast<int>(report.count(MoveKind::moved)), static_cast<int>(report.count(MoveKind::deletedDuplicate)),
                static_cast<int>(report.count(MoveKind::recoveredCollision)), static_cast<int>(report.forksRemoved.size()),
                static_cast<int>(report.errors.size()));
    return report;
}
