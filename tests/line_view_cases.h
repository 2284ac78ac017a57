// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// One table of line-view cases, run against every implementation of the body.
namespace line_cases {

// Count makes no edit; it only checks the text and line count of `before`.
enum class Op { Count, Insert, Add, Delete };

// index is used only by Insert and Delete; line is a line's text without its break.
struct Case {
    const char* name;
    std::string before;
    Op op;
    int index;
    std::string line;
    std::string after;
    int count;                // the line count of `after`
    bool loneBreaks = false;  // holds a lone CR or LF, which only a byte model can hold
};

// Built once. The rules the table sets: a final CRLF does not start a new line, but "\r\n" alone
// counts as one empty line. Add or Insert at the end of an unterminated text first ends its last
// line, and the new line stays unterminated, so "a\r\nb" plus S gives "a\r\nb\r\nS". An index that
// is negative or past the count changes nothing. A lone CR or LF stays inside its line.
inline const std::vector<Case>& All() {
    static const std::vector<Case> cases = {
        {"count_empty", "", Op::Count, 0, "", "", 0},
        {"count_one_unterminated", "a", Op::Count, 0, "", "a", 1},
        {"count_one_terminated", "a\r\n", Op::Count, 0, "", "a\r\n", 1},
        {"count_only_break", "\r\n", Op::Count, 0, "", "\r\n", 1},
        {"count_two_unterminated", "a\r\nb", Op::Count, 0, "", "a\r\nb", 2},
        {"count_two_terminated", "a\r\nb\r\n", Op::Count, 0, "", "a\r\nb\r\n", 2},
        {"count_trailing_empty_line", "a\r\n\r\n", Op::Count, 0, "", "a\r\n\r\n", 2},
        {"count_lone_cr", "a\rb", Op::Count, 0, "", "a\rb", 1, true},
        {"count_lone_lf", "a\nb\r\n", Op::Count, 0, "", "a\nb\r\n", 1, true},
        {"count_cr_before_pair", "a\r\r\nb", Op::Count, 0, "", "a\r\r\nb", 2, true},

        {"add_to_empty", "", Op::Add, 0, "S", "S\r\n", 1},
        {"add_to_unterminated", "a\r\nb", Op::Add, 0, "S", "a\r\nb\r\nS", 3},
        {"add_to_terminated", "a\r\nb\r\n", Op::Add, 0, "S", "a\r\nb\r\nS\r\n", 3},
        {"add_empty_line", "a\r\n", Op::Add, 0, "", "a\r\n\r\n", 2},

        {"insert_front", "a\r\nb", Op::Insert, 0, "S", "S\r\na\r\nb", 3},
        {"insert_middle", "a\r\nb", Op::Insert, 1, "S", "a\r\nS\r\nb", 3},
        {"insert_at_count_unterminated", "a\r\nb", Op::Insert, 2, "S", "a\r\nb\r\nS", 3},
        {"insert_at_count_terminated", "a\r\nb\r\n", Op::Insert, 2, "S", "a\r\nb\r\nS\r\n", 3},
        {"insert_past_count_unterminated", "a\r\nb", Op::Insert, 3, "S", "a\r\nb", 2},
        {"insert_past_count_terminated", "a\r\nb\r\n", Op::Insert, 3, "S", "a\r\nb\r\n", 2},
        {"insert_into_empty", "", Op::Insert, 0, "S", "S\r\n", 1},
        {"insert_past_empty", "", Op::Insert, 1, "S", "", 0},
        {"insert_negative", "a\r\nb", Op::Insert, -1, "S", "a\r\nb", 2},
        {"insert_before_empty_line", "\r\n", Op::Insert, 0, "S", "S\r\n\r\n", 2},
        {"insert_empty_line_front", "a", Op::Insert, 0, "", "\r\na", 2},
        {"insert_after_lone_lf", "a\nb\r\nc", Op::Insert, 1, "S", "a\nb\r\nS\r\nc", 3, true},

        {"delete_unterminated_last", "a\r\nb", Op::Delete, 1, "", "a\r\n", 1},
        {"delete_terminated_last", "a\r\nb\r\n", Op::Delete, 1, "", "a\r\n", 1},
        {"delete_first", "a\r\nb", Op::Delete, 0, "", "b", 1},
        {"delete_past_unterminated", "a\r\nb", Op::Delete, 2, "", "a\r\nb", 2},
        {"delete_past_terminated", "a\r\nb\r\n", Op::Delete, 2, "", "a\r\nb\r\n", 2},
        {"delete_from_empty", "", Op::Delete, 0, "", "", 0},
        {"delete_only_empty_line", "\r\n", Op::Delete, 0, "", "", 0},
        {"delete_trailing_empty_line", "a\r\n\r\n", Op::Delete, 1, "", "a\r\n", 1},
        {"delete_single_unterminated", "a", Op::Delete, 0, "", "", 0},
        {"delete_negative", "a\r\nb", Op::Delete, -1, "", "a\r\nb", 2},
        {"delete_line_with_lone_cr", "a\rb\r\nc", Op::Delete, 0, "", "c", 1, true},
    };
    // The reference stays valid across calls because the table is a function-local static.
    return cases;
}

}  // namespace line_cases
