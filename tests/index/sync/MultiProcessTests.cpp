// Several quillbook processes on one collection at once: a `watch` keeps the index in step while
// other processes index, list and search it and files change underneath. Every process must
// succeed, a plain file must get exactly one identity, and the index must end up as a cold build
// of the same files would make it.
#include "support/QBTestSupport.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started quillbook process; its output goes to files so a full pipe never stalls it.
class Process {
public:
    Process(const fs::path& scratch, std::vector<std::string> args) {
        static std::atomic<int> counter{0};
        const int n = counter++;
        out_ = scratch / ("out" + std::to_string(n));
        err_ = scratch / ("err" + std::to_string(n));
        args.insert(args.begin(), "quillbook");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(QB_QUILLBOOK_BINARY, argv.data());
            ::_exit(127);
        }
    }
    void interrupt() const { ::kill(pid_, SIGINT); }
    Outcome wait() {
        Outcome r;
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(out_);
        r.err = slurp(err_);
        return r;
    }
    std::string outputSoFar() const { return slurp(out_); }

private:
    pid_t pid_ = -1;
    fs::path out_, err_;
};

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Written whole and renamed in, as editors and sync tools do, so no process reads half a file.
void writeAtomically(const fs::path& scratch, const fs::path& target, const std::string& bytes) {
    static std::atomic<int> counter{0};
    const fs::path temp = scratch / ("edit" + std::to_string(counter++));
    std::ofstream(temp, std::ios::binary) << bytes;
    fs::rename(temp, target);
}

std::string fixedNote(int i) {
    char id[40];
    std::snprintf(id, sizeof id, "0000%04d-1111-4222-8333-444455556666", i);
    return std::string("---\nid: ") + id + "\ncreated: 2025-01-0" + std::to_string(1 + i % 9) +
           "T10:00:00Z\n---\n# Note " + std::to_string(i) + "\n\nSome #topic" + std::to_string(i % 3) + " text linking [[Note " +
           std::to_string((i + 1) % 12) + "]].\n- [ ] task " + std::to_string(i) + " due:2025-02-01\n- [x] done " +
           std::to_string(i) + "\n";
}

std::string plainNote(const std::string& name) {
    return "# " + name + "\n\nPlain text without front matter, #plain tag, see [[Note 1]].\n- [ ] plain task of " + name + "\n";
}

// The body of a file as written, when the only front matter in it is the block adoption put
// first: one "---" block holding one "id:" line. Nothing when that does not hold.
std::optional<std::string> bodyAfterAdoptedBlock(const std::string& text) {
    if (!text.starts_with("---\n")) return std::nullopt;
    const auto close = text.find("\n---\n", 3);
    if (close == std::string::npos) return std::nullopt;
    const std::string block = text.substr(4, close - 4 + 1);
    std::size_t ids = 0;
    for (std::size_t p = 0; (p = block.find("id: ", p)) != std::string::npos; ++p)
        if (p == 0 || block[p - 1] == '\n') ++ids;
    if (ids != 1) return std::nullopt;
    return text.substr(close + 5);
}

std::map<std::string, std::string> titlesByID(const std::string& notesJSON) {
    std::map<std::string, std::string> out;
    for (const auto& n : nlohmann::json::parse(notesJSON)) out[n["id"]] = n["title"];
    return out;
}

class MultiProcess : public ::testing::Test {
protected:
    Outcome quillbook(std::vector<std::string> args) { return Process(scratch.path(), std::move(args)).wait(); }

    std::string registerCollection(const fs::path& folder) {
        // Its plain notes are to be adopted, so not the compatible mode offered by default.
        const auto added = quillbook({"collections", "add", folder.string(), "--mode", "quillbook"});
        EXPECT_EQ(added.status, 0) << added.err;
        return trimmed(added.out);
    }
    void use(const std::string& id) {
        const auto used = quillbook({"collections", "use", id});
        ASSERT_EQ(used.status, 0) << used.err;
    }

    QBTempHome home;
    QBTempDir scratch;
};

