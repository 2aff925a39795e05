// Editing sessions over HTTP: the page's mirror follows the answers, the saved file is what the
// document core makes of the same edits, stale versions and outside changes never overwrite,
// and outside writes reach the event stream.
#include "AppTestSupport.hpp"

#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBEditingSession.hpp"

#include <zlib.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;
using namespace std::chrono;

const std::string kOutlineBody = "# Groceries\n- milk\n\t- oat\n- bread\n# Errands\n- [ ] post office\n";

// A session's rows come as distinct lines ("depth flags class…", flags 1 folded and 2 has
// children) and each row's index into them; the page turns them into the objects row splices
// carry, and so does this.
json rowsOf(const json& session) {
    json kinds = json::array();
    for (const auto& line : session["rowLines"]) {
        std::istringstream words(line.get<std::string>());
        int depth = 0, flags = 0;
        words >> depth >> flags;
        json classes = json::array();
        for (std::string c; words >> c;) classes.push_back(c);
        kinds.push_back({{"classes", classes}, {"depth", depth}, {"folded", (flags & 1) != 0}, {"hasChildren", (flags & 2) != 0}});
    }
    json rows = json::array();
    for (const auto& kind : session["rowKinds"]) rows.push_back(kinds.at(kind.get<std::size_t>()));
    return rows;
}

// What the page keeps of a session: its text (UTF-16, as JavaScript strings) and rows.
struct Page {
    std::string session;
    std::int64_t version = 0;
    std::u16string text;
    json rows;

    explicit Page(const json& body)
        : session(body["session"]), version(body["version"]), text(QBUnicode::toUTF16(body["text"].get<std::string>())),
          rows(rowsOf(body)) {}
    std::size_t offset(const std::string& needle) const { return text.find(QBUnicode::toUTF16(needle)); }
    void applyRows(const json& splice) {
        const std::size_t from = splice["from"], remove = splice["remove"];
        json next = json::array();
        for (std::size_t i = 0; i < from; ++i) next.push_back(rows[i]);
        for (const auto& r : splice["insert"]) next.push_back(r);
        for (std::size_t i = from + remove; i < rows.size(); ++i) next.push_back(rows[i]);
        rows = std::move(next);
    }
};

struct SessionTest : AppServerTest {
    Page open(const std::string& noteID) { return Page(postJSON("/api/notes/" + noteID + "/session", json::object(), 201)); }
    void type(Page& page, std::size_t from, std::size_t to, const std::string& insert) {
        const json out = postJSON("/api/sessions/" + page.session + "/edit",
                                  {{"version", page.version}, {"changes", json::array({{{"from", from}, {"to", to}, {"insert", insert}}})}});
        page.text.replace(from, to - from, QBUnicode::toUTF16(insert));
        page.version = out["version"];
        page.applyRows(out["rows"]);
    }
    json command(Page& page, const std::string& name, std::size_t at, json extra = json::object()) {
        extra["version"] = page.version;
        extra["command"] = name;
        extra["at"] = at;
        const json out = postJSON("/api/sessions/" + page.session + "/command", extra);
        for (const auto& c : out["changes"]) {
            const std::size_t from = c["from"], to = c["to"];
            page.text.replace(from, to - from, QBUnicode::toUTF16(c["insert"].get<std::string>()));
        }
        page.version = out["version"];
        page.applyRows(out["rows"]);
        return out;
    }
    // The page's copy must be what the server holds.
    void expectInStep(const Page& page) {
        const json fresh = getJSON("/api/sessions/" + page.session);
        EXPECT_EQ(QBUnicode::toUTF8(page.text), fresh["text"]);
        EXPECT_EQ(page.rows, rowsOf(fresh));
        EXPECT_EQ(page.version, fresh["version"]);
    }
};

