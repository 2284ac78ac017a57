// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "page/in_memory_body.h"
#include "tests/line_case_runner.h"

namespace {

// Runs every table case, lone breaks included, against the in-memory body.
class InMemoryLineView : public testing::TestWithParam<line_cases::Case> {};

TEST_P(InMemoryLineView, MatchesTable) {
    page::InMemoryBody body(GetParam().before);
    line_cases::Check(GetParam(), body);
}

INSTANTIATE_TEST_SUITE_P(Cases, InMemoryLineView, testing::ValuesIn(line_cases::All()),
                         line_cases::CaseName);

// Deleting starts at index Count, which is out of range and changes nothing, then works down to 0.
// From any starting text, every line is removed.
TEST(InMemoryBody, DeletingFromCountDownToZeroEmptiesEveryText) {
    for (const line_cases::Case& c : line_cases::All()) {
        page::InMemoryBody body(c.before);
        for (int i = body.Count(); i >= 0; --i) body.Delete(i);
        EXPECT_EQ(body.Text(), "") << c.name;
    }
}

// A 5000-character line has no breaks, so it counts as one line and Delete removes it together
// with its CRLF.
TEST(InMemoryBody, LongLineIsOneLineInsertedAndDeletedWhole) {
    const std::string longLine(5000, 'x');
    page::InMemoryBody body("a\r\nb\r\n");
    body.Insert(1, longLine);
    EXPECT_EQ(body.Count(), 3);
    EXPECT_EQ(body.Text(), "a\r\n" + longLine + "\r\nb\r\n");
    body.Delete(1);
    EXPECT_EQ(body.Text(), "a\r\nb\r\n");
}

}  // namespace
