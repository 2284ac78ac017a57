// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/child_process.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace test_support {

// Forks a child whose standard output goes into a pipe and runs argv[0], looked up in PATH by
// execvp, exiting with 127 if that fails; the caller gets the pid and the pipe's read end, which
// FinishProgram later drains, closes and waits on.
StartedProgram StartProgram(const std::vector<std::string>& argv, const Environment& environment) {
    int output[2];
    if (::pipe(output) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        // Each pair is set in the child only and overrides a variable already there.
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(output[1]);
    // The parent's write end is closed before returning, so the read end reaches end of file once
    // the child and its descendants close theirs.
    return {pid, output[0]};
}

// Reads into output until it holds at least lines newlines, counting text already there. Returns
// false only when the deadline passes first, and true on enough lines, end of file, or a poll or
// read error other than EINTR.
bool ReadLines(const StartedProgram& program, std::string& output, int lines,
               std::chrono::steady_clock::time_point deadline) {
    using std::chrono::steady_clock;
    for (;;) {
        if (std::count(output.begin(), output.end(), '\n') >= lines) return true;
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return false;
        // Splits the time left into whole seconds and nanoseconds for ppoll; 1.25 s left gives {1,
        // 250000000}.
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        pollfd ready{program.output, POLLIN, 0};
        const int polled = ::ppoll(&ready, 1, &wait, nullptr);
        if (polled < 0 && errno != EINTR) return true;
        if (polled <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(program.output, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) return true;
    }
}

// /proc/<pid>/io holds name and value pairs; returns the value after "wchar:", or -1 when the file
// cannot be read or ends first.
long long BytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string field; io >> field;) {
        long long value = -1;
        if (!(io >> value)) return -1;
        if (field == "wchar:") return value;
    }
    return -1;
}

// Reads the rest of the output until end of file, retrying on EINTR and stopping on other errors,
// then reaps the child.
ProgramRun FinishProgram(StartedProgram program) {
    ProgramRun run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(program.output, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(program.output);
    int status = 0;
    ::waitpid(program.pid, &status, 0);
    // The exit code, or 128 plus the signal number for a killed child, e.g. 137 for signal 9.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Forks a child that opens the file and takes an open-file-description lock over all of it, since
// l_start and l_len are zero; the child reports 'y' or 'n' through ready and then blocks on
// release. The constructor returns only once the lock is held, and aborts otherwise.
LockHolder::LockHolder(const char* path, short type) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // A write lock needs the file opened for writing.
        int fd = ::open(path, type == F_WRLCK ? O_RDWR : O_RDONLY);
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        char ignored;
        // Reads until the parent closes its end of release; the exit then drops the lock.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    if (::read(ready[0], &ok, 1) != 1 || ok != 'y') std::abort();
    ::close(ready[0]);
}

// Closing the only write end ends the child's read loop; waiting for it means the lock is gone
// when the destructor returns.
LockHolder::~LockHolder() {
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

}  // namespace test_support