TEST_F(SessionTest, SavedFileEqualsTheCoresOwnResult) {
    QBScopedClock clock(QBInstant(sys_days{year{2024} / 5 / 2}), "UTC");
    Page page = open(kOutlineID);
    EXPECT_EQ(QBUnicode::toUTF8(page.text), kOutlineBody);
    EXPECT_EQ(page.rows[0]["classes"], json::array({"heading", "h1"}));

    // The same steps on the core directly, offsets taken from its own text.
    QBEditingSession core(QBEditingSession::Opening{.body = kOutlineBody});
    auto at = [&](const std::string& needle) { return core.text().find(QBUnicode::toUTF16(needle)); };

    type(page, page.offset("bread") + 5, page.offset("bread") + 5, "\n- jam ✓");
    core.edit({{at("bread") + 5, at("bread") + 5, u"\n- jam ✓"}});
    command(page, "moveDown", page.offset("milk"));
    core.command(QBEditingCommand::moveDown, at("milk"), at("milk"));
    command(page, "cycleTask", page.offset("post"));
    core.command(QBEditingCommand::cycleTask, at("post"), at("post"));
    command(page, "cycleTask", page.offset("post"));
    core.command(QBEditingCommand::cycleTask, at("post"), at("post"));
    const json folded = command(page, "fold", page.offset("# Errands"));
    core.command(QBEditingCommand::fold, at("# Errands"), at("# Errands"));
    EXPECT_EQ(QBUnicode::toUTF8(page.text), QBUnicode::toUTF8(core.text()));
    expectInStep(page);

    const json saved = postJSON("/api/sessions/" + page.session + "/save", {{"version", page.version}});
    EXPECT_EQ(saved["saved"], true);
    const std::string file = dir.read("Outline.md");
    const auto state = core.savableState();
    EXPECT_EQ(bodyOf(file), state.body);
    EXPECT_EQ(QBFrontMatter::parse(file).frontMatter.foldedIndices, state.foldedIndices);
    EXPECT_NE(state.body.find("- [x] post office done:2024-05-02"), std::string::npos) << state.body;

    // The index follows the saved file: the task is done.
    const json done = getJSON("/api/tasks?filter=done")["tasks"];
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(SessionTest, EveryCommandKeepsThePageInStep) {
    Page page = open(kOutlineID);
    struct Step {
        std::string command;
        std::string at;
        json extra;
    };
    const std::vector<Step> steps{
        {"moveRight", "bread", {}},       {"moveLeft", "bread", {}},        {"foldToLevel", "", {{"level", 1}}},
        {"unfoldAll", "", {}},            {"hoist", "# Errands", {}},       {"unhoist", "", {}},
        {"moveUp", "# Errands", {}},      {"toggleItalic", "milk", {}},
        {"unfold", "# Groceries", {}},   {"toggleCode", "oat", {}},
    };
    for (const auto& s : steps) {
        const std::size_t at = s.at.empty() ? 0 : page.offset(s.at);
        ASSERT_NE(at, std::u16string::npos) << s.at << " in " << QBUnicode::toUTF8(page.text);
        const json out = command(page, s.command, at, s.extra);
        EXPECT_TRUE(out.contains("selection")) << s.command;
        expectInStep(page);
    }
    // A selection: the core wraps the selected word.
    const std::size_t bread = page.offset("bread");
    const json bold = command(page, "toggleBold", bread + 5, {{"anchor", bread}});
    EXPECT_NE(QBUnicode::toUTF8(page.text).find("**bread**"), std::string::npos) << QBUnicode::toUTF8(page.text);
    expectInStep(page);
    const json hoisted = command(page, "hoist", page.offset("# Errands"));
    EXPECT_EQ(hoisted["hoisted"]["title"], "Errands");
    EXPECT_EQ(getJSON("/api/sessions/" + page.session)["hoisted"]["title"], "Errands");
}

TEST_F(SessionTest, StaleVersionsAndBadRequestsChangeNothing) {
    Page page = open(kOutlineID);
    type(page, 0, 0, "x");
    struct Case {
        std::string endpoint;
        json body;
        int status;
    };
    const std::vector<Case> cases{
        {"edit", {{"version", 0}, {"changes", json::array()}}, 409},
        {"command", {{"version", 0}, {"command", "fold"}, {"at", 0}}, 409},
        {"save", {{"version", 0}}, 409},
        {"edit", {{"version", 1}, {"changes", json::array({{{"from", 0}, {"to", 999}, {"insert", ""}}})}}, 400},
        {"edit", {{"version", 1}, {"changes", "all"}}, 400},
        {"command", {{"version", 1}, {"command", "explode"}, {"at", 0}}, 400},
        {"command", {{"version", 1}, {"command", "fold"}, {"at", -3}}, 400},
        {"resolve", {{"take", "both"}}, 400},
    };
    for (const auto& c : cases) {
        const json out = postJSON("/api/sessions/" + page.session + "/" + c.endpoint, c.body, c.status);
        EXPECT_TRUE(out.contains("error")) << c.endpoint << " " << c.body;
        if (c.status == 409) {
            EXPECT_EQ(out["version"], 1) << c.endpoint;
        }
    }
    expectInStep(page);
    EXPECT_EQ(bodyOf(dir.read("Outline.md")), kOutlineBody);

    auto closed = client->Delete(("/api/sessions/" + page.session).c_str(), withCookie());
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, 204);
    getJSON("/api/sessions/" + page.session, 404);
}

