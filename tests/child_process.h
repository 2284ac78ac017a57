// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Runs `body` in a forked child and returns its exit code (or 128 + signal).
inline int RunInChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ProgramRun {
    int status = -1;     // the exit code, or 128 + the signal that ended it
    std::string output;  // what it wrote to its standard output
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// A program started with its standard output on a pipe.
struct StartedProgram {
    pid_t pid = -1;
    int output = -1;
};

// Starts a program, found on PATH, with the arguments and these environment variables added.
StartedProgram StartProgram(const std::vector<std::string>& argv,
                            const Environment& environment = {});
// Reads what the program writes, appending it to `output`, until `output` holds `lines` line
// breaks, the program closes its output, or `deadline` passes; false only in the last case.
bool ReadLines(const StartedProgram& program, std::string& output, int lines,
               std::chrono::steady_clock::time_point deadline);
// How many bytes the running process has written so far, as the kernel counts them for
// write(2) and its kin; -1 where /proc cannot tell.
long long BytesWritten(pid_t pid);
// Reads all the program writes until it ends, and waits for it.
ProgramRun FinishProgram(StartedProgram program);
// Starts the program and waits for it.
inline ProgramRun RunProgram(const std::vector<std::string>& argv,
                             const Environment& environment = {}) {
    return FinishProgram(StartProgram(argv, environment));
}

// A child process that holds an open-file-description lock on a file until destroyed.
class LockHolder {
public:
    LockHolder(const char* path, short type);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

}  // namespace test_support
