// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/syscall_gate.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace test_support {
namespace {

// With PTRACE_O_TRACESYSGOOD set, a system call stop reports SIGTRAP with bit 0x80 set, which
// tells it apart from a real SIGTRAP.
constexpr int kSyscallStop = SIGTRAP | 0x80;

// Fills `stop` from PTRACE_GET_SYSCALL_INFO; it returns false for a failed query and for stops
// that are neither a call's entry nor its exit.
bool ReadStop(pid_t pid, SyscallStop& stop) {
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) return false;
    stop.pid = pid;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        stop.entry = true;
        stop.number = static_cast<long>(info.entry.nr);
        // All six argument slots are copied; a call with fewer arguments leaves the rest
        // meaningless.
        for (int i = 0; i < 6; ++i) stop.args[i] = info.entry.args[i];
        return true;
    }
    if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
        // The number and arguments stay those of the entry.
        stop.entry = false;
        stop.result = info.exit.rval;
        return true;
    }
    return false;
}

}  // namespace

// Reads from the traced program's memory at the address in args[index], at most 4095 bytes, so the
// zeroed last byte always ends the string.
std::string SyscallStop::PathArgument(int index) const {
    char buffer[4096] = {};
    iovec local{buffer, sizeof buffer - 1};
    iovec remote{reinterpret_cast<void*>(args[index]), sizeof buffer - 1};
    // A read may stop short at the end of a page: the name ends before it.
    if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) <= 0) {
        // When the long read fails, a 256-byte read is tried; if that fails too, the result is
        // empty.
        remote.iov_len = 256;
        local.iov_len = 256;
        if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) <= 0) return {};
    }
    // The name ends at its first NUL, or after 4095 bytes.
    return std::string(buffer, ::strnlen(buffer, sizeof buffer - 1));
}

std::string SyscallStop::DescriptorPath(int index) const {
    char buffer[4096];
    const std::string link =
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(static_cast<int>(args[index]));
    // readlink does not end the name with a NUL, so only its n bytes are taken; a failed read
    // gives an empty path.
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

GatedRun RunGated(const std::vector<std::string>& argv, const Environment& environment,
                  const SyscallGate& gate) {
    // The child's standard output goes into this pipe and is read back after the run.
    int output[2];
    if (::pipe(output) != 0) std::abort();
    // In the child: output into the pipe, environment added, then PTRACE_TRACEME and SIGSTOP, so
    // the parent can set its options before execvp runs; 126 means tracing failed and 127 that the
    // program could not start.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
        ::raise(SIGSTOP);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(output[1]);
    // The first waitpid finds the child stopped by its own SIGSTOP, before execvp, so no system
    // call of the program escapes the options set next.
    GatedRun gated;
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    // Signal to hand on at the next resume; 0 hands on none.
    int deliver = 0;
    SyscallStop stop;
    for (;;) {
        // ESRCH alone does not end the loop: the waitpid that follows reports whether the child is
        // gone.
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0 && errno != ESRCH) break;
        deliver = 0;
        if (::waitpid(pid, &status, 0) != pid) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        const int signal = WSTOPSIG(status);
        if (signal == kSyscallStop) {
            // The gate acts at most once, on the first stop its predicate accepts, while the child
            // waits stopped in that call.
            if (!gated.acted && ReadStop(pid, stop) && gate.when(stop)) {
                gated.acted = true;
                gate.act(stop);
            }
        } else if (status >> 16 == 0) {
            deliver = signal;  // an ordinary signal, passed on
        }
    }
    char buffer[4096];
    // Reads until end of file, retrying a read cut short by a signal.
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        gated.run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    // The loop can end without the child's end being seen; it is then killed and reaped, so the
    // status below is a real one.
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // A signal death is given as 128 plus its number, as shells do: a child killed by SIGKILL (9)
    // gives 137.
    gated.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return gated;
}

}  // namespace test_support
