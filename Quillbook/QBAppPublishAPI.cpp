// The app's publishing: a note as HTML for its preview, the bind specs (presets and the
// collection's own), and books bound from chosen notes.
//
// A binding reads note files, converts and packs them, and for a PDF waits on Chromium: seconds
// for a long book. So the main queue only chooses the notes and the spec (the index lives there),
// then hands the work to a thread of its own; the page polls the job for its progress and then
// downloads the book. A few finished books are kept for download, the oldest dropped first.
#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/notefile/QBFrontMatter.hpp"
#include "QBCore/notefile/QBSyncError.hpp"
#include "QBCore/notefile/QBTaskEntries.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/publish/QBBindEngine.hpp"
#include "QBCore/publish/QBBindSpecStore.hpp"
#include "QBCore/publish/QBBindThemes.hpp"
#include "QBCore/publish/QBMarkdownHTML.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBIndexSession.hpp"
#include "Quillbook/QBPDFPrinter.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

struct QBAppBindJob {
    std::string id;
    std::string format;
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> cancelled{false};
    // Written by the binding thread once, read by handlers: under the jobs' lock.
    std::string state = "binding";  // binding, printing, done, failed
    std::string error;
    std::string fileName;
    std::string title;
    long long wordCount = 0;
    json toc = json::array();
    std::shared_ptr<const std::string> bytes;
    std::thread thread;  // joined when the job is dropped or the jobs go away
};

struct QBAppBindJobs {
    static constexpr std::size_t kKept = 4;
    std::mutex lock;
    std::deque<std::shared_ptr<QBAppBindJob>> jobs;  // oldest first

    ~QBAppBindJobs() {
        std::deque<std::shared_ptr<QBAppBindJob>> left;
        {
            std::lock_guard guard(lock);
            for (auto& job : jobs) job->cancelled = true;
            left.swap(jobs);
        }
        for (auto& job : left)
            if (job->thread.joinable()) job->thread.join();
    }

    std::shared_ptr<QBAppBindJob> find(const std::string& id) {
        std::lock_guard guard(lock);
        for (auto& job : jobs)
            if (job->id == id) return job;
        return nullptr;
    }
};

namespace {

struct QBAppBindCancelled {};

std::string bookContentType(const std::string& format) {
    if (format == "epub") return "application/epub+zip";
    if (format == "pdf") return "application/pdf";
    return "text/html; charset=utf-8";
}

json bindJobJSON(QBAppBindJobs& jobs, const QBAppBindJob& job) {
    std::lock_guard guard(jobs.lock);
    json out = {{"id", job.id}, {"format", job.format}, {"state", job.state}, {"done", job.done.load()}, {"total", job.total.load()}};
    if (!job.error.empty()) out["error"] = job.error;
    if (job.state == "done") {
        out["fileName"] = job.fileName;
        out["title"] = job.title;
        out["wordCount"] = job.wordCount;
        out["toc"] = job.toc;
        out["size"] = job.bytes ? job.bytes->size() : 0;
    }
    return out;
}

json specSummaryJSON(const QBBindSpec& spec, bool builtIn) {
    json out = {{"name", spec.name}, {"builtIn", builtIn}, {"theme", spec.theme}};
    if (spec.specDescription) out["description"] = *spec.specDescription;
    return out;
}

QBBindSpec specFromJSON(const json& value) {
    try {
        return QBBindSpec::fromJSON(value);
    } catch (const std::exception& e) {
        throw QBAppError(400, std::string("The book settings are not usable: ") + e.what());
    }
}

// The task ids of the note's task lines in order, so the preview's checkboxes name their tasks.
std::vector<std::string> previewTaskIDs(const std::string& text, const std::vector<std::string>& projectKeywords) {
    QBFrontMatter::Parsed parsed;
    try {
        parsed = QBFrontMatter::parse(text);
    } catch (const QBSyncError&) {
        return {};
    }
    std::vector<std::string> ids;
    for (const TaskEntry& entry : QBTaskEntries::entriesForBody(parsed.body, parsed.frontMatter.taskEntries, projectKeywords))
        ids.push_back(entry.id.string());
    return ids;
}

}  // namespace

QBAppResponse QBAppAPI::noteHTML(const QBAppRequest& r) {
    const QBNote note = noteNamed(r.args.at(0));
    std::ifstream in(*note.fileURL, std::ios::binary);
    if (!in) throw QBAppError(404, "The file of “" + note.title + "” cannot be read.");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto terms = QBProjectTerms::of(root())->snapshot();
    QBMarkdownToHTML::Options options;
    options.taskIDs = previewTaskIDs(text, terms->metadataKeywords);
    // The page may not fetch from the web (its policy is 'self'); a placeholder says so instead.
    options.loadWebImages = false;
    options.terms = terms;
    return {200, json{{"id", note.id.string()}, {"title", note.title}, {"html", QBMarkdownToHTML::convert(text, SharingOptions{}, options)}}};
}

