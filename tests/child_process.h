#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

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
