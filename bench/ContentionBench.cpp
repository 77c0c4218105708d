// ContentionBench.cpp: writers in processes of their own contending for one board folder's lock
// for a few seconds, each writing its own byte over and over: how many writes landed, the share
// given up as busy (170), the longest a write took, and the CPU each write cost its writer. On
// Linux, and under wine when given the Windows zonbrel-call.exe (in the WINEPREFIX the
// environment names, which should be a prefix of its own):
//   contention-bench ZONBREL_CALL [ZONBREL_CALL_EXE] [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/BoardFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 10;
std::string linuxCall, wineCall;

struct TWriter {
    pid_t pid;
    FILE* output;
};

// Starts `zonbrel-call contend ADDRESS SECONDS`, on Linux or under wine, its output piped back.
TWriter Start(bool underWine, int address) {
    const std::string where = std::to_string(address), seconds = std::to_string(kSeconds);
    std::vector<const char*> argv;
    if (underWine) argv.push_back("wine");
    argv.insert(argv.end(), {underWine ? wineCall.c_str() : linuxCall.c_str(), "contend",
                             where.c_str(), seconds.c_str(), nullptr});
    int pipe[2];
    if (::pipe(pipe) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()),
                       environ) != 0) {
        std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    return {pid, ::fdopen(pipe[0], "r")};
}

void Contention(benchmark::State& state, bool underWine) {
    const int writers = static_cast<int>(state.range(0));
    const fs::path folder =
        fs::temp_directory_path() / ("contention-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    std::string name;
    if (zonbrel_sim::BoardFolder(folder).AttachNext(name) != 0) {
        state.SkipWithError("cannot attach a board");
        return;
    }
    ::setenv("ZONBREL_SIM_DIR", (underWine ? "Z:" + folder.string() : folder.string()).c_str(), 1);
    long long writes = 0, busy = 0, failed = 0, longestUs = 0, cpuUs = 0;
    for (auto _ : state) {
        std::vector<TWriter> started;
        for (int w = 0; w < writers; ++w) started.push_back(Start(underWine, w));
        for (const TWriter& writer : started) {
            long long n = 0, b = 0, f = 0, longest = 0, cpu = 0;
            if (std::fscanf(writer.output, "%lld %lld %lld %lld %lld", &n, &b, &f, &longest,
                            &cpu) != 5) {
                state.SkipWithError("a writer said nothing");
            }
            std::fclose(writer.output);
            ::waitpid(writer.pid, nullptr, 0);
            writes += n, busy += b, failed += f, cpuUs += cpu;
            longestUs = std::max(longestUs, longest);
        }
    }
    fs::remove_all(folder);
    state.counters["writes"] = static_cast<double>(writes);
    state.counters["busy"] = static_cast<double>(busy);
    state.counters["busy_in_20"] =
        writes ? 20.0 * static_cast<double>(busy) / static_cast<double>(writes) : 0;
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["longest_ms"] = static_cast<double>(longestUs) / 1000;
    state.counters["cpu_ms_per_write"] =
        writes ? static_cast<double>(cpuUs) / 1000 / static_cast<double>(writes) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: contention-bench ZONBREL_CALL [ZONBREL_CALL_EXE]\n");
        return 2;
    }
    linuxCall = fs::absolute(argv[1]).string();
    if (argc > 2) wineCall = fs::absolute(argv[2]).string();
    for (const bool underWine : {false, true}) {
        if (underWine && wineCall.empty()) break;
        benchmark::RegisterBenchmark(underWine ? "Contention/wine" : "Contention/linux", Contention,
                                     underWine)
            ->ArgName("writers")
            ->Arg(8)
            ->Arg(16)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
