// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/char_array.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace page {
namespace {

// This is 2 MiB: 1,048,576 characters take 2,097,152 bytes and get their own mapping, while one
// character fewer comes from the heap.
constexpr std::size_t kMappedFrom = std::size_t{2} << 20;

}  // namespace

CharArray::CharArray(std::size_t capacity) : capacity_(capacity) {
    const std::size_t bytes = capacity * sizeof(char16_t);
    if (bytes < kMappedFrom) {
        // A zero capacity leaves data_ null, which Release's delete[] accepts.
        data_ = capacity == 0 ? nullptr : new char16_t[capacity];
        return;
    }
    mappedBytes_ = bytes;
    void* mapped =
        mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Throwing here runs no destructor, so the mapping size set above is never used to unmap.
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char16_t*>(mapped);
}

CharArray::~CharArray() {
    Release();
}

CharArray::CharArray(CharArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)) {}

CharArray& CharArray::operator=(CharArray&& other) noexcept {
    // Without this check a self-move would release the buffer it then takes back.
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    }
    return *this;
}

void CharArray::Release() {
    // mappedBytes_ is nonzero only for a mapping, so it alone picks munmap over delete[].
    if (mappedBytes_ != 0) {
        munmap(data_, mappedBytes_);
    } else {
        delete[] data_;
    }
    data_ = nullptr;
    capacity_ = 0;
    mappedBytes_ = 0;
}

}  // namespace page
