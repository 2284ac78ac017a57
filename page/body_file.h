// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "page/text_buffer.h"

namespace page {

// Reads a regular file to its end under a shared lock and returns its text normalised for the
// body. Throws EFOpenError when the file cannot be opened, is not a regular file or is locked
// for writing, and EInvalidOperation when its text exceeds the body's capacity.
TextBuffer ReadBodyFile(const std::string& fileName);

}  // namespace page
