#pragma once
// Running another program to completion: an argument vector handed to the kernel as it is (no
// shell ever parses it), its output collected, and a deadline after which it and every process
// it started are killed. The child gets its own process group so that the kill reaches helpers
// a program like a browser forks.
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// The program could not be started at all; the message names it.
struct QBChildProcessError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct QBChildProcess {
    struct Options {
        std::chrono::milliseconds timeout{std::chrono::seconds(60)};
        // Variables set (or replaced) in the child's environment, which is otherwise ours.
        std::map<std::string, std::string> environment;
        // Variables whose names start with one of these are left out of the child's environment.
        std::vector<std::string> unsetPrefixes;
        std::size_t keptOutput = 16 * 1024;  // the last bytes of stdout and stderr kept
    };
    struct Result {
        int exitCode = -1;       // -1: killed by a signal or at the deadline
        bool timedOut = false;
        std::string output;      // the tail of stdout and stderr, interleaved as they came
    };

    // Runs `program` (an absolute path, not looked up in $PATH) with `arguments` (argv[1…]),
    // stdin from /dev/null. Throws QBChildProcessError when it cannot be started.
    static Result run(const std::filesystem::path& program, const std::vector<std::string>& arguments, const Options& options);
};
