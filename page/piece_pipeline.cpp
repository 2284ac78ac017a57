// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/piece_pipeline.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace page {
namespace {

// Three buffers: one being made, one being taken, and one made ahead for when the taking side
// is the faster for a moment.
constexpr std::size_t kBuffers = 3;

// Unwinds the making side once the taking side has failed.
struct Stopped {};

}  // namespace

void PiecePipeline::Run(std::size_t bufferBytes, const Make& make, const Take& take) {
    std::array<std::unique_ptr<char[]>, kBuffers> buffers;
    for (auto& buffer : buffers) buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);

    std::mutex mutex;
    std::condition_variable changed;
    std::array<std::size_t, kBuffers> lengths{};
    std::size_t made = 0;   // pieces handed over; piece n is in buffer n % kBuffers
    std::size_t taken = 0;  // pieces taken, whose buffers may be made again
    bool finished = false;
    bool stopping = false;
    std::exception_ptr makeFailure;

    const Hand hand = [&](std::string_view piece) {
        std::unique_lock lock(mutex);
        lengths[made % kBuffers] = piece.size();
        ++made;
        changed.notify_all();
        changed.wait(lock, [&] { return stopping || made - taken < kBuffers; });
        if (stopping) throw Stopped();
        return buffers[made % kBuffers].get();
    };
    const auto makeAll = [&] {
        try {
            make(buffers[0].get(), hand);
        } catch (const Stopped&) {
        } catch (...) {
            makeFailure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    };

    std::thread maker;
    try {
        maker = std::thread(makeAll);
    } catch (const std::system_error&) {
        // No thread to be had: each piece is taken as soon as it is made.
        make(buffers[0].get(), [&](std::string_view piece) {
            take(piece);
            return buffers[0].get();
        });
        return;
    }
    try {
        while (true) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return finished || taken < made; });
            if (taken == made) break;
            const std::string_view piece(buffers[taken % kBuffers].get(),
                                         lengths[taken % kBuffers]);
            lock.unlock();
            take(piece);
            lock.lock();
            ++taken;
            changed.notify_all();
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        maker.join();
        throw;
    }
    maker.join();
    if (makeFailure) std::rethrow_exception(makeFailure);
}

}  // namespace page
