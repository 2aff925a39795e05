#pragma once
// What the app server's handlers share: the live event feed, the editing sessions and the
// handlers themselves (QBAppAPI). Everything in QBAppAPI runs on the main queue; QBAppEvents is
// the one piece the HTTP threads touch directly.
#include "QBCore/index/sync/QBSyncConsumer.hpp"
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/platform/QBNotificationCenter.hpp"
#include "QBCore/query/QBQueryCandidateCache.hpp"
#include "QBCore/tasks/QBTaskFileSurgeon.hpp"
#include "QBCore/text/QBEditingSession.hpp"

#include <nlohmann/json.hpp>

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class QBIndexSession;
class QBAppGraphLayouts;

// A refusal with its HTTP status; `extra` fields join {"error": message}.
struct QBAppError : std::runtime_error {
    QBAppError(int status, const std::string& message, nlohmann::json extra = nlohmann::json::object())
        : std::runtime_error(message), status(status), extra(std::move(extra)) {}
    int status;
    nlohmann::json extra;
};

// The server-sent event feed: every open /api/events stream reads the same numbered frames.
class QBAppEvents {
public:
    void publish(const std::string& event, const nlohmann::json& data);
    // The number the next frame will get: a new stream starts there.
    std::uint64_t head();
    // Waits until frames from `cursor` on exist or `timeout` passes; returns them (empty: the
    // time passed) and moves `cursor` past them. None once closed.
    std::optional<std::string> next(std::uint64_t& cursor, std::chrono::milliseconds timeout);
    void close();

private:
    // A stream that falls this far behind loses the oldest frames; the page reloads on reconnect.
    static constexpr std::size_t kKept = 1000;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::string> frames_;  // frames_[i] has number first_ + i
    std::uint64_t first_ = 0;
    bool closed_ = false;
};

struct QBAppRequest {
    std::string method;
    std::map<std::string, std::string> query;
    std::vector<std::string> args;  // the route's captures
    std::string body;
    // What the route's file-only work found on the request's own thread, before the handler ran
    // on the main queue (empty for most routes).
    std::any prepared;
};

struct QBAppResponse {
    int status = 200;
    std::optional<nlohmann::json> body;  // none: no content
};

// One note open in the app's editor.
struct QBAppSession {
    std::string id;
    QBUUID noteID;
    std::filesystem::path file;
    std::optional<QBFileFrontMatter> frontMatter;  // none: a markdown file without a note's front matter
    std::string digest;                            // of the file as last read or written here
    std::int64_t version = 0;
    bool dirty = false;  // edits not saved yet
    std::unique_ptr<QBEditingSession> editor;
    std::chrono::steady_clock::time_point lastUsed;
};

class QBAppAPI {
public:
    QBAppAPI(QBIndexSession& index, QBAppEvents& events);
    ~QBAppAPI();

    // The change the engine's consumer just applied (main thread).
    void changeApplied(const QBSyncChange& change, QBSyncConsumer::Outcome outcome);
    // Reads the sidebar's tag tree ahead of the first page (main thread).
    void warmSidebar();

    // Reads
    QBAppResponse overview(const QBAppRequest&);
    QBAppResponse notes(const QBAppRequest&);
    QBAppResponse search(const QBAppRequest&);
    QBAppResponse tags(const QBAppRequest&);
    QBAppResponse tasks(const QBAppRequest&);
    QBAppResponse note(const QBAppRequest&);
    QBAppResponse titles(const QBAppRequest&);
    QBAppResponse resolve(const QBAppRequest&);
    // Writes
    QBAppResponse createNote(const QBAppRequest&);
    QBAppResponse trashNote(const QBAppRequest&);
    QBAppResponse taskStatus(const QBAppRequest&);
    QBAppResponse conflicts(const QBAppRequest&);
    QBAppResponse conflict(const QBAppRequest&);
    QBAppResponse resolveConflict(const QBAppRequest&);
    // Editing sessions
    QBAppResponse openSession(const QBAppRequest&);
    QBAppResponse getSession(const QBAppRequest&);
    QBAppResponse editSession(const QBAppRequest&);
    QBAppResponse commandSession(const QBAppRequest&);
    QBAppResponse saveSession(const QBAppRequest&);
    QBAppResponse resolveSession(const QBAppRequest&);
    QBAppResponse closeSession(const QBAppRequest&);

    // Sessions unused this long are dropped.
    static constexpr std::chrono::minutes kSessionIdle{30};

    // Graph: each open graph page has a layout on a thread of its own, which reads the snapshot
    // and runs the stepper (QBAppGraphAPI.cpp); the page polls the positions and pins the dots
    // it drags.
    QBAppResponse openGraph(const QBAppRequest&);
    QBAppResponse graphLayout(const QBAppRequest&);
    QBAppResponse graphPositions(const QBAppRequest&);
    QBAppResponse pinGraphNode(const QBAppRequest&);
    QBAppResponse closeGraph(const QBAppRequest&);

private:
    std::filesystem::path root() const;
    std::vector<std::string> projectKeywords() const;
    // 404 unless a note outside the trash, inside the collection; its text only when asked for.
    QBNote noteNamed(const std::string& id, bool withText = true);
    QBAppSession& session(const std::string& id);
    nlohmann::json sessionBody(const QBAppSession& s) const;
    void loadSession(QBAppSession& s);  // (re)reads the file into the session
    nlohmann::json conflictBody(const std::string& mine, const std::string& theirs) const;
    std::string mineText(QBAppSession& s) const;
    void writeSession(QBAppSession& s, const std::string& expectedDigest);
    // Brings the note's index rows up to date from the file we just wrote, so the engine takes
    // the file event for an echo, and tells the open pages.
    void indexWritten(const std::filesystem::path& file, bool added);
    void dropIdleSessions();

