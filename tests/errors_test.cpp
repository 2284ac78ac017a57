// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "base/errors.h"

namespace {

TEST(ErrorKinds, MessagesAndHierarchy) {
    // Each message puts its argument after fixed text with no full stop; the error box text
    // checked elsewhere ends with one.
    EXPECT_EQ(EFCreateError("/x/y").Message(), "Cannot create file /x/y");
    EXPECT_EQ(EFOpenError("/x/y").Message(), "Cannot open file /x/y");
    EXPECT_EQ(EWriteError().Message(), "Stream write error");
    EXPECT_EQ(EResNotFound("TForm1").Message(), "Resource TForm1 not found");
    EXPECT_EQ(EJPEG(42).Message(), "JPEG error #42");

    // Checked at compile time: catching EStreamError also catches the file create, open and filer
    // errors.
    static_assert(std::is_base_of_v<EStreamError, EFCreateError>);
    static_assert(std::is_base_of_v<EStreamError, EFOpenError>);
    static_assert(std::is_base_of_v<EFilerError, EWriteError>);
    static_assert(std::is_base_of_v<EStreamError, EFilerError>);
    static_assert(std::is_base_of_v<Exception, EStreamError>);
    static_assert(std::is_base_of_v<Exception, EInvalidOperation>);
    static_assert(std::is_base_of_v<Exception, EAbort>);
    // EInvalidOperation is an Exception but not a stream error.
    static_assert(!std::is_base_of_v<EStreamError, EInvalidOperation>);
}

}  // namespace
