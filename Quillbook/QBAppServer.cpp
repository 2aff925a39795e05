#include "Quillbook/QBAppServer.hpp"

#include "QBCore/index/conflicts/QBConflictCopies.hpp"
#include "QBCore/platform/QBExecutor.hpp"
#include "QBCore/platform/QBJSON.hpp"
#include "QBCore/platform/QBLog.hpp"
#include "Quillbook/QBAppAssets.hpp"
#include "Quillbook/QBAppState.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kCookie = "qb_session";
constexpr std::size_t kMaxBody = 32u * 1024 * 1024;
constexpr auto kPingEvery = std::chrono::seconds(15);
constexpr const char* kJSONType = "application/json; charset=utf-8";

// Answers from this size on go compressed to a client that takes gzip: a long note's session is
// over a megabyte of JSON, and the browser spent longer receiving it than the server making it.
// Compressed at the fastest level, off the main queue; smaller answers are not worth it.
constexpr std::size_t kCompressFrom = 128 * 1024;

bool acceptsGzip(const httplib::Request& req) {
    const std::string accepted = req.get_header_value("Accept-Encoding");
    for (std::size_t at = accepted.find("gzip"); at != std::string::npos; at = accepted.find("gzip", at + 4)) {
        // "gzip;q=0" refuses it.
        const std::size_t end = accepted.find(',', at);
        const std::string item = accepted.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t q = item.find("q=");
        if (q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0) return true;
    }
    return false;
}

// The bytes in a gzip member; nullopt when zlib fails, and the answer then goes as it is.
std::optional<std::string> gzipped(std::string_view bytes) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // Left uninitialised: most of the bound is never written, and clearing it cost a page fault
    // per page.
    const uLong bound = deflateBound(&z, static_cast<uLong>(bytes.size()));
    const std::unique_ptr<Bytef[]> buffer(new Bytef[bound]);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = buffer.get();
    z.avail_out = static_cast<uInt>(bound);
    const int status = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer.get()), z.total_out);
}

void compressIfWorthIt(const httplib::Request& req, httplib::Response& res) {
    if (res.body.size() < kCompressFrom || res.has_header("Content-Encoding") || !acceptsGzip(req)) return;
    if (auto compressed = gzipped(res.body)) {
        res.body = std::move(*compressed);
        res.set_header("Content-Encoding", "gzip");
        res.set_header("Vary", "Accept-Encoding");
    }
}

void sendJSON(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(QBJSON::writeCompact(body), kJSONType);
}

void sendError(httplib::Response& res, int status, const std::string& message, json extra = json::object()) {
    extra["error"] = message;
    sendJSON(res, status, extra);
}

