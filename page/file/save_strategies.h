// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "page/file/safe_write.h"
#include "page/file/save_target.h"

// The ways a save puts its bytes into a file. Each throws EWriteError when writing fails and
// EFCreateError when the folder or file refuses it, and leaves the old text in place then.
namespace page::file {

// A file that does not exist yet: written whole, then given its name.
void CreateNew(const SaveTarget& target, const ByteProducer& produce, const std::string& fileName);

// A new file with the old one's owner, group, mode and extended attributes, renamed over it.
// Returns false, with the old file untouched, where one of these cannot be reproduced or the
// folder takes no new file, so that the file is to be rewritten in place. Refuses where the
// name no longer names the old file when the new one is to take its place.
bool ReplaceByRename(const SaveTarget& target, const ByteProducer& produce,
                     const std::string& fileName);

// The file itself emptied and rewritten, after a whole backup copy; a failed write puts the
// old text back from the copy, and where even that fails the message says where it is kept.
void RewriteInPlace(const SaveTarget& target, const ByteProducer& produce,
                    const std::string& fileName);

}  // namespace page::file
