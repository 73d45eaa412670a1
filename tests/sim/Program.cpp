/*
 * Runs a program as a child process with its stdout and stderr joined in one pipe, and collects
 * that output with deadlines. The constructor starts the child. OutputUntil appends to output_,
 * which keeps everything read across calls. StopWith sends a signal and reaps the child, setting
 * pid_ to -1. The destructor otherwise kills and reaps the child itself.
 */
#include "tests/sim/Program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// The parent's environment, passed on unchanged to the child.
extern char** environ;

namespace simtest {

using Clock = std::chrono::steady_clock;

Program::Program(const std::string& path, std::vector<std::string> args)
{
    int out[2];
    // Both ends are close-on-exec. dup2 in the child clears the flag on the copies at 1 and 2, so
    // only those survive the exec. If the pipe fails, pid_ and out_ stay -1.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // argv[0] is the path itself, and the strings in args stay alive until posix_spawn returns.
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn takes path as given, with no PATH search.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so a read returns end-of-file once the child and its copies
    // are gone.
    close(out[1]);
    out_ = out[0];
}

Program::~Program()
{
    if (pid_ > 0) {
        // SIGKILL cannot be caught, and waitpid reaps the child so no zombie is left.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
}

std::string Program::OutputUntil(const std::string& text, int deadlineMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    // output_ holds the output of earlier calls too, so text already seen returns at once, along
    // with everything read so far.
    while (output_.find(text) == std::string::npos && Clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        // Short 50 ms polls let the deadline be checked between them.
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buf[512];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0)
            break;
        output_.append(buf, static_cast<std::size_t>(n));
    }
    return output_;
}

int Program::StopWith(int signal, int deadlineMs)
{
    // Signal 0 delivers nothing, so Wait only waits for the child to end on its own.
    kill(pid_, signal);
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    int status = 0;
    while (Clock::now() < deadline) {
        // Polls every 10 ms without blocking, so the deadline holds.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Follows the shell convention: a normal exit gives its code, and a death by signal
            // gives 128 plus the signal number, e.g. 143 for SIGTERM.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    // pid_ is kept, so the destructor still kills and reaps the child.
    return -1;
}

}  // namespace simtest