// Compares without stopping at the first difference, so the time taken says nothing about the token.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> cookie(const httplib::Request& req, const std::string& name) {
    const std::string header = req.get_header_value("Cookie");
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(at, end - at);
        const auto first = part.find_first_not_of(' ');
        part = first == std::string::npos ? std::string() : part.substr(first);
        if (part.compare(0, name.size() + 1, name + "=") == 0) return part.substr(name.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

bool changesState(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

}  // namespace

// MARK: Events

void QBAppEvents::publish(const std::string& event, const json& data) {
    std::string frame = "event: " + event + "\ndata: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
    {
        std::lock_guard lock(lock_);
        frames_.push_back(std::move(frame));
        if (frames_.size() > kKept) {
            frames_.pop_front();
            ++first_;
        }
    }
    wake_.notify_all();
}

std::uint64_t QBAppEvents::head() {
    std::lock_guard lock(lock_);
    return first_ + frames_.size();
}

std::optional<std::string> QBAppEvents::next(std::uint64_t& cursor, std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    wake_.wait_for(lock, timeout, [&] { return closed_ || first_ + frames_.size() > cursor; });
    if (closed_) return std::nullopt;
    std::string out;
    if (cursor < first_) cursor = first_;
    for (; cursor < first_ + frames_.size(); ++cursor) out += frames_[cursor - first_];
    return out;
}

void QBAppEvents::close() {
    {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    wake_.notify_all();
}

std::string QBAppRandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw QBCommandError("No random bytes for the launch token");
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

json QBAppParseBody(const std::string& body) {
    json parsed;
    try {
        parsed = json::parse(body);
    } catch (const json::parse_error& e) {
        throw QBAppError(400, std::string("The request body is not JSON: ") + e.what());
    }
    if (!parsed.is_object()) throw QBAppError(400, "The request body must be a JSON object.");
    return parsed;
}

// MARK: Server

struct QBAppServer::Impl {
    QBAppOptions options;
    std::string token;
    int port = 0;
    QBIndexSession index;
    QBAppEvents events;
    std::unique_ptr<QBAppAPI> api;
    std::filesystem::path root;  // the collection's folder, for work done off the main queue
    std::vector<std::unique_ptr<httplib::Server>> servers;  // 127.0.0.1, then ::1 when it binds
    std::vector<std::thread> listeners;
    std::atomic<int> listening{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> closing{false};  // requests arriving now are refused instead of queued

    explicit Impl(QBAppOptions o) : options(std::move(o)), index(options.path) {}

    bool hostAllowed(const std::string& host) const {
        const std::string p = ":" + std::to_string(port);
        return host == "127.0.0.1" + p || host == "[::1]" + p || host == "localhost" + p;
    }

    // Runs `work` on the main queue and waits for it: the index and the sessions are only ever
    // touched there.
    void onMain(httplib::Response& res, const std::function<void()>& work) {
        if (closing) return sendError(res, 503, "Quillbook is shutting down.");
        auto task = std::make_shared<std::packaged_task<void()>>(work);
        auto done = task->get_future();
        QBMainExecutor::shared().async([task] { (*task)(); });
        done.get();
    }

    using Handler = QBAppResponse (QBAppAPI::*)(const QBAppRequest&);
    // `prepare`, when given, runs first on the request's own thread: work that reads only files
    // (never the index or the sessions) then holds up nothing queued on the main thread.
    httplib::Server::Handler route(Handler handler, std::function<std::any()> prepare = {}) {
        return [this, handler, prepare](const httplib::Request& req, httplib::Response& res) {
            const auto started = std::chrono::steady_clock::now();
            QBAppRequest request{req.method, {}, {}, req.body, {}};
            for (const auto& [k, v] : req.params) request.query.emplace(k, v);
            for (std::size_t i = 1; i < req.matches.size(); ++i) request.args.push_back(req.matches[i].str());
            // What `prepare` throws is answered as the handler's own errors are.
            std::exception_ptr failed;
            if (prepare) {
                try {
                    request.prepared = prepare();
                } catch (...) {
                    failed = std::current_exception();
                }
            }
            onMain(res, [&] {
                try {
                    if (failed) std::rethrow_exception(failed);
                    QBAppResponse out = (api.get()->*handler)(request);
                    if (out.body) sendJSON(res, out.status, *out.body);
                    else res.status = out.status;
                } catch (const QBAppError& e) {
                    sendError(res, e.status, e.what(), e.extra);
                } catch (const std::exception& e) {
                    QB_LOG_ERROR("app", "%{public}s %{public}s failed: %{public}s", req.method.c_str(), req.path.c_str(), e.what());
                    sendError(res, 500, e.what());
                }
            });
            compressIfWorthIt(req, res);
            // The server's own share of the answer (waiting for the main queue, the work, the JSON),
            // so a benchmark or the browser's network panel can tell it from the HTTP hop.
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            char timing[48];
            std::snprintf(timing, sizeof timing, "app;dur=%.3f", ms);
            res.set_header("Server-Timing", timing);
        };
    }

    void install(httplib::Server& s) {
        s.set_payload_max_length(kMaxBody);
        s.set_default_headers({{"Content-Security-Policy", "default-src 'self'; img-src 'self' data:; style-src 'self'"},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"}});
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            // DNS rebinding: a page from another name resolving to us must not get answers.
            if (!hostAllowed(req.get_header_value("Host"))) {
                sendError(res, 403, "This server answers only to 127.0.0.1, [::1] or localhost on its port.");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (changesState(req.method) && req.has_header("Origin") &&
                req.get_header_value("Origin") != "http://" + req.get_header_value("Host")) {
                sendError(res, 403, "Requests from other sites are refused.");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.path.rfind("/api/", 0) == 0) {
                res.set_header("Cache-Control", "no-store");
                const auto given = cookie(req, kCookie);
                if (!given || !sameSecret(*given, token)) {
                    sendError(res, 401, "Open the link quillbook serve printed");
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Statuses httplib sets itself (413, 404 without a route, 400) still answer in JSON.
        s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return;
            const std::string message = res.status == 413   ? "The request body is larger than 32 MB."
                                        : res.status == 404 ? "Not found."
                                                            : "The request failed (HTTP " + std::to_string(res.status) + ").";
            sendError(res, res.status, message);
        });

        s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.has_param("token")) {
                if (!sameSecret(req.get_param_value("token"), token))
                    return sendError(res, 401, "This link is from an earlier launch: open the link quillbook serve printed");
                res.status = 302;
                res.set_header("Location", "/");
                res.set_header("Set-Cookie", std::string(kCookie) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
                return;
            }
            serveAsset(req, res);
        });

        s.Get("/api/overview", route(&QBAppAPI::overview));
        s.Get("/api/notes", route(&QBAppAPI::notes));
        s.Post("/api/notes", route(&QBAppAPI::createNote));
        s.Get("/api/search", route(&QBAppAPI::search));
        s.Get("/api/tags", route(&QBAppAPI::tags));
        s.Get("/api/tasks", route(&QBAppAPI::tasks));
        s.Get("/api/titles", route(&QBAppAPI::titles));
        s.Get("/api/resolve", route(&QBAppAPI::resolve));
        s.Get(R"(/api/notes/([^/]+))", route(&QBAppAPI::note));
        s.Delete(R"(/api/notes/([^/]+))", route(&QBAppAPI::trashNote));
        s.Post(R"(/api/tasks/([^/]+)/status)", route(&QBAppAPI::taskStatus));
        // Finding conflict copies walks the whole folder.
        s.Get("/api/conflicts", route(&QBAppAPI::conflicts, [this] { return std::any(QBConflictCopies::list(root)); }));
        s.Get(R"(/api/conflicts/([^/]+))", route(&QBAppAPI::conflict));
        s.Post(R"(/api/conflicts/([^/]+)/resolve)", route(&QBAppAPI::resolveConflict));
        s.Post(R"(/api/notes/([^/]+)/session)", route(&QBAppAPI::openSession));
        s.Get(R"(/api/sessions/([^/]+))", route(&QBAppAPI::getSession));
        s.Delete(R"(/api/sessions/([^/]+))", route(&QBAppAPI::closeSession));
        s.Post(R"(/api/sessions/([^/]+)/edit)", route(&QBAppAPI::editSession));
        s.Post(R"(/api/sessions/([^/]+)/command)", route(&QBAppAPI::commandSession));
        s.Post(R"(/api/sessions/([^/]+)/save)", route(&QBAppAPI::saveSession));
        s.Post(R"(/api/sessions/([^/]+)/resolve)", route(&QBAppAPI::resolveSession));
        // Queries, database views, the property schema, task edits from any page
        s.Get("/api/queries", route(&QBAppAPI::listQueries));
        s.Post("/api/queries", route(&QBAppAPI::saveQuery));
        s.Get("/api/queries/vocabulary", route(&QBAppAPI::queryVocabulary));
        s.Post("/api/queries/run", route(&QBAppAPI::runDraftQuery));
        s.Post("/api/queries/warm", route(&QBAppAPI::warmQueries));
        s.Get(R"(/api/queries/([^/]+))", route(&QBAppAPI::getQuery));
        s.Delete(R"(/api/queries/([^/]+))", route(&QBAppAPI::deleteQuery));
        s.Get(R"(/api/queries/([^/]+)/run)", route(&QBAppAPI::runQuery));
        s.Post(R"(/api/tasks/([^/]+)/due)", route(&QBAppAPI::taskDue));
        s.Post(R"(/api/tasks/([^/]+)/priority)", route(&QBAppAPI::taskPriority));
        s.Post(R"(/api/tasks/([^/]+)/comment)", route(&QBAppAPI::taskComment));
        s.Get("/api/views", route(&QBAppAPI::listViews));
        s.Post("/api/views", route(&QBAppAPI::saveView));
        s.Get(R"(/api/views/([^/]+)/run)", route(&QBAppAPI::runView));
        s.Delete(R"(/api/views/([^/]+))", route(&QBAppAPI::deleteView));
        s.Put(R"(/api/notes/([^/]+)/properties)", route(&QBAppAPI::setNoteProperty));
        s.Get("/api/properties", route(&QBAppAPI::listProperties));
        s.Post("/api/properties", route(&QBAppAPI::addProperty));
        s.Put(R"(/api/properties/([^/]+))", route(&QBAppAPI::updateProperty));
        s.Delete(R"(/api/properties/([^/]+))", route(&QBAppAPI::deleteProperty));
        // Templates, daily notes and publishing
        s.Get("/api/templates", route(&QBAppAPI::templates));
        s.Post("/api/templates", route(&QBAppAPI::saveTemplate));
        s.Get(R"(/api/templates/([^/]+))", route(&QBAppAPI::templateNamed));
        s.Delete(R"(/api/templates/([^/]+))", route(&QBAppAPI::deleteTemplate));
        s.Post(R"(/api/templates/([^/]+)/notes)", route(&QBAppAPI::noteFromTemplate));
        s.Post("/api/daily", route(&QBAppAPI::dailyNote));
        s.Get("/api/daily", route(&QBAppAPI::dailyCalendar));
        s.Get(R"(/api/notes/([^/]+)/html)", route(&QBAppAPI::noteHTML));
        s.Get("/api/bind/specs", route(&QBAppAPI::bindSpecs));
        s.Get("/api/bind/spec", route(&QBAppAPI::bindSpec));
        s.Post("/api/bind/spec", route(&QBAppAPI::saveBindSpec));
        s.Post("/api/bind", route(&QBAppAPI::startBind));
        s.Get(R"(/api/bind/jobs/([^/]+))", route(&QBAppAPI::bindJob));
        s.Get(R"(/api/bind/jobs/([^/]+)/download)", [this](const httplib::Request& req, httplib::Response& res) {
            QBAppAPI::Book book;
            onMain(res, [&] {
                try {
                    book = api->bindDownload(req.matches[1].str());
                } catch (const QBAppError& e) {
                    sendError(res, e.status, e.what());
                }
            });
            if (!book.bytes) return;
            // A quoted ASCII name for old readers, the UTF-8 one for the rest.
            std::string ascii;
            std::string encoded;
            for (unsigned char c : book.fileName) {
                ascii += c < 0x80 && c >= 0x20 && c != '"' && c != '\\' ? static_cast<char>(c) : '_';
                if (std::isalnum(c) || c == '.' || c == '-' || c == '_') encoded += static_cast<char>(c);
                else {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", c);
                    encoded += hex;
                }
            }
            res.set_header("Content-Disposition", "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded);
            auto bytes = book.bytes;
            res.set_content_provider(bytes->size(), book.contentType, [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(bytes->data() + offset, std::min(length, bytes->size() - offset));
            });
        });
        // Graph
        s.Get("/api/graph", route(&QBAppAPI::openGraph));
        s.Get(R"(/api/graph/layouts/([^/]+))", route(&QBAppAPI::graphLayout));
        s.Get(R"(/api/graph/layouts/([^/]+)/positions)", route(&QBAppAPI::graphPositions));
        s.Post(R"(/api/graph/layouts/([^/]+)/pin)", route(&QBAppAPI::pinGraphNode));
        s.Delete(R"(/api/graph/layouts/([^/]+))", route(&QBAppAPI::closeGraph));
        s.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { streamEvents(res); });
        s.Get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) { sendError(res, 404, "No such endpoint."); });
        s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serveAsset(req, res); });
    }

    static void serveAsset(const httplib::Request& req, httplib::Response& res) {
        const auto asset = QBAppAssets::find(req.path == "/" ? "/index.html" : req.path);
        if (!asset) return sendError(res, 404, "Not found.");
        // Handed out as they are: a body set as content is compressed for every request that
        // accepts it (Brotli at its slowest setting took over a second for app.js on a busy
        // machine), and compression buys nothing over loopback. A provided body is sent whole.
        const std::string_view bytes = asset->bytes;
        res.set_content_provider(bytes.size(), std::string(asset->contentType),
                                 [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(bytes.data() + offset, std::min(length, bytes.size() - offset));
                                 });
    }

    void streamEvents(httplib::Response& res) {
        auto cursor = std::make_shared<std::uint64_t>(events.head());
        auto opened = std::make_shared<bool>(false);
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider("text/event-stream", [this, cursor, opened](std::size_t, httplib::DataSink& sink) {
            std::string out;
            if (!*opened) {
                // Sent at once, so the page (and a test) knows the stream is live before anything happens.
                *opened = true;
                out = ": open\n\n";
            } else {
                auto frames = events.next(*cursor, kPingEvery);
                if (!frames) {
                    sink.done();
                    return false;
                }
                out = frames->empty() ? ": ping\n\n" : *frames;
            }
            return sink.write(out.data(), out.size());
        });
    }

    void bind() {
        auto v4 = std::make_unique<httplib::Server>();
        install(*v4);
        if (options.port == 0) {
            port = v4->bind_to_any_port("127.0.0.1");
            if (port <= 0) throw QBCommandError("Could not listen on 127.0.0.1.");
        } else {
            for (int p = options.port; p < options.port + std::max(1, options.portsToTry); ++p)
                if (v4->bind_to_port("127.0.0.1", p)) {
                    port = p;
                    break;
                }
            if (port == 0)
                throw QBCommandError("Ports " + std::to_string(options.port) + "–" +
                                     std::to_string(options.port + options.portsToTry - 1) + " are all taken; pass --port N.");
        }
        servers.push_back(std::move(v4));
        // ::1 as well when the machine has it; without it 127.0.0.1 serves alone.
        auto v6 = std::make_unique<httplib::Server>();
        install(*v6);
        v6->set_address_family(AF_INET6);
        if (v6->bind_to_port("::1", port)) servers.push_back(std::move(v6));
    }
};