TEST_F(SessionTest, AnOutsideChangeIsNeverOverwrittenAndCanBeMerged) {
    Page page = open(kOutlineID);
    type(page, page.offset("milk"), page.offset("milk") + 4, "cream");
    const std::string theirs = noteFile(kOutlineID, "# Groceries\n- milk\n\t- oat\n- bread\n- eggs\n# Errands\n- [ ] post office\n");
    dir.write("Outline.md", theirs);

    const json refused = postJSON("/api/sessions/" + page.session + "/save", {{"version", page.version}}, 409);
    EXPECT_EQ(dir.read("Outline.md"), theirs);
    const json conflict = refused["conflict"];
    EXPECT_EQ(conflict["theirs"], bodyOf(theirs));
    EXPECT_EQ(conflict["mine"], "# Groceries\n- cream\n\t- oat\n- bread\n# Errands\n- [ ] post office\n");
    std::set<std::string> kinds;
    for (const auto& line : conflict["diff"]) kinds.insert(line["kind"]);
    EXPECT_EQ(kinds, (std::set<std::string>{"same", "changed", "added"}));

    const json merged = postJSON("/api/sessions/" + page.session + "/resolve", {{"take", "merge"}});
    const std::string expected = "# Groceries\n- cream\n- milk\n\t- oat\n- bread\n- eggs\n# Errands\n- [ ] post office\n";
    EXPECT_EQ(bodyOf(dir.read("Outline.md")), expected);
    EXPECT_EQ(merged["text"], expected);
    EXPECT_EQ(merged["dirty"], false);
    // The session goes on from the merged file.
    Page after(merged);
    type(after, 0, 0, "x");
    postJSON("/api/sessions/" + after.session + "/save", {{"version", after.version}});
    EXPECT_EQ(bodyOf(dir.read("Outline.md")), "x" + expected);
}

TEST_F(SessionTest, TakingMineOrTheirs) {
    for (const std::string& take : {std::string("mine"), std::string("theirs")}) {
        dir.write("Outline.md", noteFile(kOutlineID, kOutlineBody));
        Page page = open(kOutlineID);
        type(page, 0, 0, "mine ");
        dir.write("Outline.md", noteFile(kOutlineID, "theirs\n"));
        const json body = postJSON("/api/sessions/" + page.session + "/resolve", {{"take", take}});
        const std::string expected = take == "mine" ? "mine " + kOutlineBody : "theirs\n";
        EXPECT_EQ(body["text"], expected) << take;
        EXPECT_EQ(bodyOf(dir.read("Outline.md")), expected) << take;
    }
}

// Reads the event stream on its own thread until `until` holds for the frames read so far.
class EventReader {
public:
    EventReader(int port, std::function<bool(const std::string&)> until) {
        thread_ = std::thread([this, port, until] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(10, 0);
            c.Get("/api/events", {{"Cookie", std::string("qb_session=") + kToken}},
                  [&](const char* data, std::size_t length) {
                      std::lock_guard lock(lock_);
                      frames_.append(data, length);
                      if (frames_.find(": open") != std::string::npos) open_ = true;
                      return !until(frames_);
                  });
            done_ = true;
        });
        const auto giveUp = steady_clock::now() + seconds(10);
        while (!open_ && !done_ && steady_clock::now() < giveUp) std::this_thread::sleep_for(milliseconds(10));
    }
    std::string finish() {
        thread_.join();
        std::lock_guard lock(lock_);
        return frames_;
    }

