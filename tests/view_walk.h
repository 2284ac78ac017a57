// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A random walk through everything that changes the memo's view: the user's typing, keys,
// mouse, wheel and scroll bar, resizes and fonts, input methods, drag and drop, and the
// program's own changes through its real commands. Each step is checked against a plain model
// of the text and its undo history, and the view's own check of its state runs after each.
namespace view_walk {

enum class Kind : std::uint8_t {
    Type,
    Return,
    BackSpace,
    Delete,
    EraseWordBack,
    EraseWordOn,
    Paste,
    Undo,
    Redo,
    Key,
    Click,
    Drag,
    DoubleClick,
    TripleClick,
    Wheel,
    ScrollBar,
    Resize,
    Font,
    Select,
    Move,
    Compose,
    Save,
    FailedSave,
    New,
    Open,
    SetText,
    Paint,
    kCount
};

struct Step {
    Kind kind;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::u16string text;
};

// `count` steps drawn from `seed`.
std::vector<Step> RandomSteps(std::uint32_t seed, int count);
// Steps read from arbitrary bytes, for a fuzzer.
std::vector<Step> StepsFromBytes(const std::uint8_t* data, std::size_t size);
std::string Describe(const Step& step);

struct Failure {
    std::size_t step;
    std::string what;
};
// Runs the steps on a fresh memo, shown at a size of its own; the first step after which the
// text is not the model's or the view's check fails, and why. With `trace`, each step and the
// view's state after it go to standard error.
std::optional<Failure> Run(const std::vector<Step>& steps, bool trace = false);
// The shortest list of the steps found that still fails.
std::vector<Step> Shrink(std::vector<Step> steps);

}  // namespace view_walk
