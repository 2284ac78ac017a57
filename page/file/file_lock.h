// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace page::file {

// Takes a non-waiting open-file-description lock over the whole file, F_RDLCK or F_WRLCK, and
// tells whether another process holds a lock that refuses it. Locks are best effort: a file
// system without such locks lets the command go on unlocked.
bool LockHeldElsewhere(int fd, short type);

}  // namespace page::file
