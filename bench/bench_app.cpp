// The app server on the 10,000-note corpus: search as you type and one keystroke's round trip
// (change in, row classes back), each as the p95 of many requests over loopback HTTP.
// `server_p95_ms` is the server's own time (its Server-Timing header: queue, work, JSON);
// `p95_ms` is the whole round trip the client sees, HTTP and loopback hop included.
#include "QBBenchSupport.hpp"

#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "Quillbook/QBAppServer.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

constexpr const char* kToken = "bench";

struct Running {
    std::unique_ptr<QBAppServer> server;
    std::thread loop;
    int port = 0;

    Running() {
        const auto corpus = QBBenchCorpus();
        QBBenchWorkFolder("app");
        {
            QBCollectionStore collections;
            collections.load();
            QBCollectionRecord record;
            record.name = "Corpus";
            record.path = corpus.string();
            record.mode = QBCollectionMode::compatible;  // the corpus's files are never written
            collections.add(record);
        }
        std::promise<int> ready;
        auto started = ready.get_future();
        loop = std::thread([this, corpus, &ready] {
            server = std::make_unique<QBAppServer>(QBAppOptions{.path = corpus, .port = 0, .token = kToken});
            ready.set_value(server->port());
            server->run();
        });
        port = started.get();
    }
    ~Running() {
        server->stop();
        loop.join();
    }
};

Running& running() {
    static Running r;
    return r;
}

httplib::Headers cookie() { return {{"Cookie", std::string("qb_session=") + kToken}}; }

double p95(std::vector<double> samples) {
    if (samples.empty()) return -1;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

// The "app;dur=" figure of an answer's Server-Timing header; -1 without one.
double serverMs(const httplib::Result& res) {
    if (!res) return -1;
    const std::string header = res->get_header_value("Server-Timing");
    const auto at = header.find("dur=");
    return at == std::string::npos ? -1 : std::strtod(header.c_str() + at + 4, nullptr);
}

template <class F>
double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SearchAsYouType(benchmark::State& state) {
    httplib::Client client("127.0.0.1", running().port);
    // What a person types, one request per keystroke.
    const std::vector<std::string> prefixes{"p", "pr", "pro", "proj", "proje", "projec", "project", "m", "me", "mee", "meet",
                                            "meeting", "g", "ga", "gar", "gard", "garden"};
    std::vector<double> ms, server;
    for (auto _ : state) {
        for (const auto& q : prefixes) {
            ms.push_back(timed([&] {
                auto res = client.Get(("/api/search?q=" + q + "&limit=20").c_str(), cookie());
                if (!res || res->status != 200) return state.SkipWithError("search failed");
                server.push_back(serverMs(res));
            }));
        }
    }
    state.counters["p95_ms"] = p95(ms);
    state.counters["server_p95_ms"] = p95(server);
}
BENCHMARK(BM_SearchAsYouType)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_KeystrokeRoundTrip(benchmark::State& state) {
    httplib::Client client("127.0.0.1", running().port);
    // The longest note of the collection, as a person would open a big one.
    auto list = client.Get("/api/notes?sort=title", cookie());
    if (!list || list->status != 200) return state.SkipWithError("notes failed");
    std::string id;
    std::int64_t lines = -1;
    // The parsed answer is kept in a variable: a range-for over parse(...)["notes"] iterates a
    // temporary already destroyed (C++20 extends only the outermost one), which read as an empty
    // list and sent the session POST to "/api/notes//session", a 404.
    const auto listed = nlohmann::json::parse(list->body);
    for (const auto& n : listed["notes"])
        if (n["lineCount"].get<std::int64_t>() > lines) {
            lines = n["lineCount"].get<std::int64_t>();
            id = n["id"].get<std::string>();
        }
    if (id.empty()) return state.SkipWithError("the notes list is empty");
    auto opened = client.Post(("/api/notes/" + id + "/session").c_str(), cookie(), "{}", "application/json");
    if (!opened || opened->status != 201)
        return state.SkipWithError(("session of " + id + " failed: " + (opened ? opened->body : std::string("no answer"))).c_str());
    const auto body = nlohmann::json::parse(opened->body);
    const std::string sid = body["session"];
    std::int64_t version = body["version"];
    std::vector<double> ms, server;
    std::size_t at = 0;
    for (auto _ : state) {
        const nlohmann::json edit = {{"version", version}, {"changes", {{{"from", at}, {"to", at}, {"insert", "x"}}}}};
        ms.push_back(timed([&] {
            auto res = client.Post(("/api/sessions/" + sid + "/edit").c_str(), cookie(), edit.dump(), "application/json");
            if (!res || res->status != 200) return state.SkipWithError("edit failed");
            version = nlohmann::json::parse(res->body)["version"];
            server.push_back(serverMs(res));
        }));
        ++at;
    }
    state.counters["p95_ms"] = p95(ms);
    state.counters["server_p95_ms"] = p95(server);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_KeystrokeRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
