// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace page {

// The most text, in bytes, that the body takes from a file. A larger text fails to load
// before the body changes.
inline constexpr std::size_t kBodyCapacity = std::size_t{128} << 20;

inline constexpr const char* kCapacityMessage = "Text exceeds memo capacity";

}  // namespace page
