// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "page/body_lines.h"
#include "tests/line_view_cases.h"

namespace line_cases {

// GoogleTest finds this printer by argument-dependent lookup and prints a parameter as its case
// name rather than as its raw bytes.
inline void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Used as the instance name of each parameter, so case names must be unique and contain only
// letters, digits and underscores.
inline std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Applies the case's operation to a body that holds its `before` text and checks the result.
inline void Check(const Case& c, page::BodyLines& body) {
    // Precondition: the body built from `before` must hand the same text back. Otherwise the
    // operation's result would not be meaningful.
    ASSERT_EQ(body.Text(), c.before);
    switch (c.op) {
        case Op::Count:
            break;
        case Op::Insert:
            body.Insert(c.index, c.line);
            break;
        case Op::Add:
            body.Add(c.line);
            break;
        case Op::Delete:
            body.Delete(c.index);
            break;
    }
    EXPECT_EQ(body.Text(), c.after);
    EXPECT_EQ(body.Count(), c.count);
}

// For bodies that cannot represent a lone CR or LF: every case that needs one is dropped.
inline std::vector<Case> WithoutLoneBreaks() {
    std::vector<Case> cases;
    for (const Case& c : All()) {
        if (!c.loneBreaks) cases.push_back(c);
    }
    return cases;
}

}  // namespace line_cases
