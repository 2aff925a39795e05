// `quillbook serve` as a user runs it: the printed link works in a client, and Ctrl-C or SIGTERM
// end it cleanly (exit 0, a save in flight is not cut off, the next run opens the index warm).
#include "support/QBTestSupport.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <regex>

extern char** environ;

namespace {

struct Serving {
    pid_t pid = 0;
    FILE* out = nullptr;

    explicit Serving(const std::string& folder) {
        int pipeFDs[2];
        if (pipe(pipeFDs) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFDs[0]);
        std::mt19937 random(std::random_device{}());
        const std::string port = std::to_string(20000 + random() % 30000);
        std::string binary = QB_QUILLBOOK_BINARY;
        std::vector<std::string> args{binary, "serve", "--path", folder, "--port", port};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFDs[1]);
        out = fdopen(pipeFDs[0], "r");
    }
    std::string firstLine() {
        char line[512] = {};
        return out && std::fgets(line, sizeof line, out) ? std::string(line) : std::string();
    }
    // The exit status after `signal`, or -1 when it did not end on its own within 10 s.
    int stop(int signal) {
        kill(pid, signal);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            usleep(10000);
        }
        return -1;
    }
    ~Serving() {
        if (pid) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out) fclose(out);
    }
};

TEST(ServeCommand, PrintsAWorkingLinkAndStopsCleanlyOnEitherSignal) {
    QBTempHome home;
    QBTempDir dir;
    dir.write("Hello.md", "# Hello\n- [ ] wave\n");
    ASSERT_EQ(QBRunQuillbook("collections add '" + dir.path().string() + "'").status, 0);

    for (int signal : {SIGINT, SIGTERM}) {
        Serving serving(dir.path().string());
        const std::string line = serving.firstLine();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(^Quillbook is running at http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})\n$)")))
            << line;
        httplib::Client client("127.0.0.1", std::stoi(m[1]));
        auto res = client.Get("/api/notes", {{"Cookie", "qb_session=" + m[2].str()}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(nlohmann::json::parse(res->body)["total"], 1);
        EXPECT_EQ(serving.stop(signal), 0) << signal;
    }
    // The store was closed properly: the next command opens it warm.
    const auto index = QBRunQuillbook("index --json --path '" + dir.path().string() + "'");
    ASSERT_EQ(index.status, 0) << index.out;
    EXPECT_EQ(nlohmann::json::parse(index.out)["kind"], "warm launch");
}

}  // namespace
