// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace page {

// A byte buffer whose growth leaves new bytes uninitialised, so that a file can be read into it
// without first clearing the memory it will overwrite.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::size_t capacity)
        : data_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

    char* Data() { return data_.get(); }
    const char* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    std::string_view View() const { return {data_.get(), size_}; }

    // `size` must not exceed the capacity.
    void Resize(std::size_t size) { size_ = size; }
    void Reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    // Gives the memory of the bytes before `offset` back to the system, for a buffer that is
    // consumed from its start: those bytes are not read again.
    void Discard(std::size_t offset) {
        constexpr std::uintptr_t kPage = 4096;
        const auto start = reinterpret_cast<std::uintptr_t>(data_.get());
        const std::uintptr_t from = (start + kPage - 1) / kPage * kPage;
        const std::uintptr_t to = (start + offset) / kPage * kPage;
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
    void Append(const char* bytes, std::size_t count) {
        std::memcpy(data_.get() + size_, bytes, count);
        size_ += count;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace page
