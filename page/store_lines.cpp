// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/store_lines.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "page/piece_pipeline.h"

namespace page {
namespace {

// A save writes the text in pieces of this many bytes.
constexpr std::size_t kPieceBytes = std::size_t{1} << 17;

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

// Room kept in front of a loaded text for the lines the page assembly puts there, and in the
// line index for their starts, so that putting them there and taking them away again does not
// grow the index: growing it copies it whole and holds it twice for a moment.
constexpr std::size_t kFrontRoom = 4096;
constexpr std::size_t kAddedStarts = 8;

// What a save writes: the text, given in runs, encoded straight into buffers of kPieceBytes,
// each separator made CR LF on the way. The first buffer is `buffer`; `hand` takes each full
// piece, which starts its buffer, and returns the buffer for the next.
template <typename Runs, typename Hand>
void EncodeRuns(Runs&& forEachRun, const TextCodec& codec, char* buffer, Hand&& hand) {
    const std::unique_ptr<TextCodec::Encoder> encoder = codec.NewEncoder();
    char* start = buffer;
    char* to = start;
    auto flush = [&] {
        start = hand(std::string_view(start, static_cast<std::size_t>(to - start)));
        to = start;
    };
    forEachRun([&](std::u16string_view run) {
        while (true) {
            run.remove_prefix(encoder->Encode(run, to, start + kPieceBytes));
            if (run.empty()) break;
            flush();
        }
    });
    if (start + kPieceBytes - to < static_cast<std::ptrdiff_t>(TextCodec::Encoder::kLongest)) {
        flush();
    }
    encoder->Finish(to);
    if (to != start) flush();
}

// The same through one buffer, each piece given to `bytes` before the next is made.
template <typename Runs, typename Bytes>
void EncodeRunsInTurn(Runs&& forEachRun, const TextCodec& codec, Bytes&& bytes) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPieceBytes);
    EncodeRuns(forEachRun, codec, buffer.get(), [&](std::string_view piece) {
        bytes(piece);
        return buffer.get();
    });
}

// Calls `read` with the store's whole text in one or two runs.
auto WholeText(const LineStore& store) {
    return [&store](auto&& read) { store.ForEachRun(0, store.Size(), read); };
}

}  // namespace

std::string StoreLines::Encode(std::u16string_view characters, const TextCodec& codec) {
    std::string text;
    EncodeRunsInTurn([&](auto&& read) { read(characters); }, codec,
                     [&](std::string_view piece) { text.append(piece); });
    return text;
}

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
    EncodeRunsInTurn(WholeText(store_), codec_,
                     [&](std::string_view piece) { text.append(piece); });
    return text;
}

void StoreLines::WriteText(file::ByteSink& sink) const {
    const auto write = [&](std::string_view piece) { sink.Write(piece); };
    if (store_.Size() < kPieceBytes) {
        EncodeRunsInTurn(WholeText(store_), codec_, write);
        return;
    }
    // A longer text is encoded a few pieces ahead of the writing, on a helper thread.
    PiecePipeline::Run(
        kPieceBytes,
        [&](char* buffer, const PiecePipeline::Hand& hand) {
            EncodeRuns(WholeText(store_), codec_, buffer, hand);
        },
        write);
}

void StoreLines::SetText(std::string_view text) {
    Assign(text, nullptr);
}

void StoreLines::Assign(std::string_view text, TextBuffer* consumed) {
    // One pass decodes the text straight into the array the store keeps, and notes where each
    // piece starts; the spare room becomes the gap for the edits to come. The bytes decoded
    // are given back as it goes, so that the text is not held twice at once.
    CharArray characters(kFrontRoom + text.size() + 4096 + text.size() / 64);
    char16_t* const out = characters.Data() + kFrontRoom;
    std::vector<std::size_t> starts;
    starts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 2 +
                   kAddedStarts);
    starts.push_back(0);
    std::size_t at = 0;
    std::size_t discarded = 0;
    ForEachPiece(text, [&](std::string_view piece, bool broken) {
        codec_.Decode(piece, out + at);
        at += piece.size();
        if (broken) {
            out[at++] = LineStore::kSeparator;
            starts.push_back(at);
        }
        const auto done = static_cast<std::size_t>(piece.data() + piece.size() - text.data());
        if (consumed != nullptr && done - discarded >= (std::size_t{4} << 20)) {
            consumed->Discard(done);
            discarded = done;
        }
    });
    store_.Assign(std::move(characters), at, std::move(starts), kFrontRoom);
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
    if (!Equals(text)) Assign(text, nullptr);
}

void StoreLines::ApplyLoadedBuffer(TextBuffer& text) {
    if (!Equals(text.View())) Assign(text.View(), &text);
}

}  // namespace page
