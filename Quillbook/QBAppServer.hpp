#pragma once
// `quillbook serve`: the app's HTTP server on the loopback interface.
//
// One live sync engine keeps the collection's index current, as `watch` runs it. Every request
// that reads or writes notes runs on the calling thread of run() (the main queue), one after
// another, so the index context, the editing sessions and the engine's consumer never race;
// the HTTP threads only parse, check and wait.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct QBAppOptions {
    std::optional<std::filesystem::path> path;  // the collection; none: the active one
    int port = 4120;                            // the first port tried; 0: any free port
    int portsToTry = 20;                        // a taken port moves on to the next, this many times
    std::string token;                          // empty: 32 random bytes, hex
};

class QBAppServer {
public:
    // Opens the collection, brings its index up to date and binds the port. Throws
    // QBCommandError when the collection cannot be opened or no port is free.
    explicit QBAppServer(QBAppOptions options);
    ~QBAppServer();
    QBAppServer(const QBAppServer&) = delete;
    QBAppServer& operator=(const QBAppServer&) = delete;

    int port() const;
    const std::string& token() const;
    // "http://127.0.0.1:PORT/?token=TOKEN"
    std::string url() const;

    // Serves until stop() is called (from any thread) or `interrupted` turns true; `interrupted`
    // is asked whenever the main queue wakes. Returns after every request in flight finished,
    // the engine stopped and its last changes were applied.
    void run(const std::function<bool()>& interrupted = {});
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
