// WineStartupBench.cpp: tarvik.exe's start-up under wine to its first mapped window, and its
// peak memory by then, side by side with an empty Win32 window built the same way, bare and
// with one line of text, in alternating runs; and, given a copy of tarvik.exe beside a
// do-nothing Zonbrel.dll (build-windows/bin/null-zonbrel), the program's own cost apart from
// the stand-in library's. Figures are medians: one slow start of wine must not move them;
// ratios are the medians of the ratios within a round.
// Run on a display of its own (xvfb-run), with no wineserver of another display running:
//   wine-startup-bench TARVIK_EXE EMPTY_WINDOW_EXE [TARVIK_EXE_BESIDE_NULL_ZONBREL]
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/BoardFolder.h"

extern char** environ;

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TStart {
    double seconds;  // from just before the process is started to its first mapped window
    double peakKiB;  // the process's peak resident memory by then
};

double PeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6));
    }
    return 0;
}

// Waits for the next top-level window to be mapped; false after 30 s.
bool WaitForMap(Display* display) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) return true;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        timeval wait{0, 20000};
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait);
    }
    return false;
}

TStart Start(Display* display, const std::string& program, const char* argument) {
    char* argv[] = {const_cast<char*>("wine"), const_cast<char*>(program.c_str()),
                    const_cast<char*>(argument), nullptr};
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "wine", nullptr, nullptr, argv, environ) != 0) std::abort();
    if (!WaitForMap(display)) std::abort();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double peak = PeakKiB(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Let the killed window's unmap and destruction pass before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    return {seconds, peak};
}

struct TProgram {
    std::string name, path;
    const char* argument;
};

// Each Tarvik is measured against each empty window.
void BM_WineStartupToMappedWindow(benchmark::State& state, const std::vector<TProgram>* programs) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no display: run it under xvfb-run");
        return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const std::filesystem::path boards =
        std::filesystem::temp_directory_path() / ("tarvik-bench-" + std::to_string(::getpid()));
    // Without its one board the program would only show its warning.
    if (zonbrel_sim::BoardFolder(boards).Attach("board1") != 0) {
        state.SkipWithError("cannot attach a simulated board");
        return;
    }
    std::string windowsPath = "Z:" + boards.string();
    for (char& c : windowsPath) c = c == '/' ? '\\' : c;
    ::setenv("ZONBREL_SIM_DIR", windowsPath.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    // Wine's own start-up, once, outside the figures.
    Start(display, programs->back().path, programs->back().argument);

    const std::size_t count = programs->size();
    std::vector<std::vector<double>> seconds(count), peaks(count);
    std::size_t round = 0;
    for (auto _ : state) {
        // Each round starts with the next program, so that none always runs just after the
        // same other one.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = (round + k) % count;
            const TStart run = Start(display, (*programs)[i].path, (*programs)[i].argument);
            seconds[i].push_back(run.seconds);
            peaks[i].push_back(run.peakKiB);
            if (i == 0) state.SetIterationTime(run.seconds);
        }
        ++round;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = (*programs)[i].name;
        state.counters[name + "_ms"] = Median(seconds[i]) * 1e3;
        state.counters[name + "_peak_KiB"] = Median(peaks[i]);
    }
    // Each Tarvik against each empty window, as the median of the ratios within a round: the
    // host's load drifts over a run, and the programs of one round see nearly the same.
    auto pairedRatio = [round](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < round; ++r) ratios.push_back(a[r] / b[r]);
        return Median(ratios);
    };
    for (std::size_t i = 0; i < count; ++i) {
        if ((*programs)[i].name.starts_with("tarvik")) continue;
        for (std::size_t t = 0; t < count; ++t) {
            if (!(*programs)[t].name.starts_with("tarvik")) continue;
            const std::string pair = (*programs)[t].name + "_vs_" + (*programs)[i].name;
            state.counters["time_" + pair] = pairedRatio(seconds[t], seconds[i]);
            state.counters["memory_" + pair] = pairedRatio(peaks[t], peaks[i]);
        }
    }
    state.counters["tarvik_exe_KiB"] =
        static_cast<double>(std::filesystem::file_size(programs->front().path)) / 1024;
    std::filesystem::remove_all(boards);
    XCloseDisplay(display);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: wine-startup-bench TARVIK_EXE EMPTY_WINDOW_EXE "
                     "[TARVIK_EXE_BESIDE_NULL_ZONBREL]\n");
        return 2;
    }
    std::vector<TProgram> programs = {
        {"tarvik", argv[1], nullptr}, {"empty", argv[2], nullptr}, {"text", argv[2], "text"}};
    if (argc == 4) programs.insert(programs.begin() + 1, {"tarvik_null_dll", argv[3], nullptr});
    benchmark::RegisterBenchmark("BM_WineStartupToMappedWindow", BM_WineStartupToMappedWindow,
                                 &programs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(60);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
