// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace page {

// Makes pieces of bytes on a helper thread while the calling thread takes the pieces made
// before, in order, through a few buffers of `bufferBytes`: so a save encodes the next pieces
// of a text while the kernel copies the last. `make` fills the buffer it is given and hands
// each full piece, which starts its buffer, to `hand`, which returns the buffer for the next
// piece. Whichever side fails, the other stops and Run passes the failure on; where no thread
// can be started, the pieces are made and taken in turn on the calling thread.
class PiecePipeline {
public:
    using Hand = std::function<char*(std::string_view piece)>;
    using Make = std::function<void(char* buffer, const Hand& hand)>;
    using Take = std::function<void(std::string_view piece)>;

    static void Run(std::size_t bufferBytes, const Make& make, const Take& take);
};

}  // namespace page
