#pragma once
// A simulator program run as a child process, its output (stdout and stderr
// together) read with a deadline; killed when the object goes.
#include <string>
#include <vector>

#include <sys/types.h>

namespace simtest {

class Program {
public:
    Program(const std::string& path, std::vector<std::string> args);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Output until it holds text or the deadline passed.
    std::string OutputUntil(const std::string& text, int deadlineMs = 30000);
    // Exit status after a signal, or -1 when it did not end in time (the
    // deadline leaves room for a sanitizer build starting on a busy machine).
    int StopWith(int signal, int deadlineMs = 30000);
    int Wait(int deadlineMs = 30000) { return StopWith(0, deadlineMs); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

}  // namespace simtest
