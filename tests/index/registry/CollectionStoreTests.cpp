#include "QBCore/index/registry/QBCollectionModeChoice.hpp"
#include "QBCore/index/collection/QBCollectionPath.hpp"
#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "QBCore/index/registry/QBModelContainer.hpp"
#include "QBCore/platform/QBAtomicFile.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/platform/QBPaths.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "support/QBTestSupport.hpp"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

namespace fs = std::filesystem;
using RejectionKind = FolderRejection::Kind;

namespace {

QBInstant atSeconds(std::int64_t seconds) { return QBInstant(std::chrono::seconds(seconds)); }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CollectionStoreTest : public ::testing::Test {
protected:
    QBTempHome home;
    QBScopedClock clock{atSeconds(1'714'555'800), "UTC"};
    QBCollectionStore store;

    QBCollectionRecord record(const std::string& name) {
        QBCollectionRecord r;
        r.name = name;
        r.path = (home.path() / "notes" / name).string();
        return r;
    }
};

}  // namespace

TEST_F(CollectionStoreTest, RegistryRoundTripsThroughTheFileAndItsMirror) {
    QBCollectionRecord full = record("Full");
    full.collectionDescription = "everything set";
    full.isCloudSynced = true;
    full.mode = QBCollectionMode::readOnly;
    full.iconName = "book";
    full.tintColorHex = "#FF8800";
    full.lastOpenedDate = atSeconds(1'714'600'000);
    full.noteCount = 42;
    full.bookmarkData = std::string("\x00\x01\xfe\xff grant", 10);
    full.userAcceptedRisk = true;
    QBCollectionRecord bare = record("Bare");
    bare.mode = QBCollectionMode::compatible;
    store.add(full);
    store.add(bare);
    store.setActive(bare.id);

    const std::string text = readFile(QBCollectionPath::registryFile());
    EXPECT_EQ(readFile(QBCollectionPath::mirrorFile()), text);
    auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j.size(), 2u);
    EXPECT_EQ(j["activeCollectionID"], bare.id.string());
    EXPECT_EQ(j["collections"][0]["bookmarkData"], "AAH+/yBncmFudA==");
    EXPECT_EQ(j["collections"][0]["createdDate"], "2024-05-01T09:30:00Z");
    EXPECT_EQ(j["collections"][1]["mode"], "compatible");
    EXPECT_FALSE(j["collections"][1].contains("iconName"));  // absent optionals are omitted
    EXPECT_NE(text.find("\n  \"activeCollectionID\""), std::string::npos);  // pretty, keys sorted
    EXPECT_LT(text.find("\"activeCollectionID\""), text.find("\"collections\""));

    QBCollectionStore again;
    again.load();
    EXPECT_EQ(again.collections(), store.collections());
    EXPECT_EQ(again.activeCollection()->name, "Bare");

    // Extensions read the mirror, which on Linux is the registry in the configuration folder.
    EXPECT_EQ(QBCollectionPath::mirrorFile(), QBCollectionPath::registryFile());
    EXPECT_EQ(QBCollectionPath::registryFile(), home.path() / ".config" / "quillbook" / "collections.json");
    QBCollectionStore extension;
    extension.isExtension = true;
    extension.load();
    EXPECT_EQ(extension.collections(), store.collections());
}

TEST_F(CollectionStoreTest, RegistryFollowsXDGConfigHome) {
    setenv("XDG_CONFIG_HOME", (home.path() / "cfg").c_str(), 1);
    EXPECT_EQ(QBCollectionPath::registryFile(), home.path() / "cfg" / "quillbook" / "collections.json");
    setenv("XDG_CONFIG_HOME", "", 1);  // empty counts as unset
    EXPECT_EQ(QBCollectionPath::registryFile(), home.path() / ".config" / "quillbook" / "collections.json");
}

// A registry left where earlier versions kept it moves once to the configuration folder, and a
// registry already there is never replaced.
TEST_F(CollectionStoreTest, LegacyRegistryMovesOnceAndNeverOverwrites) {
    const fs::path data = home.path() / ".local" / "share" / "Quillbook" / "collections.json";
    const fs::path group = home.path() / ".config" / "quillbook" / "group.com.quillbook.shared" / "collections.json";
    const fs::path current = QBCollectionPath::registryFile();
    const auto registry = [&](const std::string& name) {
        QBCollectionRecord r = record(name);
        return "{\"collections\": [" + r.toJSON().dump() + "]}";
    };
    struct Case {
        const char* what;
        std::optional<std::string> data, group, current;
        bool moved;
        std::string expected;  // the registry's name after loading
        bool dataLeft, groupLeft;
    };
    const std::string a = registry("A"), b = registry("B"), c = registry("C");
    const std::vector<Case> cases = {
        {"data folder only", a, {}, {}, true, "A", false, false},
        {"group folder only", {}, b, {}, true, "B", false, false},
        {"both, the same bytes", a, a, {}, true, "A", false, false},
        {"both, different bytes", a, b, {}, true, "A", false, true},
        {"new one already there", a, b, c, false, "C", true, true},
    };
    for (const auto& k : cases) {
        for (const auto& [file, bytes] : {std::pair{data, k.data}, {group, k.group}, {current, k.current}}) {
            fs::remove(file);
            if (!bytes) continue;
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << *bytes;
        }
        QBCollectionStore s;
        s.load();
        ASSERT_EQ(s.collections().size(), 1u) << k.what;
        EXPECT_EQ(s.collections()[0].name, k.expected) << k.what;
        EXPECT_EQ(fs::exists(data), k.dataLeft) << k.what;
        EXPECT_EQ(fs::exists(group), k.groupLeft) << k.what;
        if (k.moved) {
            EXPECT_EQ(readFile(current), *(k.data ? k.data : k.group)) << k.what;
        }
        if (k.current) {
            EXPECT_EQ(readFile(current), *k.current) << k.what;
        }
        if (k.groupLeft) {
            EXPECT_EQ(readFile(group), *k.group) << k.what;
        }
        EXPECT_FALSE(QBCollectionStore::moveLegacyRegistry()) << k.what << ": moved twice";
    }
    // With the old folder gone empty, nothing named after the other platform is left behind.
    fs::remove_all(group.parent_path());
    fs::create_directories(group.parent_path());
    std::ofstream(group, std::ios::binary) << b;
    fs::remove(current);
    fs::remove(data);
    EXPECT_TRUE(QBCollectionStore::moveLegacyRegistry());
    EXPECT_EQ(readFile(current), b);
    EXPECT_FALSE(fs::exists(group.parent_path()));
}

TEST_F(CollectionStoreTest, UndecodableRegistryIsBackedUpBeforeItIsReplaced) {
    const std::vector<std::string> broken = {
        "{ not json",
        R"({"collections": [{"id": "nope"}]})",
        R"({"collections": [], "activeCollectionID": 7})",
    };
    for (const auto& bytes : broken) {
        QBTempDir scratch;
        fs::create_directories(QBCollectionPath::registryFile().parent_path());
        std::ofstream(QBCollectionPath::registryFile(), std::ios::binary) << bytes;
        QBCollectionStore s;
        s.load();
        EXPECT_TRUE(s.collections().empty()) << bytes;
        s.ensureDefaultCollection();
        const fs::path backup = QBCollectionPath::registryFile().string() + ".20240501T093000Z.bak";
        EXPECT_EQ(readFile(backup), bytes);
        EXPECT_EQ(s.collections().size(), 1u);
        fs::remove(backup);
    }
}

TEST_F(CollectionStoreTest, AFailedWriteKeepsThePreviousRegistryOnDiskAndInMemory) {
    store.add(record("First"));
    const std::string before = readFile(QBCollectionPath::registryFile());
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 64;  // every write past 64 bytes now fails with EFBIG, as on a full disk
    setrlimit(RLIMIT_FSIZE, &tiny);
    EXPECT_THROW(store.add(record("Second")), QBFileError);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(readFile(QBCollectionPath::registryFile()), before);
    ASSERT_EQ(store.collections().size(), 1u);
    EXPECT_EQ(store.collections()[0].name, "First");
    for (auto& entry : fs::directory_iterator(QBCollectionPath::registryFile().parent_path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

TEST_F(CollectionStoreTest, EditsRefuseUnknownAndDuplicateCollections) {
    QBCollectionRecord a = record("A");
    store.add(a);
    EXPECT_THROW(store.add(a), QBCollectionStoreError);
    QBCollectionRecord samePlace = record("A");
    EXPECT_THROW(store.add(samePlace), QBCollectionStoreError);
    EXPECT_THROW(store.remove(QBUUID::random()), QBCollectionStoreError);
    EXPECT_THROW(store.setActive(QBUUID::random()), QBCollectionStoreError);
    a.name = "Renamed";
    store.update(a);
    EXPECT_EQ(store.collection(a.id)->name, "Renamed");
}

TEST_F(CollectionStoreTest, RemovingACollectionDeletesItsStoreFiles) {
    QBCollectionRecord a = record("A"), never = record("Never opened");
    store.add(a);
    store.add(never);
    const fs::path file = QBCollectionPath::storeFile(a.id);
    fs::create_directories(file.parent_path());
    for (const char* suffix : {"", "-shm", "-wal"}) std::ofstream(file.string() + suffix) << "x";
    store.remove(a.id);
    for (const char* suffix : {"", "-shm", "-wal"}) EXPECT_FALSE(fs::exists(file.string() + suffix)) << suffix;
    EXPECT_NO_THROW(store.remove(never.id));
    EXPECT_TRUE(store.collections().empty());
}

TEST_F(CollectionStoreTest, DefaultCollectionIsCreatedOnceAndFoundByItsFlag) {
    auto def = store.ensureDefaultCollection();
    EXPECT_TRUE(def.isDefault);
    EXPECT_EQ(def.name, "Quillbook");
    EXPECT_EQ(fs::path(def.path), QBPaths::documentsDirectory() / "Quillbook");
    EXPECT_TRUE(fs::is_directory(def.path));
    EXPECT_EQ(store.activeCollectionID(), def.id);

    // The user moved it: it is still the default, and no second one appears at the old place.
    def.path = (home.path() / "Elsewhere").string();
    store.update(def);
    EXPECT_EQ(store.ensureDefaultCollection().id, def.id);
    EXPECT_EQ(store.collections().size(), 1u);

    // A registry without a default but with an active collection keeps that one active.
    QBTempHome other;
    QBCollectionStore fresh;
    QBCollectionRecord work;
    work.name = "Work";
    work.path = (other.path() / "work").string();
    fresh.add(work);
    fresh.setActive(work.id);
    auto created = fresh.ensureDefaultCollection();
    EXPECT_EQ(fresh.collections().size(), 2u);
    EXPECT_EQ(fresh.activeCollectionID(), work.id);
    EXPECT_NE(created.id, work.id);
    // Removing the active collection hands over to the default.
    fresh.remove(work.id);
    EXPECT_EQ(fresh.activeCollectionID(), created.id);
}

TEST_F(CollectionStoreTest, SwitchingOpensTheStoreAndPosts) {
    QBCollectionRecord a = record("A");
    store.add(a);
    int posted = 0;
    QBObservation obs("com.quillbook.collectionDidSwitch", [&](const QBNotification&) { ++posted; });
    store.switchToCollection(a.id);
    EXPECT_EQ(store.activeCollectionID(), a.id);
    EXPECT_EQ(QBModelContainer::shared().activeCollectionID(), a.id);
    EXPECT_TRUE(fs::exists(QBCollectionPath::storeFile(a.id)));
    EXPECT_EQ(store.collectionRoot(), fs::path(a.path));
    EXPECT_EQ(store.attachmentsFolder(), fs::path(a.path) / ".attachments");
    EXPECT_EQ(posted, 1);
}

TEST(CollectionFolderCheck, MessagesAreTheSystemsOwnTexts) {
    struct Case { FolderRejection rejection; const char* message; };
    const Case cases[] = {
        {{RejectionKind::systemPath, "/usr"}, "The path “/usr” is a system directory and cannot be used as a collection."},
        {{RejectionKind::broadUserDirectory, "Documents"},
         "“Documents” contains too many unrelated files. Choose a subfolder instead, or create a new collection inside it."},
        {{RejectionKind::tooManyNonMarkdownFiles, {}, 101}, "This folder contains 101+ non-Markdown files. It doesn’t look like a notes collection."},
        {{RejectionKind::containsExecutables, {}, 5},
         "This folder contains 5+ executable files. It appears to be a software project, not a notes collection."},
        {{RejectionKind::tooLargeNonMarkdownContent, {}, 500},
         "This folder contains 500 MB+ of non-Markdown content. It doesn’t look like a notes collection."},
        {{RejectionKind::isDevelopmentProject, "Cargo.toml"}, "This folder contains “Cargo.toml” — it’s a software project, not a notes collection."},
        {{RejectionKind::isGitRepo}, "This folder is a Git repository. Use a subfolder instead, or create a new collection."},
        {{RejectionKind::isXcodeProject}, "This folder contains an Xcode project. It’s a software project, not a notes collection."},
        {{RejectionKind::isNodeProject}, "This folder contains a Node.js project (package.json). It’s a software project, not a notes collection."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rejection.description(), c.message);
}

TEST(CollectionFolderCheck, LocationsAreCheckedBeforeContent) {
    QBTempHome home;
    const fs::path h = home.path();
    fs::create_directories(h / "Documents/Notes");
    fs::create_directories(h / "Library/Caches");
    fs::create_directories(h / "real");
    fs::create_directory_symlink(h / "Documents", h / "docs-link");
    struct Case { fs::path path; std::optional<FolderRejection> expected; };
    const Case cases[] = {
        {"/", FolderRejection{RejectionKind::systemPath, "/"}},
        {"/usr/", FolderRejection{RejectionKind::systemPath, "/usr"}},
        {"/lib", FolderRejection{RejectionKind::systemPath, "/lib"}},
        {"/home", FolderRejection{RejectionKind::systemPath, "/home"}},
        {"/proc/self", FolderRejection{RejectionKind::systemPath, "/proc"}},
        {"/Volumes", FolderRejection{RejectionKind::systemPath, "/Volumes"}},
        {"/Volumes/USB/Notes", std::nullopt},
        {h / "Library/Caches", FolderRejection{RejectionKind::systemPath, "Library/Caches"}},
        {h / "Library/Mobile Documents/x", std::nullopt},
        {h / "Documents", FolderRejection{RejectionKind::broadUserDirectory, "Documents"}},
        {h / "docs-link", FolderRejection{RejectionKind::broadUserDirectory, "Documents"}},  // symbolic links resolved
        {h / "Documents/Notes", std::nullopt},
        {h, FolderRejection{RejectionKind::broadUserDirectory, h.filename().string()}},
        {h / "real", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QBFolderCheck::validate(c.path), c.expected) << c.path;
}

TEST(CollectionFolderCheck, ProjectMarkersAndContentLimits) {
    auto check = [](const std::function<void(QBTempDir&)>& fill) {
        QBTempDir dir;
        fill(dir);
        return QBFolderCheck::validate(dir.path());
    };
    auto files = [](QBTempDir& d, int n, const std::string& prefix, const std::string& ext) {
        for (int i = 0; i < n; ++i) d.write(prefix + std::to_string(i) + ext, "x");
    };
    auto executables = [](QBTempDir& d, int n) {
        for (int i = 0; i < n; ++i) {
            d.write("bin/tool" + std::to_string(i), "#!/bin/sh");
            fs::permissions(d / ("bin/tool" + std::to_string(i)), fs::perms::owner_all);
        }
    };
    EXPECT_EQ(check([](QBTempDir& d) { d.write(".git/HEAD", "ref"); d.write("package.json", "{}"); }), FolderRejection{RejectionKind::isGitRepo});
    EXPECT_EQ(check([](QBTempDir& d) { d.write("App.xcodeproj/project.pbxproj", ""); }), FolderRejection{RejectionKind::isXcodeProject});
    EXPECT_EQ(check([](QBTempDir& d) { d.write("package.json", "{}"); }), FolderRejection{RejectionKind::isNodeProject});
    EXPECT_EQ(check([](QBTempDir& d) { d.write("go.mod", ""); }), (FolderRejection{RejectionKind::isDevelopmentProject, "go.mod"}));
    EXPECT_EQ(check([](QBTempDir& d) { d.write("pyproject.toml", ""); }), (FolderRejection{RejectionKind::isDevelopmentProject, "Python project"}));
    EXPECT_EQ(check([](QBTempDir& d) { d.write("CMakeLists.txt", ""); }),
              (FolderRejection{RejectionKind::isDevelopmentProject, "Makefile/CMake project"}));

    EXPECT_EQ(check([&](QBTempDir& d) { executables(d, 4); }), std::nullopt);
    EXPECT_EQ(check([&](QBTempDir& d) { executables(d, 5); }), (FolderRejection{RejectionKind::containsExecutables, {}, 5}));
    EXPECT_EQ(check([&](QBTempDir& d) { files(d, 3, "lib", ".so"); d.write("x.dylib", ""); d.write("y.exe", ""); }),
              (FolderRejection{RejectionKind::containsExecutables, {}, 5}));
    // Notes copied from a FAT stick carry execute bits; they are still notes.
    EXPECT_EQ(check([&](QBTempDir& d) {
                  files(d, 10, "note", ".md");
                  for (int i = 0; i < 10; ++i) fs::permissions(d / ("note" + std::to_string(i) + ".md"), fs::perms::owner_all);
              }),
              std::nullopt);

    EXPECT_EQ(check([&](QBTempDir& d) { files(d, 100, "img", ".png"); }), std::nullopt);
    EXPECT_EQ(check([&](QBTempDir& d) { files(d, 101, "img", ".png"); }), (FolderRejection{RejectionKind::tooManyNonMarkdownFiles, {}, 101}));
    // The collection's own folders are not foreign content.
    EXPECT_EQ(check([&](QBTempDir& d) {
                  files(d, 60, ".attachments/img", ".png");
                  files(d, 60, ".queries/q", ".json");
                  files(d, 60, ".trash/old", ".txt");
                  files(d, 50, "note", ".md");
              }),
              std::nullopt);

    auto sized = [](std::uintmax_t bytes) {
        return [bytes](QBTempDir& d) {
            d.write("video.mov", "");
            fs::resize_file(d / "video.mov", bytes);  // sparse: no disk used
        };
    };
    EXPECT_EQ(check(sized(524'288'000)), (FolderRejection{RejectionKind::tooLargeNonMarkdownContent, {}, 500}));
    EXPECT_EQ(check(sized(524'287'999)), std::nullopt);
}

TEST(CollectionCommand, CheckListAndErrors) {
    QBTempHome home;
    fs::create_directories(home.path() / "notes");
    auto run = [&](const std::string& args, int& status) {
        std::string cmd = "HOME='" + home.path().string() + "' " QB_QUILLBOOK_BINARY " collections " + args + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        status = ::pclose(p);
        return out;
    };
    int status = 0;
    EXPECT_EQ(run("check '" + (home.path() / "notes").string() + "'", status), "ok\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("check '" + (home.path() / "Documents").string() + "'", status),
              "quillbook: “Documents” contains too many unrelated files. Choose a subfolder instead, or create a new "
              "collection inside it.\n");
    EXPECT_NE(status, 0);
    std::string id = run("add '" + (home.path() / "notes").string() + "' --name Work", status);
    ASSERT_EQ(status, 0) << id;
    id.pop_back();
    run("use " + id, status);
    EXPECT_EQ(status, 0);
    auto list = nlohmann::json::parse(run("list --json", status));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["name"], "Work");
    EXPECT_EQ(list[1]["isActive"], true);
    EXPECT_EQ(list[0]["isActive"], false);
    EXPECT_NE(run("use 00000000-0000-4000-8000-000000000000", status).find("No collection has the id"), std::string::npos);
    EXPECT_NE(status, 0);
}

// A folder is offered as `quillbook` only when no note there would be rewritten by adoption.
TEST(CollectionModeChoice, DefaultModeFollowsWhetherNotesCarryOurIdentity) {
    const std::string ours = "---\nid: 7D3C9E1A-2B4F-4C6D-8E0F-1A2B3C4D5E6F\ncreated: 2024-01-02T03:04:05Z\n---\nbody\n";
    const std::string plain = "# Plain\ntext\n";
    const std::string otherTool = "---\nid: 20230101120000\ntitle: Theirs\n---\nbody\n";
    const std::string idWithoutCreated = "---\nid: 7D3C9E1A-2B4F-4C6D-8E0F-1A2B3C4D5E6F\n---\nbody\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        QBCollectionMode mode;
        std::vector<std::string> withoutIdentity;
        std::vector<std::string> foreignIdentity = {};
    };
    const std::vector<Case> cases = {
        {"empty folder", {}, QBCollectionMode::quillbook, {}},
        {"only our notes, one in a sub-folder", {{"a.md", ours}, {"sub/b.md", ours}}, QBCollectionMode::quillbook, {}},
        {"a plain note among ours", {{"a.md", ours}, {"sub/plain.md", plain}}, QBCollectionMode::compatible, {"sub/plain.md"}},
        {"another tool's id", {{"theirs.md", otherTool}}, QBCollectionMode::compatible, {}, {"theirs.md"}},
        {"our id but no creation", {{"half.md", idWithoutCreated}}, QBCollectionMode::compatible, {"half.md"}},
        {"no notes, only other files", {{"notes.txt", plain}, {".obsidian/x.md", plain}}, QBCollectionMode::quillbook, {}},
        {"a note that is not UTF-8", {{"bad.md", "caf\xe9\n"}}, QBCollectionMode::quillbook, {}},
    };
    for (const auto& c : cases) {
        QBTempDir folder;
        for (const auto& [name, bytes] : c.files) folder.write(name, bytes);
        const auto survey = QBCollectionModeChoice::survey(folder.path());
        EXPECT_EQ(QBCollectionModeChoice::defaultMode(survey), c.mode) << c.what;
        std::vector<std::string> names;
        for (const auto& p : survey.withoutIdentity) names.push_back(p.string());
        EXPECT_EQ(names, c.withoutIdentity) << c.what;
        names.clear();
        for (const auto& p : survey.foreignIdentity) names.push_back(p.string());
        EXPECT_EQ(names, c.foreignIdentity) << c.what;
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(folder.read(name), bytes) << c.what << ": " << name << " changed";
    }
}
