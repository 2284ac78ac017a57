// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What a save reports for a system call that failed.
namespace page::file {

// True when a failed call's errno means that the medium did not take bytes (full, over quota,
// an I/O error, over the size limit) rather than that the file or folder refused the user.
bool IsWriteFailure(int error);
// Throws EWriteError when writing failed, else EFCreateError with the file name the command
// passed. `error` is the errno captured at the failing call.
[[noreturn]] void ThrowSaveFailure(int error, const std::string& fileName);

}  // namespace page::file