    QBIndexSession& index_;
    QBAppEvents& events_;
    std::map<std::string, std::unique_ptr<QBAppSession>> sessions_;
    std::vector<QBObservation> observations_;

    // MARK: Queries, database views, the property schema and task edits from any page
    // (QBAppQueriesAPI.cpp, QBAppViewsAPI.cpp)
public:
    QBAppResponse queryVocabulary(const QBAppRequest&);
    QBAppResponse listQueries(const QBAppRequest&);
    QBAppResponse warmQueries(const QBAppRequest&);
    QBAppResponse getQuery(const QBAppRequest&);
    QBAppResponse runQuery(const QBAppRequest&);       // a saved query by id
    QBAppResponse runDraftQuery(const QBAppRequest&);  // the query in the body, unsaved
    QBAppResponse saveQuery(const QBAppRequest&);
    QBAppResponse deleteQuery(const QBAppRequest&);
    QBAppResponse taskDue(const QBAppRequest&);
    QBAppResponse taskPriority(const QBAppRequest&);
    QBAppResponse taskComment(const QBAppRequest&);
    QBAppResponse listViews(const QBAppRequest&);
    QBAppResponse runView(const QBAppRequest&);
    QBAppResponse saveView(const QBAppRequest&);
    QBAppResponse deleteView(const QBAppRequest&);
    QBAppResponse setNoteProperty(const QBAppRequest&);
    QBAppResponse listProperties(const QBAppRequest&);
    QBAppResponse addProperty(const QBAppRequest&);
    QBAppResponse updateProperty(const QBAppRequest&);
    QBAppResponse deleteProperty(const QBAppRequest&);

private:
    // Queries and views: every note they can run over, kept in memory and refreshed by row stamps
    // before each run (one cache without note texts, one with them for the rules that read them).
    std::span<const QBQueryExecutor::Candidate> queryCandidates(bool withText);
    QBAppResponse queryResults(const QBSavedQuery& query, const QBAppRequest& r);
    // The task behind a task route's id, in a note of the collection, with the surgeon's setting.
    struct EditedTask;
    QBAppResponse editTask(const QBAppRequest& r, const std::function<QBTaskFileSurgeon::Result(const EditedTask&)>& edit);
    std::unique_ptr<QBQueryCandidateCache> leanCandidates_, textCandidates_;
    // MARK: Templates, daily notes and publishing (QBAppTemplatesAPI.cpp, QBAppPublishAPI.cpp)
public:
    QBAppResponse templates(const QBAppRequest&);
    QBAppResponse templateNamed(const QBAppRequest&);
    QBAppResponse saveTemplate(const QBAppRequest&);
    QBAppResponse deleteTemplate(const QBAppRequest&);
    QBAppResponse noteFromTemplate(const QBAppRequest&);
    QBAppResponse dailyNote(const QBAppRequest&);
    QBAppResponse dailyCalendar(const QBAppRequest&);
    QBAppResponse noteHTML(const QBAppRequest&);
    QBAppResponse bindSpecs(const QBAppRequest&);
    QBAppResponse bindSpec(const QBAppRequest&);
    QBAppResponse saveBindSpec(const QBAppRequest&);
    QBAppResponse startBind(const QBAppRequest&);
    QBAppResponse bindJob(const QBAppRequest&);
    // A finished book: its bytes, file name and media type. QBAppError 404 for an unknown job,
    // 409 while it runs or when it failed.
    struct Book {
        std::shared_ptr<const std::string> bytes;
        std::string fileName;
        std::string contentType;
    };
    Book bindDownload(const std::string& jobID);

private:
    // The sidebar's tag tree, asked for by every page load and every change event, and waited on
    // by whatever request comes after it on the main queue (opening a note, most often). It stands
    // while the index is unchanged: this connection's change count and the store's data version.
    struct CachedTags {
        std::int64_t dataVersion = -1;
        std::int64_t changes = -1;
        nlohmann::json tags;
    };
    std::optional<CachedTags> tagsCache_;
    nlohmann::json tagsJSON();

    // Books bind on threads of their own, so a long one never holds the main queue; the jobs
    // (shared with those threads) are joined when the API goes away.
    std::shared_ptr<struct QBAppBindJobs> bindJobs_;
    // Graph: shared so this header needs no complete type; made on the first graph request.
    std::shared_ptr<QBAppGraphLayouts> graphLayouts_;
};

// Parses a request body as a JSON object; 400 with the parser's reason otherwise.
nlohmann::json QBAppParseBody(const std::string& body);
// A parameter of the query string, absent when empty; a whole number one within [min, max]
// (`fallback` when absent), else QBAppError 400 naming the parameter and the value.
std::optional<std::string> QBAppQueryParam(const QBAppRequest& r, const std::string& key);
std::int64_t QBAppNumberParam(const QBAppRequest& r, const std::string& key, std::int64_t fallback, std::int64_t min, std::int64_t max);
// 32 random bytes as 64 hex digits (`bytes` of them).
std::string QBAppRandomHex(std::size_t bytes = 32);
