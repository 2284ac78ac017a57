// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces made on a helper thread and taken on the caller's: all of them, in order, and a
// failure on either side ends Run with that failure, however far the other side has got.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "page/piece_pipeline.h"

namespace {

using page::PiecePipeline;

constexpr std::size_t kBufferBytes = 64;

std::string Label(int n) {
    char label[16];
    std::snprintf(label, sizeof label, "<%d>", n);
    return label;
}

// Makes `count` pieces, the n-th holding "<n>" and filling its buffer with its number's
// letter; throws instead of making piece `failAt`.
PiecePipeline::Make Numbered(int count, int failAt = -1) {
    return [=](char* buffer, const PiecePipeline::Hand& hand) {
        for (int n = 0; n < count; ++n) {
            if (n == failAt) throw std::runtime_error("make failed");
            std::memset(buffer, 'a' + n % 26, kBufferBytes);
            const std::string text = Label(n);
            std::memcpy(buffer, text.data(), text.size());
            buffer = hand(std::string_view(buffer, kBufferBytes - n % 7));
        }
    };
}

std::string Expected(int count) {
    std::string all;
    for (int n = 0; n < count; ++n) {
        std::string piece(kBufferBytes - n % 7, static_cast<char>('a' + n % 26));
        const std::string text = Label(n);
        piece.replace(0, text.size(), text);
        all += piece;
    }
    return all;
}

TEST(PiecePipeline, TakesEveryPieceInOrderWhicheverSideIsSlower) {
    for (int count : {0, 1, 2, 3, 4, 200}) {
        for (bool slowTaker : {false, true}) {
            std::string taken;
            PiecePipeline::Run(kBufferBytes, Numbered(count), [&](std::string_view piece) {
                // A slow taker lets the maker fill every buffer and wait for one.
                if (slowTaker) std::this_thread::yield();
                taken += piece;
            });
            EXPECT_EQ(taken, Expected(count)) << count << " pieces, slow taker " << slowTaker;
        }
    }
}

TEST(PiecePipeline, AFailureOnEitherSidePassesOnAfterThePiecesBeforeIt) {
    struct Case {
        int makeFailsAt;
        int takeFailsAt;
        const char* message;
        int piecesTaken;
    };
    const Case cases[] = {
        {0, -1, "make failed", 0},
        {5, -1, "make failed", 5},
        {-1, 0, "take failed", 0},
        {-1, 3, "take failed", 3},
        // The taker fails while the maker still has many pieces to make.
        {-1, 1, "take failed", 1},
    };
    for (const Case& c : cases) {
        int taken = 0;
        std::string message;
        try {
            PiecePipeline::Run(kBufferBytes, Numbered(100, c.makeFailsAt), [&](std::string_view) {
                if (taken == c.takeFailsAt) {
                    throw std::runtime_error("take failed");
                }
                ++taken;
            });
        } catch (const std::runtime_error& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, c.message) << c.makeFailsAt << "/" << c.takeFailsAt;
        EXPECT_EQ(taken, c.piecesTaken) << c.makeFailsAt << "/" << c.takeFailsAt;
    }
}

}  // namespace
