// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/load_normalisation.h"

namespace {

struct Normalisation {
    std::string raw;
    std::string loaded;
};

class LoadNormalisation : public testing::TestWithParam<Normalisation> {};

TEST_P(LoadNormalisation, TurnsLoneBreaksIntoPairsAndCutsAtNul) {
    EXPECT_EQ(page::NormaliseLoadedText(GetParam().raw), GetParam().loaded);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Cases, LoadNormalisation,
                         testing::Values(Normalisation{"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
                                         Normalisation{"\r\r\n", "\r\n\r\n"},
                                         Normalisation{"\n\r", "\r\n\r\n"},
                                         Normalisation{"a\r\0b"s, "a\r\n"},
                                         Normalisation{"\0abc"s, ""}, Normalisation{"", ""},
                                         Normalisation{"no breaks", "no breaks"},
                                         Normalisation{"a\r\nb\r\n", "a\r\nb\r\n"},
                                         Normalisation{"\r", "\r\n"}, Normalisation{"\n", "\r\n"},
                                         Normalisation{"\xC0\x98\xFF\r", "\xC0\x98\xFF\r\n"}));

// The vectorised scan works on 16-byte blocks: put each kind of lone break, and the NUL, at
// every offset around a block edge, after and before regular pairs.
TEST(LoadNormalisation, FindsIrregularBytesAtEveryOffset) {
    for (std::size_t length = 0; length < 70; ++length) {
        for (char odd : {'\r', '\n', '\0'}) {
            std::string raw;
            std::string expected;
            for (std::size_t i = 0; i < length; ++i) {
                bool pair = i % 7 == 6;
                raw += pair ? "\r\n" : "x";
                expected += pair ? "\r\n" : "x";
            }
            raw += odd;
            raw += "tail\r\n";
            expected += odd == '\0' ? "" : "\r\ntail\r\n";
            EXPECT_EQ(page::NormaliseLoadedText(raw), expected) << length << " " << int(odd);
        }
    }
}

// Each scan the processor runs works on stretches of 16 to 128 bytes: the same irregular bytes
// at every offset past two of the widest stretches, and regular text of every such length,
// give every scan the byte-by-byte answer.
TEST(LoadNormalisation, EveryScanFindsWhatTheByteByByteScanFinds) {
    const std::vector<page::IrregularScan> scans = page::IrregularScans();
    for (std::size_t length = 0; length < 300; ++length) {
        std::string regular;
        for (std::size_t i = 0; i < length; ++i) regular += i % 7 == 6 ? "\r\n" : "x";
        for (const std::string& odd : {"\r"s, "\n"s, "\0"s, "\r\r\n"s, ""s}) {
            const std::string raw = regular + odd + "tail\r\n";
            const std::size_t expected = odd.empty() ? raw.size() : regular.size();
            for (const page::IrregularScan& scan : scans) {
                EXPECT_EQ(scan.scan(raw.data(), 0, raw.size()), expected)
                    << scan.name << " " << length << " " << int(odd.empty() ? -1 : odd[0]);
            }
        }
    }
}

TEST(LoadNormalisation, RegularTextOfAnyLengthComesBackUnchanged) {
    std::string raw;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(page::NormaliseLoadedText(raw), raw);
        raw += i % 5 == 4 ? "\r\n" : "y";
    }
}

}  // namespace
