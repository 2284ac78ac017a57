// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Durable file replacement: the one door into the file layer for saving.
namespace page::file {

// Takes the bytes of a file being written, in order, in pieces of any size. Write throws
// EWriteError when the bytes cannot be written; a producer lets that pass.
class ByteSink {
public:
    virtual void Write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Puts a file's whole contents into the sink, from the first byte, each time it is called, the
// same bytes every time. A save calls it once; a rewrite in place first counts the bytes
// through it, and a way of writing that gave up before the file changed calls it again.
using ByteProducer = std::function<void(ByteSink&)>;

// Replaces the file's contents with the bytes the producer gives, so that afterwards the file
// holds either its whole old bytes or its whole new bytes, whatever happens meanwhile. The
// kernel follows symbolic links; owner, group, mode, extended attributes and hard links are
// kept. Throws EFCreateError when the file or its folder refuses the save, or where the facts
// it decides from cannot be checked, EWriteError when the bytes cannot all be written, and
// lets the producer's own exceptions pass; success means the new bytes are in place and
// flushed.
void WriteFileSafely(const std::string& fileName, const ByteProducer& produce);
void WriteFileSafely(const std::string& fileName, std::string_view bytes);

}  // namespace page::file