QBAppServer::QBAppServer(QBAppOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl& d = *impl_;
    d.token = d.options.token.empty() ? QBAppRandomHex() : d.options.token;
    d.api = std::make_unique<QBAppAPI>(d.index, d.events);
    d.root = d.index.record().path;
    d.index.setObserver([&d](const QBSyncChange& change, QBSyncConsumer::Outcome outcome) {
        if (d.api) d.api->changeApplied(change, outcome);
    });
    d.index.launch({.live = true});
    d.index.consumer().start(d.index.engine().changesStream());
    // The sidebar's reads are made before anyone asks, so the first page's requests do not queue
    // behind them on the main queue.
    try {
        d.api->warmSidebar();
    } catch (const std::exception& e) {
        QB_LOG_ERROR("app", "Reading the sidebar ahead failed: %{public}s", e.what());
    }
    d.bind();
}

QBAppServer::~QBAppServer() {
    stop();
    for (auto& s : impl_->servers) s->stop();
    for (auto& t : impl_->listeners)
        if (t.joinable()) t.join();
}

int QBAppServer::port() const { return impl_->port; }
const std::string& QBAppServer::token() const { return impl_->token; }
std::string QBAppServer::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token; }

void QBAppServer::stop() {
    impl_->stopping = true;
    QBMainExecutor::shared().async([] {});  // wakes run()
}

