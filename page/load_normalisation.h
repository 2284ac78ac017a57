#pragma once

#include <string>

namespace page {

// Turns every lone CR and every lone LF into CR LF and cuts the text at its first NUL.
// A text that needs neither comes back as it was, without a copy.
std::string NormaliseLoadedText(std::string raw);

}  // namespace page
