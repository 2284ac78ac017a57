// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/application.h"

namespace {

struct TitleCase {
    const char* path;
    const char* title;
};

// The cases show the rule: only the last path part counts, so "/a.b/editor" gives "Editor"; that
// part is cut before its first dot, so "ABC_Def.Ghi.EXE" gives "Abc_def" with every letter after
// the first lowered; ".hidden" gives an empty title.
TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstDotCapitalisedOnce) {
    for (const TitleCase& c :
         {TitleCase{"/opt/x/ABC_Def.Ghi.EXE", "Abc_def"},
          TitleCase{"/usr/bin/tessarin", "Tessarin"}, TitleCase{"/usr/bin/TESSARIN", "Tessarin"},
          TitleCase{"relative/tessarin.bin", "Tessarin"}, TitleCase{"/a.b/editor", "Editor"},
          TitleCase{"/x/q", "Q"}, TitleCase{"/x/.hidden", ""},
          TitleCase{"/x/Редактор.exe", "Редактор"}}) {
        // The path is streamed after the check so a failure names its case.
        EXPECT_EQ(ApplicationTitleFromPath(QString::fromUtf8(c.path)).toStdString(), c.title)
            << c.path;
    }
}

struct MessageCase {
    const char* message;
    const char* shown;
};

// A full stop is added when the last character's code lies above '.': '?', ':', ';', ']' and '2'
// get one, while '!', ')', ',', '-', '"', a space, '.' itself and the empty message do not; the
// Cyrillic letter and the emoji count as above it.
TEST(ErrorDisplayText, FullStopFollowsAnyLastCharacterAboveTheDot) {
    for (const MessageCase& c : {
             MessageCase{"Cannot open file /tmp/a.html", "Cannot open file /tmp/a.html."},
             MessageCase{"Done.", "Done."},
             MessageCase{"Stop!", "Stop!"},
             MessageCase{"(see above)", "(see above)"},
             MessageCase{"trailing space ", "trailing space "},
             MessageCase{"dash-", "dash-"},
             MessageCase{"comma,", "comma,"},
             MessageCase{"quote\"", "quote\""},
             MessageCase{"Why?", "Why?."},
             MessageCase{"Note:", "Note:."},
             MessageCase{"semi;", "semi;."},
             MessageCase{"[x]", "[x]."},
             MessageCase{"JPEG error #42", "JPEG error #42."},
             MessageCase{"Ошибка", "Ошибка."},
             MessageCase{"смайлик 😀", "смайлик 😀."},
             MessageCase{"", ""},
         }) {
        EXPECT_EQ(MessageForDisplay(QString::fromUtf8(c.message)).toStdString(), c.shown)
            << c.message;
    }
}

}  // namespace
