// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program in the confined corners a desktop program meets, for the save tests:
//   confined_exec [--no-proc] [--refuse-tmpfile=ERRNO] [--user=UID] PROGRAM ARGS...
//   --no-proc             a mount namespace of its own with an empty tmpfs over /proc
//   --refuse-tmpfile=E    a seccomp filter that fails every open with O_TMPFILE with errno E
//                         (EPERM, ENOSYS, EACCES, ...), as container and service filters do
//   --user=UID            the program runs as that user and group, without other groups
// Exits 125 when a confinement cannot be set up (the message on standard error).
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

int Fail(const char* what) {
    std::fprintf(stderr, "confined_exec: %s: %s\n", what, std::strerror(errno));
    return 125;
}

int ErrnoNamed(const std::string& name) {
    if (name == "EPERM") return EPERM;
    if (name == "ENOSYS") return ENOSYS;
    if (name == "EACCES") return EACCES;
    if (name == "EOPNOTSUPP") return EOPNOTSUPP;
    if (name == "EINVAL") return EINVAL;
    return -1;
}

// The low 32 bits of system-call argument `n`, on a little-endian machine.
constexpr unsigned ArgumentLow(int n) {
    return offsetof(seccomp_data, args) + 8 * static_cast<unsigned>(n);
}

bool RefuseAnonymousFiles(int error) {
    const unsigned refuse = SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
    // O_TMPFILE includes O_DIRECTORY; its own bit, the kernel's __O_TMPFILE, tells it apart
    // from opening a folder.
    constexpr unsigned kTmpFileBit = O_TMPFILE & ~static_cast<unsigned>(O_DIRECTORY);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLow(2)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The tmpfs over /proc stays in this mount namespace: the mounts it lies on are made private
// first. In a chroot "/" is no mount point, so there /proc's own mount is made private.
bool HideProc() {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
        ::mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    return ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k,mode=0555") == 0;
}

bool BecomeUser(uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
           ::setresuid(user, user, user) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool noProc = false;
    int refuseWith = 0;
    long user = -1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        const std::string option = argv[arg];
        if (option == "--no-proc") {
            noProc = true;
        } else if (option.rfind("--refuse-tmpfile=", 0) == 0) {
            refuseWith = ErrnoNamed(option.substr(std::strlen("--refuse-tmpfile=")));
            if (refuseWith < 0) return 2;
        } else if (option.rfind("--user=", 0) == 0) {
            user = std::stol(option.substr(std::strlen("--user=")));
        } else {
            return 2;
        }
    }
    if (arg >= argc) return 2;
    if (noProc && !HideProc()) return Fail("hiding /proc");
    if (refuseWith != 0 && !RefuseAnonymousFiles(refuseWith)) return Fail("seccomp filter");
    if (user >= 0 && !BecomeUser(static_cast<uid_t>(user))) return Fail("switching user");
    ::execvp(argv[arg], argv + arg);
    return Fail("exec");
}
