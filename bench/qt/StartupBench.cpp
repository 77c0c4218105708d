// StartupBench.cpp: Tarvik's start-up to first paint and peak memory, side by side with an
// empty Qt window built the same way, bare and with one line of text, and with Tarvik's window
// less the memo's scroll bar, in alternating runs of the same probe.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/BoardFolder.h"

extern char** environ;

namespace {

struct TStart {
    double seconds;  // from just before the process is started to its first paint
    double peakKiB;
};

TStart Start(const char* mode) {
    int out[2];
    if (::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(STARTUP_PROBE), const_cast<char*>(mode), nullptr};
    const auto started = std::chrono::steady_clock::now().time_since_epoch();
    pid_t pid = 0;
    if (::posix_spawn(&pid, STARTUP_PROBE, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* report = ::fdopen(out[0], "r");
    long long paintedNs = 0;
    long peakKiB = 0;
    if (std::fscanf(report, "%lld %ld", &paintedNs, &peakKiB) != 2) std::abort();
    std::fclose(report);
    ::waitpid(pid, nullptr, 0);
    const auto startedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(started).count();
    return {static_cast<double>(paintedNs - startedNs) * 1e-9, static_cast<double>(peakKiB)};
}

void BM_StartupToFirstPaint(benchmark::State& state) {
    const std::filesystem::path boards =
        std::filesystem::temp_directory_path() / ("tarvik-bench-" + std::to_string(::getpid()));
    ::setenv("ZONBREL_SIM_DIR", boards.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Without its one board the program would only show its warning.
    if (zonbrel_sim::BoardFolder(boards).Attach("board1") != 0) {
        state.SkipWithError("cannot attach a simulated board");
        return;
    }

    enum { kTarvik, kEmpty, kText, kNoScrollBar, kModes };
    const char* const modes[kModes] = {"tarvik", "empty", "text", "tarvik-no-scroll-bar"};
    TStart totals[kModes]{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < kModes; ++i) {
            const TStart run = Start(modes[i]);
            totals[i] = {totals[i].seconds + run.seconds, std::max(totals[i].peakKiB, run.peakKiB)};
            if (i == kTarvik) state.SetIterationTime(run.seconds);
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    for (std::size_t i = 0; i < kModes; ++i) {
        state.counters[std::string(modes[i]) + "_ms"] = totals[i].seconds / runs * 1e3;
        state.counters[std::string(modes[i]) + "_peak_KiB"] = totals[i].peakKiB;
    }
    const auto ratios = [&](const std::string& name, std::size_t of, std::size_t to) {
        state.counters[name + "time_vs_" + modes[to]] = totals[of].seconds / totals[to].seconds;
        state.counters[name + "memory_vs_" + modes[to]] = totals[of].peakKiB / totals[to].peakKiB;
    };
    ratios("", kTarvik, kEmpty);
    ratios("", kTarvik, kText);
    ratios("no_scroll_bar_", kNoScrollBar, kText);
    std::filesystem::remove_all(boards);
}

}  // namespace

BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