TEST_F(MultiProcess, WatchIndexListingsAndOutsideEditsShareOneCollection) {
    const fs::path folder = home.path() / "Notes";
    fs::create_directories(folder);
    std::map<fs::path, std::string> written;  // every file's bytes as we last wrote them
    for (int i = 0; i < 12; ++i) written[folder / ("Note " + std::to_string(i) + ".md")] = fixedNote(i);
    for (int i = 0; i < 3; ++i) written[folder / ("Loose " + std::to_string(i) + ".md")] = plainNote("Loose " + std::to_string(i));
    for (const auto& [path, bytes] : written) std::ofstream(path, std::ios::binary) << bytes;
    std::set<fs::path> plain;
    for (const auto& [path, bytes] : written)
        if (!bytes.starts_with("---")) plain.insert(path);

    const std::string id = registerCollection(folder);
    use(id);

    // The watch and the first indexers start together, so they race for the first (cold) build.
    Process watch(scratch.path(), {"watch", "--path", folder.string()});
    std::vector<Process> others;
    for (int i = 0; i < 2; ++i) others.emplace_back(scratch.path(), std::vector<std::string>{"index", "--path", folder.string()});

    // Rounds of edits, each met by another wave of readers and indexers.
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 2; ++k) {
            const std::string name = "New " + std::to_string(round) + "-" + std::to_string(k);
            const fs::path path = folder / (name + ".md");
            written[path] = plainNote(name);
            plain.insert(path);
            writeAtomically(scratch.path(), path, written[path]);
        }
        const fs::path edited = folder / ("Note " + std::to_string(round * 3) + ".md");
        written[edited] += "- [ ] added in round " + std::to_string(round) + " #edited\n";
        writeAtomically(scratch.path(), edited, written[edited]);

        others.emplace_back(scratch.path(), std::vector<std::string>{"index", "--path", folder.string(), "--json"});
        others.emplace_back(scratch.path(), std::vector<std::string>{"notes", "--json"});
        others.emplace_back(scratch.path(), std::vector<std::string>{"tasks", "--json"});
        others.emplace_back(scratch.path(), std::vector<std::string>{"search", "plain", "--json"});
        others.emplace_back(scratch.path(), std::vector<std::string>{"tags", "--json"});
        std::this_thread::sleep_for(150ms);
    }
    // A process that lost the race to adopt a file reads the winner's identity instead of failing.
    auto checkOutcome = [](const Outcome& r) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("Failed to adopt"), std::string::npos) << r.err;
    };
    for (auto& p : others) checkOutcome(p.wait());

    // The shared index catches up with every change while the watch runs: all notes and task
    // lines listed, every plain file adopted.
    std::size_t taskLines = 0;
    for (const auto& [path, bytes] : written)
        for (std::size_t p = 0; (p = bytes.find("\n- [", p)) != std::string::npos; ++p) ++taskLines;
    auto caughtUp = [&] {
        for (const auto& path : plain)
            if (!bodyAfterAdoptedBlock(slurp(path))) return false;
        const auto notes = quillbook({"notes", "--json"}), tasks = quillbook({"tasks", "--json"});
        return notes.status == 0 && tasks.status == 0 && nlohmann::json::parse(notes.out).size() == written.size() &&
               nlohmann::json::parse(tasks.out).size() == taskLines;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!caughtUp() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    watch.interrupt();
    checkOutcome(watch.wait());

    for (const auto& [path, bytes] : written) {
        const std::string now = slurp(path);
        if (plain.count(path)) {
            const auto body = bodyAfterAdoptedBlock(now);
            ASSERT_TRUE(body) << path << " was not adopted exactly once:\n" << now;
            EXPECT_EQ(*body, bytes) << path;  // adoption adds lines, it never touches the body
        } else {
            EXPECT_EQ(now, bytes) << path << " was changed by a process";
        }
    }

    // What the processes left equals a cold build of a copy of the same files.
    const auto notes = quillbook({"notes", "--json"}), tasks = quillbook({"tasks", "--json"});
    ASSERT_EQ(notes.status, 0) << notes.err;
    ASSERT_EQ(tasks.status, 0) << tasks.err;
    const fs::path copy = home.path() / "Copy";
    fs::copy(folder, copy, fs::copy_options::recursive);
    use(registerCollection(copy));
    const auto cold = quillbook({"index", "--path", copy.string(), "--rebuild", "--json"});
    ASSERT_EQ(cold.status, 0) << cold.err;
    const auto copyNotes = quillbook({"notes", "--json"}), copyTasks = quillbook({"tasks", "--json"});

    const auto live = titlesByID(notes.out), rebuilt = titlesByID(copyNotes.out);
    EXPECT_EQ(nlohmann::json::parse(notes.out).size(), written.size());  // one row per note, none twice
    for (const auto& [noteID, title] : live)
        EXPECT_EQ(rebuilt.count(noteID) ? rebuilt.at(noteID) : "(missing)", title) << noteID << " is not in the rebuilt index";
    for (const auto& [noteID, title] : rebuilt) EXPECT_TRUE(live.count(noteID)) << title << " " << noteID << " is missing";
    auto taskTexts = [](const std::string& listing) {
        std::multiset<std::string> out;
        for (const auto& t : nlohmann::json::parse(listing)) out.insert(t["text"].get<std::string>());
        return out;
    };
    EXPECT_EQ(taskTexts(tasks.out), taskTexts(copyTasks.out));

    // Nothing was lost on the way: a launch now finds every row current and reads no file.
    const auto final = quillbook({"index", "--path", folder.string(), "--json"});
    ASSERT_EQ(final.status, 0) << final.err;
    const auto a = nlohmann::json::parse(final.out), b = nlohmann::json::parse(cold.out);
    EXPECT_EQ(a["kind"], "warm launch");
    EXPECT_EQ(a["filesRead"], 0);
    for (const char* key : {"notes", "tasks", "tags", "links"}) EXPECT_EQ(a[key], b[key]) << key;
}

}  // namespace