QBAppResponse QBAppAPI::bindSpecs(const QBAppRequest&) {
    json specs = json::array();
    for (const auto& preset : QBBindSpec::presets()) specs.push_back(specSummaryJSON(preset, true));
    for (const auto& stored : QBBindSpecStore(root()).list()) specs.push_back(specSummaryJSON(stored.spec, false));
    json themes = json::array();
    for (const auto& theme : QBBindThemes::all()) themes.push_back({{"id", theme.id}, {"name", theme.displayName}});
    return {200, json{{"specs", std::move(specs)}, {"themes", std::move(themes)}}};
}

QBAppResponse QBAppAPI::bindSpec(const QBAppRequest& r) {
    const auto name = r.query.find("name");
    if (name == r.query.end() || name->second.empty()) throw QBAppError(400, "Give the spec's “name”.");
    try {
        return {200, json{{"spec", QBBindSpec::toJSON((QBBindSpecStore(root()).named(name->second)))}}};
    } catch (const QBBindSpecStoreError& e) {
        throw QBAppError(404, e.what());
    } catch (const std::exception& e) {
        throw QBAppError(400, e.what());
    }
}

QBAppResponse QBAppAPI::saveBindSpec(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    if (!body.contains("name") || !body["name"].is_string()) throw QBAppError(400, "Give the spec's “name” as a string.");
    if (!body.contains("spec") || !body["spec"].is_object()) throw QBAppError(400, "Give the settings as the object “spec”.");
    const QBBindSpec spec = specFromJSON(body["spec"]);
    if (!QBBindThemes::css(spec.theme)) throw QBAppError(400, "There is no theme “" + spec.theme + "”.");
    try {
        QBBindSpecStore(root()).save(body["name"].get<std::string>(), spec);
    } catch (const QBBindSpecStoreError& e) {
        throw QBAppError(400, e.what());
    }
    return {200, json{{"spec", QBBindSpec::toJSON((QBBindSpecStore(root()).named(body["name"].get<std::string>())))}}};
}

