// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The one conversion between the program's single-byte Windows-1251 text and Qt's strings.
// Every byte maps to one character and back; a character the code page cannot hold becomes
// an HTML numeric character reference "&#N;", so nothing is ever lost or replaced.
enum class LineBreaks {
    Kept,          // CR and LF stay characters
    AsNewlines,    // CR LF becomes '\n'
    AsParagraphs,  // CR LF becomes U+2029, the paragraph separator of a text document
};

QString DecodeAnsi(std::string_view bytes, LineBreaks breaks = LineBreaks::Kept);
// Decodes every byte, CR and LF included, to one character at `out`.
void DecodeAnsiInto(std::string_view bytes, char16_t* out);

// Paragraph and line separators become CR LF.
std::string EncodeAnsi(QStringView text);

// Encodes a text given in pieces exactly as EncodeAnsi encodes it whole, also where a piece
// ends between the two halves of a surrogate pair.
class AnsiEncoder {
public:
    enum class Newlines {
        Kept,    // LF stays LF
        AsCrLf,  // every LF written becomes CR LF, that of a paragraph separator's CR LF too
    };
    // The most bytes one character, or the text's end, can take.
    static constexpr std::size_t kLongest = 16;

    explicit AnsiEncoder(Newlines newlines = Newlines::Kept) : newlines_(newlines) {}

    // Appends the bytes of the piece to `out`.
    void Encode(QStringView piece, std::string& out);
    // Writes the bytes of the piece's first characters at `to`, up to the piece's end or while
    // at least kLongest bytes are left before `end`; moves `to` past them and returns how many
    // characters it took.
    std::size_t Encode(std::u16string_view piece, char*& to, const char* end);
    // Ends the text: a high surrogate still waiting for its low half becomes a reference.
    void Finish(std::string& out);
    // The same at `to`, which has room for kLongest bytes.
    void Finish(char*& to);

private:
    char16_t pendingHigh_ = 0;
    Newlines newlines_;
};

}  // namespace platform
