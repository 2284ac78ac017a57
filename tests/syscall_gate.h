// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/child_process.h"

namespace test_support {

// One system call of a traced program, seen as it enters the kernel or as it returns.
struct SyscallStop {
    pid_t pid = -1;
    bool entry = true;
    long number = -1;
    std::array<unsigned long long, 6> args{};
    long long result = 0;  // at the return only

    // The path that argument `index` points to, read from the program's memory.
    std::string PathArgument(int index) const;
    // The path of the descriptor in argument `index`, as the program's /proc/PID/fd names it.
    std::string DescriptorPath(int index) const;
};

// Runs a program under ptrace and stops it at the first system call `when` accepts, so that a
// test can act at an exact step of a save (rename over its file, unlink a name, kill it)
// without any timing: `act` runs while the program waits in that call, and the program goes on
// afterwards unless `act` killed it.
struct SyscallGate {
    using Predicate = std::function<bool(const SyscallStop&)>;
    Predicate when;
    std::function<void(const SyscallStop&)> act;
};

struct GatedRun {
    ProgramRun run;
    bool acted = false;  // the gate's step was reached
};

// Starts the program, found on PATH, with these environment variables added, and returns what
// it printed. A sanitizer's leak check cannot run under a tracer, so it is switched off.
GatedRun RunGated(const std::vector<std::string>& argv, const Environment& environment,
                  const SyscallGate& gate);

}  // namespace test_support
