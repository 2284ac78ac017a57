// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the page model on large bodies, each against a floor measured in the same run:
// loading against one plain read of the file with one pass over its bytes, counting lines against a
// memchr scan for LF, and the page assembly against one write of the same bytes with the flushes
// and the rename that a safe save needs.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "page/body_file.h"
#include "page/file/safe_write.h"
#include "page/in_memory_body.h"
#include "page/line_view.h"
#include "page/page_assembly.h"

namespace {

namespace fs = std::filesystem;

// HTML-like lines with CR LF breaks, `mebibytes` long.
const std::string& Body(std::int64_t mebibytes) {
    static std::map<std::int64_t, std::string> bodies;
    std::string& body = bodies[mebibytes];
    if (body.empty()) {
        const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
        body.reserve(size + 200);
        for (int i = 0; body.size() < size; ++i) {
            body += "<p class=\"row\">Строка номер " + std::to_string(i) +
                    " &mdash; <a href=\"page.html#x\">ссылка</a></p>\r\n";
        }
    }
    return body;
}

fs::path Folder() {
    static fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tessarin-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

std::string BodyFile(std::int64_t mebibytes) {
    std::string path = (Folder() / ("body-" + std::to_string(mebibytes))).string();
    if (!fs::exists(path)) page::file::WriteFileSafely(path, Body(mebibytes));
    return path;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(Body(state.range(0)).size()));
}

// The least a load has to do: read the file and look at every byte once, here for the NUL at
// which the body would end. (A plain read alone leaves out the pass over the bytes, which takes
// a quarter to a third of a load's time in a profile.)
void ReadFloor(benchmark::State& state) {
    std::string path = BodyFile(state.range(0));
    std::size_t size = fs::file_size(path);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        ssize_t got = ::read(fd, buffer.get(), size);
        benchmark::DoNotOptimize(std::memchr(buffer.get(), '\0', got > 0 ? got : 0));
        ::close(fd);
    }
    SetBytes(state);
}

void Load(benchmark::State& state) {
    std::string path = BodyFile(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(page::ReadBodyFile(path));
    SetBytes(state);
}

void LfScanFloor(benchmark::State& state) {
    const std::string& body = Body(state.range(0));
    for (auto _ : state) {
        std::size_t count = 0;
        const char* p = body.data();
        const char* end = p + body.size();
        while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            ++count;
            p = static_cast<const char*>(lf) + 1;
        }
        benchmark::DoNotOptimize(count);
    }
    SetBytes(state);
}

void Count(benchmark::State& state) {
    const std::string& body = Body(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(page::line_view::Count(body));
    SetBytes(state);
}

void SafeWriteFloor(benchmark::State& state) {
    const std::string& body = Body(state.range(0));
    std::string target = (Folder() / "floor.html").string();
    std::string temp = target + ".tmp";
    for (auto _ : state) {
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, body.data(), body.size()));
        ::fsync(fd);
        ::close(fd);
        std::rename(temp.c_str(), target.c_str());
        int folder = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(folder);
        ::close(folder);
    }
    SetBytes(state);
}

void Assemble(benchmark::State& state) {
    page::InMemoryBody body(Body(state.range(0)));
    std::string target = (Folder() / "page.html").string();
    // The first assembly makes room around the body that every later one reuses.
    page::AssemblePage(body, "Заголовок", "White", target);
    for (auto _ : state) page::AssemblePage(body, "Заголовок", "White", target);
    SetBytes(state);
}

#define SIZES \
    ->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
BENCHMARK(ReadFloor) SIZES;
BENCHMARK(Load) SIZES;
BENCHMARK(LfScanFloor) SIZES;
BENCHMARK(Count) SIZES;
BENCHMARK(SafeWriteFloor) SIZES;
BENCHMARK(Assemble) SIZES;

}  // namespace

int main(int argc, char** argv) {
    // Large blocks stay in the heap and are reused, so that the figures measure the work and
    // not the page faults of fresh mappings, which are slow in some sandboxes.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    bench_support::InitializeInterleaved(&argc, argv);
    bench_support::RatioReporter reporter({
        {"Load", "ReadFloor", 2.0},
        {"Count", "LfScanFloor", 2.0},
        {"Assemble", "SafeWriteFloor", 1.5},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return reporter.AllMet() ? 0 : 1;
}
