// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/save_failure.h"

#include <cerrno>

#include "base/errors.h"

namespace page::file {

bool IsWriteFailure(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG;
}

void ThrowSaveFailure(int error, const std::string& fileName) {
    // ENOSPC, EDQUOT, EIO and EFBIG become EWriteError; any other errno, for example EACCES,
    // becomes EFCreateError naming the file.
    if (IsWriteFailure(error)) throw EWriteError();
    throw EFCreateError(fileName);
}

}  // namespace page::file
