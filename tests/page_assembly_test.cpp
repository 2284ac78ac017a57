// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "page/in_memory_body.h"
#include "page/page_assembly.h"
#include "tests/temp_folder.h"

namespace {

using test_support::ReadBytes;

// 8 + 34 + 22 = 64 bytes for title "Test" and colour "White". With the 16-byte
// "</BODY></HTML>\r\n" it makes the 80 bytes of the empty example.
const std::string kHead = "<HTML>\r\n<HEAD><TITLE>Test</TITLE></HEAD>\r\n<BODY BGCOLOR=White>\r\n";

// before is the body's text going in, and after is that text once AssemblePage returns; size
// restates the file's length.
struct WorkedExample {
    const char* name;
    std::string before;
    std::string file;
    std::size_t size;
    std::string after;
};

class PageAssemblyExample : public testing::TestWithParam<WorkedExample> {
protected:
    test_support::TempFolder folder_;
};

TEST_P(PageAssemblyExample, WritesBytesAndRestoresBody) {
    const WorkedExample& example = GetParam();
    page::InMemoryBody body(example.before);
    std::string file = folder_.File("page.html");
    page::AssemblePage(body, "Test", "White", file);
    EXPECT_EQ(ReadBytes(file), example.file);
    EXPECT_EQ(ReadBytes(file).size(), example.size);
    EXPECT_EQ(body.Text(), example.after);
}

// A body without a final "\r\n" gets one before the closing tags, and the file then lacks its own
// last "\r\n": 64 + 6 + 14 = 84. A body that already ends with "\r\n" keeps it, and the closing
// line comes whole: 64 + 6 + 16 = 86.
INSTANTIATE_TEST_SUITE_P(
    Worked, PageAssemblyExample,
    testing::Values(WorkedExample{"empty", "", kHead + "</BODY></HTML>\r\n", 80, ""},
                    WorkedExample{"unterminated", "a\r\nb", kHead + "a\r\nb\r\n</BODY></HTML>", 84,
                                  "a\r\nb\r\n"},
                    WorkedExample{"terminated", "a\r\nb\r\n",
                                  kHead + "a\r\nb\r\n</BODY></HTML>\r\n", 86, "a\r\nb\r\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// 71 = 55 head bytes without title and colour, plus 16 for the closing line. For body "x", an
// added "\r\n" replaces the file's final one, so 40 + 7 + 1 + 71 still holds.
TEST(PageAssembly, FileIsAlways71BytesLongerThanItsTexts) {
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    struct Texts {
        std::string title, colour, body;
    };
    for (const Texts& t : {Texts{"", "", ""}, Texts{std::string(40, 'T'), "#FF00FF", "x"},
                           Texts{"a<b>&\"c\"", "light blue", "\r\n\r\n"},
                           Texts{"t", "", "<HTML>\r\n<BODY BGCOLOR=Red>\r\nline"}}) {
        page::InMemoryBody body(t.body);
        page::AssemblePage(body, t.title, t.colour, file);
        EXPECT_EQ(ReadBytes(file).size(), t.title.size() + t.colour.size() + t.body.size() + 71);
    }
}

TEST(PageAssembly, TitleAndColourGoInVerbatim) {
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    page::InMemoryBody body;
    page::AssemblePage(body, "", "", file);
    EXPECT_EQ(ReadBytes(file),
              "<HTML>\r\n<HEAD><TITLE></TITLE></HEAD>\r\n<BODY BGCOLOR=>\r\n</BODY></HTML>\r\n");

    page::AssemblePage(body, "<&> \"q\"", "12 34 & <x>", file);
    EXPECT_EQ(ReadBytes(file),
              "<HTML>\r\n<HEAD><TITLE><&> \"q\"</TITLE></HEAD>\r\n"
              "<BODY BGCOLOR=12 34 & <x>>\r\n</BODY></HTML>\r\n");
}

// The first file ends without "\r\n", so when read back as a body it gains one and is nested
// inside a second skeleton.
TEST(PageAssembly, BodyHoldingAnOldSkeletonIsWrappedAgain) {
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    page::InMemoryBody body("a\r\nb");
    page::AssemblePage(body, "Test", "White", file);
    page::InMemoryBody reopened(ReadBytes(file));
    page::AssemblePage(reopened, "Test", "White", file);
    EXPECT_EQ(ReadBytes(file), kHead + kHead + "a\r\nb\r\n</BODY></HTML>\r\n</BODY></HTML>");
}

// The folder "missing" does not exist, so creating the file fails. The body keeps the head and
// closing tags around its text.
TEST(PageAssembly, FailedWriteLeavesSkeletonInBodyAndPassesErrorOn) {
    test_support::TempFolder folder;
    const std::string file = folder.File("missing/page.html");
    page::InMemoryBody body("a\r\nb");
    try {
        page::AssemblePage(body, "Test", "White", file);
        FAIL() << "the save should fail";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file " + file);
    }
    EXPECT_EQ(body.Text(), kHead + "a\r\nb\r\n</BODY></HTML>");
}

}  // namespace
