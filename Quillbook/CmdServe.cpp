// `quillbook serve`: the app in a browser, served on the loopback interface until Ctrl-C.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBISO8601.hpp"
#include "Quillbook/QBAppServer.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBInterruptWait.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>

extern char** environ;

namespace QBCmdServe {

namespace {

// The browser is the person's own: started detached, its failure only reported.
void openInBrowser(const std::string& url) {
    pid_t pid = 0;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        std::cerr << "Could not run xdg-open; open the link above yourself.\n";
        return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::cerr << "xdg-open failed; open the link above yourself.\n";
}

// The browser tests' clock: time runs from a pinned instant in a pinned zone, so a test can watch
// a task become overdue at 17:00 without waiting for a real afternoon. Only the end-to-end tests
// set QB_TEST_CLOCK ("2026-03-10T16:00:00Z", with QB_TEST_ZONE, default UTC).
class PinnedStartClock final : public QBClock {
public:
    PinnedStartClock(QBInstant start, std::string zone)
        : start_(start), started_(std::chrono::steady_clock::now()), zone_(std::move(zone)) {}
    QBInstant now() const override {
        return start_ + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    }
    std::string timeZoneID() const override { return zone_; }

private:
    QBInstant start_;
    std::chrono::steady_clock::time_point started_;
    std::string zone_;
};

void pinClockForTests() {
    const char* start = std::getenv("QB_TEST_CLOCK");
    if (!start || !*start) return;
    const auto instant = QBISO8601::parse(start);
    if (!instant) throw QBCommandError(std::string("QB_TEST_CLOCK must be an ISO 8601 instant, not “") + start + "”.");
    const char* zone = std::getenv("QB_TEST_ZONE");
    QBClock::setCurrent(std::make_shared<PinnedStartClock>(*instant, zone && *zone ? zone : "UTC"));
}

void runServe(const std::optional<std::filesystem::path>& path, int port, bool open) {
    // Before the collection is opened: every thread made afterwards leaves the signals to the waiter.
    QBInterruptWait interrupt;
    pinClockForTests();
    QBAppServer server({.path = path, .port = port});
    std::cout << "Quillbook is running at " << server.url() << std::endl;
    if (open) openInBrowser(server.url());
    server.run([&] { return interrupt.interrupted(); });
}

QBCommandRegistration reg(350, [](CLI::App& app) {
    auto* serve = app.add_subcommand("serve", "Run the app: serve the collection to a browser on this computer (Ctrl-C stops)");
    auto path = std::make_shared<std::optional<std::filesystem::path>>();
    auto port = std::make_shared<int>(4120);
    auto open = std::make_shared<bool>(false);
    QBCLI::addPathOption(serve, path);
    serve->add_option("--port", *port, "The port to listen on; when taken, the next free one; 0 takes any free port (default 4120)")
        ->check(CLI::Range(0, 65535));
    serve->add_flag("--open", *open, "Open the app in the default browser");
    serve->callback([=] { runServe(*path, *port, *open); });
});

}  // namespace

}  // namespace QBCmdServe
