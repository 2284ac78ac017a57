// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace page {

// A fixed number of UTF-16 characters, left uninitialised. A large array is mapped on its own,
// so that its memory goes back to the system as soon as it is released. It asks for no
// transparent huge pages: on a virtual machine that hands free 2 MiB blocks back to its host,
// a huge page can take many times as long to fill as small ones.
class CharArray {
public:
    CharArray() = default;
    explicit CharArray(std::size_t capacity);
    ~CharArray();
    CharArray(CharArray&& other) noexcept;
    CharArray& operator=(CharArray&& other) noexcept;
    CharArray(const CharArray&) = delete;
    CharArray& operator=(const CharArray&) = delete;

    char16_t* Data() { return data_; }
    const char16_t* Data() const { return data_; }
    std::size_t Capacity() const { return capacity_; }

private:
    void Release();

    char16_t* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t mappedBytes_ = 0;  // 0 when the array came from the heap
};

}  // namespace page
