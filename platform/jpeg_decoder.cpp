// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace platform::jpeg {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to
// the call's entry, so that no C++ exception ever crosses libjpeg's frames.
struct ErrorManager {
    // The base must stay the first member: libjpeg keeps only a pointer to it in info->err, and
    // ErrorExit casts that pointer back to the whole ErrorManager to reach the jump buffer.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    // Jumping with 1 makes the caller's setjmp return nonzero a second time, so the caller takes
    // its failure branch instead of carrying on.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped rather than printed, and decoding goes on after them.
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

void Prepare(jpeg_decompress_struct& info, ErrorManager& errors) {
    // jpeg_std_error fills in the default handlers, so the three overrides must come after it.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.emit_message = IgnoreMessage;
    errors.base.output_message = IgnoreOutput;
}

// Called after setjmp: a fatal error in it jumps back to the caller's entry.
void ReadHeaderFromMemory(jpeg_decompress_struct& info, const unsigned char* data,
                          std::size_t size) {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // TRUE demands an image: a stream holding only tables is reported as a fatal error.
    jpeg_read_header(&info, TRUE);
}

int FailureCode(jpeg_decompress_struct& info, ErrorManager& errors) {
    int code = errors.base.msg_code;
    jpeg_destroy_decompress(&info);
    // A zero message code becomes -1, so a failure never returns 0, which the callers read as
    // success.
    return code != 0 ? code : -1;
}

}  // namespace

int ReadHeader(const unsigned char* data, std::size_t size, Header* header) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    Prepare(info, errors);
    // On the first pass setjmp returns 0 and decoding starts; after ErrorExit it returns 1, and
    // the decompressor is destroyed there.
    if (setjmp(errors.jump) != 0) return FailureCode(info, errors);
    ReadHeaderFromMemory(info, data, size);
    header->width = static_cast<int>(info.image_width);
    header->height = static_cast<int>(info.image_height);
    header->grayscale = info.jpeg_color_space == JCS_GRAYSCALE;
    header->progressive = info.progressive_mode != 0;
    jpeg_destroy_decompress(&info);
    return 0;
}

int DecodeRgb(const unsigned char* data, std::size_t size, unsigned char* pixels,
              std::size_t stride, int width, int height) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    Prepare(info, errors);
    if (setjmp(errors.jump) != 0) return FailureCode(info, errors);
    ReadHeaderFromMemory(info, data, size);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // A size or component count other than the caller's buffer was made for is refused before any
    // row is written, so no row can overrun the buffer.
    if (static_cast<int>(info.output_width) != width ||
        static_cast<int>(info.output_height) != height || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return -1;
    }
    while (info.output_scanline < info.output_height) {
        // Row n starts n * stride bytes in; with a stride of 300, row 2 starts at byte 600.
        JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

}  // namespace platform::jpeg