private:
    std::thread thread_;
    std::mutex lock_;
    std::string frames_;
    std::atomic<bool> open_{false}, done_{false};
};

TEST_F(SessionTest, OutsideWritesReachTheEventStreamAndReloadCleanSessions) {
    Page page = open(kOutlineID);
    const std::string frame = std::string("\"session\":\"") + page.session + "\"";
    EventReader events(server->port(), [&](const std::string& frames) { return frames.find(frame) != std::string::npos; });

    // Written the way editors save: a new file renamed over the old one.
    const std::string theirs = noteFile(kOutlineID, "# Groceries\n- tea\n");
    {
        std::ofstream(dir / "Outline.tmp") << theirs;
    }
    std::filesystem::rename(dir / "Outline.tmp", dir / "Outline.md");

    const std::string frames = events.finish();
    EXPECT_NE(frames.find("event: notes\ndata: {\"added\":[],\"changed\":[\"" + std::string(kOutlineID) + "\"]"),
              std::string::npos)
        << frames;
    EXPECT_NE(frames.find("event: session\ndata: {\"dirty\":false,\"note\":\"" + std::string(kOutlineID) + "\"," + frame + "}"),
              std::string::npos)
        << frames;
    const json reloaded = getJSON("/api/sessions/" + page.session);
    EXPECT_EQ(reloaded["text"], "# Groceries\n- tea\n");
    EXPECT_GT(reloaded["version"].get<int>(), page.version);
}

TEST_F(SessionTest, ADirtySessionIsOnlyToldOfTheOutsideChange) {
    Page page = open(kOutlineID);
    type(page, 0, 0, "x");
    const std::string frame = std::string("\"session\":\"") + page.session + "\"";
    EventReader events(server->port(), [&](const std::string& frames) { return frames.find(frame) != std::string::npos; });
    dir.write("Outline.md", noteFile(kOutlineID, "# Elsewhere\n"));
    const std::string frames = events.finish();
    EXPECT_NE(frames.find("{\"dirty\":true"), std::string::npos) << frames;
    expectInStep(page);
    EXPECT_EQ(QBUnicode::toUTF8(page.text), "x" + kOutlineBody);
}

// A long note's session is sent compressed to a client that takes gzip, and as it is otherwise.
TEST_F(SessionTest, LargeAnswersGoCompressedOnlyToClientsThatTakeGzip) {
    Page page = open(kOutlineID);
    std::string lines;
    for (int i = 0; lines.size() < 300 * 1024; ++i) lines += "\n- item " + std::to_string(i) + " of a long outline ✓";
    type(page, page.text.size(), page.text.size(), lines);

    const std::string path = "/api/sessions/" + page.session;
    auto plain = client->Get(path.c_str(), withCookie());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(json::parse(plain->body)["text"], QBUnicode::toUTF8(page.text));

    auto inflate = [](const std::string& bytes) {
        z_stream z{};
        EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
        std::string out(bytes.size() * 40, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(::inflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        inflateEnd(&z);
        return out;
    };
    // The client would inflate what it gets; the test looks at the bytes as sent.
    client->set_decompress(false);
    struct Case {
        std::string accepts;
        bool compressed;
    };
    for (const auto& c : std::vector<Case>{{"gzip, deflate, br", true}, {"br;q=1, gzip;q=0.5", true}, {"gzip;q=0", false}, {"identity", false}}) {
        auto res = client->Get(path.c_str(), withCookie({{"Accept-Encoding", c.accepts}}));
        ASSERT_TRUE(res) << c.accepts;
        EXPECT_EQ(res->get_header_value("Content-Encoding") == "gzip", c.compressed) << c.accepts;
        const std::string body = c.compressed ? inflate(res->body) : res->body;
        EXPECT_TRUE(body == plain->body) << c.accepts << ": the answer differs from the uncompressed one";
        if (c.compressed) {
            EXPECT_LT(res->body.size(), plain->body.size() / 2) << c.accepts;
        }
    }
    // Small answers are not worth it.
    auto small = client->Get("/api/overview", withCookie({{"Accept-Encoding", "gzip"}}));
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->has_header("Content-Encoding"));
}

}  // namespace
