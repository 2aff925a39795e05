#include "Quillbook/QBChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Closes both ends on every path out, including a throw between pipe() and spawn.
struct QBChildPipe {
    int fds[2] = {-1, -1};
    ~QBChildPipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void closeEnd(int which) {
        if (fds[which] >= 0) ::close(fds[which]);
        fds[which] = -1;
    }
};

std::vector<std::string> childProcessEnvironment(const QBChildProcess::Options& options) {
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string line(*entry);
        const std::string name = line.substr(0, line.find('='));
        bool dropped = options.environment.contains(name);
        for (const auto& prefix : options.unsetPrefixes) dropped = dropped || name.rfind(prefix, 0) == 0;
        if (!dropped) out.push_back(line);
    }
    for (const auto& [name, value] : options.environment) out.push_back(name + "=" + value);
    return out;
}

}  // namespace

QBChildProcess::Result QBChildProcess::run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                           const Options& options) {
    if (::access(program.c_str(), X_OK) != 0)
        throw QBChildProcessError("Cannot run " + program.string() + ": " + std::strerror(errno));

    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = childProcessEnvironment(options);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    QBChildPipe output;
    if (::pipe2(output.fds, O_CLOEXEC) != 0) throw QBChildProcessError(std::string("Cannot make a pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output.fds[1], 2);
    // A group of its own, so the deadline's kill reaches the helpers it forks.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw QBChildProcessError("Cannot run " + program.string() + ": " + std::strerror(spawned));
    output.closeEnd(1);

    Result result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    char buffer[4096];
    int status = 0;
    bool exited = false;
    const auto keep = [&](ssize_t n) {
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (result.output.size() > 2 * options.keptOutput) result.output.erase(0, result.output.size() - options.keptOutput);
    };
    bool open = true;
    while (!exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (open) {
            pollfd p{output.fds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (ready > 0) {
                const ssize_t n = ::read(output.fds[0], buffer, sizeof buffer);
                if (n > 0) keep(n);
                else if (n == 0 || errno != EINTR) open = false;
            }
        } else {
            ::usleep(20000);
        }
        // A helper the program left behind may hold the pipe open: the program's own end decides.
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        exited = waited == pid;
    }
    if (exited && open) {
        ::fcntl(output.fds[0], F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read(output.fds[0], buffer, sizeof buffer)) > 0;) keep(n);
    }
    // Helpers still alive in its group once it is gone (a crashpad handler) have no one to answer.
    ::kill(-pid, SIGKILL);
    if (result.output.size() > options.keptOutput) result.output.erase(0, result.output.size() - options.keptOutput);
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}