void QBAppServer::run(const std::function<bool()>& interrupted) {
    Impl& d = *impl_;
    auto& main = QBMainExecutor::shared();
    for (auto& s : d.servers) {
        ++d.listening;
        d.listeners.emplace_back([&d, server = s.get()] {
            server->listen_after_bind();
            --d.listening;
        });
    }
    const auto done = [&] { return d.stopping.load() || (interrupted && interrupted()); };
    while (!done()) main.runUntil(done, std::chrono::seconds(1));

    // New requests are refused; those already queued still run, so their threads can finish.
    d.closing = true;
    d.events.close();
    // A listener stops only once it runs: stopped before its thread got going (a busy machine,
    // a short-lived server), it would start afterwards and accept forever. So each is stopped
    // once it reports running, and one that ended on its own needs nothing.
    std::vector<bool> stopped(d.servers.size(), false);
    const auto joined = [&] { return d.listening.load() == 0; };
    while (!joined()) {
        for (std::size_t i = 0; i < d.servers.size(); ++i)
            if (!stopped[i] && d.servers[i]->is_running()) {
                d.servers[i]->stop();
                stopped[i] = true;
            }
        main.runUntil(joined, std::chrono::milliseconds(10));
    }
    for (auto& t : d.listeners) t.join();
    d.listeners.clear();
    main.drain();
    d.index.engine().stopMonitoring();
    d.index.consumer().drain(d.index.engine().changesStream());
}