QBAppResponse QBAppAPI::startBind(const QBAppRequest& r) {
    const json body = QBAppParseBody(r.body);
    auto& context = index_.context();
    QBBindEngine::Request request;
    request.collectionRoot = root();

    static const std::map<std::string, QBBindOutputFormat> formats{
        {"epub", QBBindOutputFormat::epub}, {"html", QBBindOutputFormat::htmlBundle}, {"pdf", QBBindOutputFormat::pdf}};
    const std::string formatName = body.contains("format") && body["format"].is_string() ? body["format"].get<std::string>() : "epub";
    const auto format = formats.find(formatName);
    if (format == formats.end()) throw QBAppError(400, "“format” must be epub, html or pdf, not “" + formatName + "”.");
    request.format = format->second;

    if (body.contains("spec") && body["spec"].is_object()) {
        request.spec = specFromJSON(body["spec"]);
    } else {
        const std::string name = body.contains("spec") && body["spec"].is_string() ? body["spec"].get<std::string>() : "Standard Manuscript";
        try {
            request.spec = QBBindSpecStore(root()).named(name);
        } catch (const std::exception& e) {
            throw QBAppError(400, e.what());
        }
    }
    if (!QBBindThemes::css(request.spec.theme)) throw QBAppError(400, "There is no theme “" + request.spec.theme + "”.");

    const bool byTag = body.contains("tag") && body["tag"].is_string() && !body["tag"].get<std::string>().empty();
    const bool byHand = body.contains("notes") && body["notes"].is_array() && !body["notes"].empty();
    if (byTag == byHand) throw QBAppError(400, "Choose the notes to bind: a “tag”, or the “notes” by id.");
    if (byTag) {
        std::string tag = body["tag"].get<std::string>();
        if (tag.starts_with("#")) tag.erase(0, 1);
        request.tagName = tag;
        for (const auto& note : QBIndexListing::notes(context, {.tag = tag, .sort = QBIndexListing::NoteSort::title}))
            if (note.fileURL && !note.isTrashed) request.notes.push_back(*note.fileURL);
        if (request.notes.empty()) throw QBAppError(400, "No notes carry the tag #" + tag + ".");
    } else {
        for (const auto& id : body["notes"]) {
            if (!id.is_string()) throw QBAppError(400, "“notes” must list note ids.");
            request.notes.push_back(*noteNamed(id.get<std::string>()).fileURL);
        }
        try {
            request.tagName = QBBindEngine::read(request.notes.front()).noteTitle;
        } catch (const std::exception& e) {
            throw QBAppError(400, e.what());
        }
    }
    if (body.contains("author") && body["author"].is_string()) request.author = body["author"].get<std::string>();

    // The pages a spec names (copyright, dedication, …) are looked up here, where the index is;
    // the binding thread gets the answers, never the index.
    std::map<std::string, fs::path> named;
    for (const auto& title : {request.spec.frontMatter.copyrightNote, request.spec.frontMatter.dedicationNote,
                              request.spec.frontMatter.epigraphNote, request.spec.backMatter.aboutAuthorNote}) {
        if (!title || QBUnicode::trimmed(*title).empty()) continue;
        try {
            const QBNote note = QBIndexListing::findNote(context, *title);
            if (note.fileURL) named[*title] = *note.fileURL;
        } catch (const QBListingError&) {
        }
    }
    request.findNote = [named](const std::string& title) -> std::optional<fs::path> {
        auto it = named.find(title);
        return it == named.end() ? std::nullopt : std::optional<fs::path>(it->second);
    };

    if (!bindJobs_) bindJobs_ = std::make_shared<QBAppBindJobs>();
    auto job = std::make_shared<QBAppBindJob>();
    job->id = QBAppRandomHex(8);
    job->format = formatName;
    job->total = request.notes.size();
    auto jobs = bindJobs_;
    {
        std::lock_guard guard(jobs->lock);
        // A finished job's thread has let go of the lock for good, so joining it here is quick.
        while (jobs->jobs.size() >= QBAppBindJobs::kKept && jobs->jobs.front()->state != "binding" &&
               jobs->jobs.front()->state != "printing") {
            if (jobs->jobs.front()->thread.joinable()) jobs->jobs.front()->thread.join();
            jobs->jobs.pop_front();
        }
    }
    request.progress = [job](std::size_t done, std::size_t total) {
        if (job->cancelled) throw QBAppBindCancelled{};
        job->done = done;
        job->total = total;
    };
    const bool printing = request.format == QBBindOutputFormat::pdf;
    // Raw pointer: the jobs outlive their threads, which their destructor joins.
    QBAppBindJobs* owner = jobs.get();
    std::thread worker([owner, job, request = std::move(request), printing]() mutable {
        QBBindEngine::Result result;
        std::string failure;
        try {
            if (printing) {
                // Bound as HTML first, so the progress can tell binding from printing.
                request.format = QBBindOutputFormat::htmlBundle;
                result = QBBindEngine::bind(request);
                {
                    std::lock_guard guard(owner->lock);
                    job->state = "printing";
                }
                result.bytes = QBPDFPrinter{}.print(result.bytes);
                result.fileName = fs::path(result.fileName).replace_extension(".pdf").string();
            } else {
                result = QBBindEngine::bind(request);
            }
        } catch (const QBAppBindCancelled&) {
            failure = "Cancelled.";
        } catch (const std::exception& e) {
            failure = e.what();
            QB_LOG_ERROR("app", "binding failed: %{public}s", e.what());
        }
        std::lock_guard guard(owner->lock);
        if (!failure.empty()) {
            job->state = "failed";
            job->error = failure;
            return;
        }
        job->fileName = result.fileName;
        job->title = result.assembly.title;
        job->wordCount = result.assembly.wordCount;
        for (const auto& entry : result.assembly.toc)
            job->toc.push_back({{"kind", entry.kind == QBBindTOCEntry::Kind::part ? "part" : "chapter"}, {"title", entry.title}});
        job->bytes = std::make_shared<const std::string>(std::move(result.bytes));
        job->state = "done";
    });
    {
        std::lock_guard guard(jobs->lock);
        job->thread = std::move(worker);
        jobs->jobs.push_back(job);
    }
    return {202, json{{"job", bindJobJSON(*jobs, *job)}}};
}

QBAppResponse QBAppAPI::bindJob(const QBAppRequest& r) {
    auto job = bindJobs_ ? bindJobs_->find(r.args.at(0)) : nullptr;
    if (!job) throw QBAppError(404, "No binding has the id “" + r.args.at(0) + "”.");
    return {200, json{{"job", bindJobJSON(*bindJobs_, *job)}}};
}

QBAppAPI::Book QBAppAPI::bindDownload(const std::string& jobID) {
    auto job = bindJobs_ ? bindJobs_->find(jobID) : nullptr;
    if (!job) throw QBAppError(404, "No binding has the id “" + jobID + "”.");
    std::lock_guard guard(bindJobs_->lock);
    if (job->state == "failed") throw QBAppError(409, "The binding failed: " + job->error);
    if (job->state != "done") throw QBAppError(409, "The book is not bound yet.");
    return {job->bytes, job->fileName, bookContentType(job->format)};
}
