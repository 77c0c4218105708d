// CheckEntryBench.cpp: the entry check on typed and pasted data, against a plain copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "logic/EntryCheck.h"
#include "logic/HexScan.h"

namespace {

constexpr std::size_t kPasted = 1 << 20;  // characters in a pasted text

// Repeats `unit` until the text holds exactly `length` characters.
std::u16string Fill(std::u16string_view unit, std::size_t length) {
    std::u16string text;
    text.reserve(length);
    while (text.size() < length) text += unit;
    text.resize(length);
    return text;
}

void BM_CheckEntryTyped(benchmark::State& state, std::u16string data) {
    for (auto _ : state) benchmark::DoNotOptimize(tarvik::CheckEntry(u"0", data));
}

// Times `check` and, in the same loop, a plain copy of the same text; "copies" is their
// ratio, which holds on a busy machine where the absolute times do not.
template <typename Check>
void BM_Pasted(benchmark::State& state, Check check, std::u16string data) {
    using Clock = std::chrono::steady_clock;
    Clock::duration checking{}, copying{};
    for (auto _ : state) {
        const auto start = Clock::now();
        std::u16string copy(data);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        benchmark::DoNotOptimize(check(data));
        const auto checked = Clock::now();
        copying += copied - start;
        checking += checked - copied;
        state.SetIterationTime(std::chrono::duration<double>(checked - copied).count());
    }
    state.counters["copies"] =
        static_cast<double>(checking.count()) / static_cast<double>(copying.count());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size() * 2));
}

// The entry check as the window runs it, and each scan that the build has beneath it.
const struct {
    const char* name;
    tarvik::THexScan (*scan)(std::u16string_view, std::size_t);
} kScans[] = {
    {"Portable", tarvik::ScanHexTextPortable},
#ifdef TARVIK_SSE2_SCAN
    {"Sse2", tarvik::ScanHexTextSse2},
#endif
};

const struct {
    const char* name;
    std::u16string data;
} kPastedCases[] = {
    {"AllSeparators", Fill(u" ,\r\n", kPasted)},
    {"OneLongZeroToken", Fill(u"0", kPasted)},
    {"ManyValidTokens", Fill(u"1F ", kPasted)},
    {"BadTokenAtEnd", Fill(u"1F ", kPasted - 3) + u" zz"},
};

// Registered so that every case runs its paths one after the other, under the same load.
const bool kRegistered = [] {
    for (const auto& pasted : kPastedCases) {
        benchmark::RegisterBenchmark(
            (std::string("BM_CheckEntryPasted/") + pasted.name).c_str(),
            [](benchmark::State& state, const std::u16string* data) {
                BM_Pasted(
                    state, [](std::u16string_view text) { return tarvik::CheckEntry(u"0", text); },
                    *data);
            },
            &pasted.data)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (const auto& scan : kScans) {
            benchmark::RegisterBenchmark(
                (std::string("BM_Scan") + scan.name + "Pasted/" + pasted.name).c_str(),
                [&scan](benchmark::State& state, const std::u16string* data) {
                    BM_Pasted(
                        state,
                        [&scan](std::u16string_view text) {
                            return scan.scan(text, tarvik::CustomEEPROMSize + 1);
                        },
                        *data);
                },
                &pasted.data)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_CAPTURE(BM_CheckEntryTyped, DefaultData, u"01 D0 01 61");
BENCHMARK_CAPTURE(BM_CheckEntryTyped, WholeEeprom, Fill(u"A5 ", 0x200 * 3));

BENCHMARK_MAIN();
