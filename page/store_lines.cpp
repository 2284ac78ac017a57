// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/store_lines.h"

#include <cstring>

namespace page {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 16;

// Calls `line` with each piece of the bytes, cut at every CR LF, lone CR and lone LF.
template <typename Line>
void ForEachPiece(std::string_view text, Line&& line) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t from = 0;
    while (true) {
        const void* found = std::memchr(data + from, '\n', size - from);
        std::size_t lf = found == nullptr
                             ? size
                             : static_cast<std::size_t>(static_cast<const char*>(found) - data);
        std::size_t end = lf;
        if (lf < size && end > from && data[end - 1] == '\r') --end;
        // A CR inside the piece, or one that ends the text, stands alone.
        while (const void* cr = std::memchr(data + from, '\r', end - from)) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
            line(text.substr(from, at - from), true);
            from = at + 1;
        }
        if (lf == size) {
            line(text.substr(from, end - from), false);
            return;
        }
        line(text.substr(from, end - from), true);
        from = lf + 1;
    }
}

// What a save writes: each piece encoded, with CR LF after every piece but the last.
template <typename Bytes>
void ForEachEncodedPiece(const LineStore& store, const TextCodec& codec, Bytes&& bytes) {
    std::string piece;
    for (int i = 0; i < store.Pieces(); ++i) {
        piece.clear();
        std::u16string_view runs[2];
        int count = 0;
        store.ForEachRun(store.PieceStart(i), store.PieceEnd(i),
                         [&](std::u16string_view run) { runs[count++] = run; });
        codec.EncodeLine(runs[0], runs[1], piece);
        if (i + 1 < store.Pieces()) piece += "\r\n";
        if (!bytes(std::string_view(piece))) return;
    }
}

}  // namespace

int StoreLines::Count() const {
    const int pieces = store_.Pieces();
    return store_.PieceLength(pieces - 1) == 0 ? pieces - 1 : pieces;
}

std::u16string StoreLines::Decode(std::string_view bytes) const {
    std::u16string text(bytes.size(), u'\0');
    std::size_t at = 0;
    ForEachPiece(bytes, [&](std::string_view piece, bool broken) {
        codec_.Decode(piece, text.data() + at);
        at += piece.size();
        if (broken) text[at++] = LineStore::kSeparator;
    });
    text.resize(at);
    return text;
}

void StoreLines::Insert(int index, std::string_view line) {
    if (index < 0) return;
    const int breaks = store_.Pieces() - 1;
    std::u16string text = Decode(line);
    if (index <= breaks) {
        text += LineStore::kSeparator;
        store_.Insert(store_.PieceStart(index), text);
    } else if (index == breaks + 1 && store_.PieceLength(breaks) != 0) {
        text.insert(text.begin(), LineStore::kSeparator);
        store_.Insert(store_.Size(), text);
    }
}

void StoreLines::Delete(int index) {
    const int breaks = store_.Pieces() - 1;
    if (index < 0 || index > breaks) return;
    const std::size_t start = store_.PieceStart(index);
    store_.Erase(start, index < breaks ? store_.PieceStart(index + 1) : store_.Size());
}

std::string StoreLines::Text() const {
    std::string text;
    ForEachEncodedPiece(store_, codec_, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

void StoreLines::WriteText(file::ByteSink& sink) const {
    std::string bytes;
    bytes.reserve(2 * kPieceBytes);
    ForEachEncodedPiece(store_, codec_, [&](std::string_view piece) {
        bytes.append(piece);
        if (bytes.size() >= kPieceBytes) {
            sink.Write(bytes);
            bytes.clear();
        }
        return true;
    });
    if (!bytes.empty()) sink.Write(bytes);
}

void StoreLines::SetText(std::string_view text) {
    Assign(text);
}

void StoreLines::Assign(std::string_view text) {
    // One pass decodes the text straight into the array the store keeps, and notes where each
    // piece starts; the spare room becomes the gap for the edits to come.
    CharArray characters(text.size() + 4096 + text.size() / 64);
    std::vector<std::size_t> starts{0};
    std::size_t at = 0;
    ForEachPiece(text, [&](std::string_view piece, bool broken) {
        codec_.Decode(piece, characters.Data() + at);
        at += piece.size();
        if (broken) {
            characters.Data()[at++] = LineStore::kSeparator;
            starts.push_back(at);
        }
    });
    store_.Assign(std::move(characters), at, std::move(starts));
}

bool StoreLines::Equals(std::string_view text) const {
    // Compared by characters, not by saved bytes: a character beyond the code page and its
    // reference save alike, but a body that shows the one still takes a file that holds the
    // other. Each byte is one character and each CR LF one separator.
    if (text.size() < store_.Size()) return false;
    std::u16string decoded;
    int piece = 0;
    bool same = true;
    ForEachPiece(text, [&](std::string_view bytes, bool) {
        if (!same) return;
        if (piece >= store_.Pieces() || bytes.size() != store_.PieceLength(piece)) {
            same = false;
            return;
        }
        decoded.resize(bytes.size());
        codec_.Decode(bytes, decoded.data());
        std::size_t at = 0;
        store_.ForEachRun(
            store_.PieceStart(piece), store_.PieceEnd(piece), [&](std::u16string_view run) {
                same = same && std::u16string_view(decoded).substr(at, run.size()) == run;
                at += run.size();
            });
        ++piece;
    });
    return same && piece == store_.Pieces();
}

void StoreLines::ApplyLoadedText(std::string_view text) {
    if (!Equals(text)) Assign(text);
}

}  // namespace page
