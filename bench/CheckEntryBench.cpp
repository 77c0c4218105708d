// CheckEntryBench.cpp: the entry check on typed and pasted data, against a plain copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "logic/EntryCheck.h"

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

// Times a keystroke's check of a pasted text and, in the same loop, a plain copy of the same
// text; "copies" is their ratio, which holds on a busy machine where the absolute times do
// not. The goal: within 2 ms on an idle machine.
void BM_CheckEntryPasted(benchmark::State& state, std::u16string data) {
    using Clock = std::chrono::steady_clock;
    Clock::duration checking{}, copying{};
    for (auto _ : state) {
        const auto start = Clock::now();
        std::u16string copy(data);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        benchmark::DoNotOptimize(tarvik::CheckEntry(u"0", data));
        const auto checked = Clock::now();
        copying += copied - start;
        checking += checked - copied;
        state.SetIterationTime(std::chrono::duration<double>(checked - copied).count());
    }
    state.counters["copies"] =
        static_cast<double>(checking.count()) / static_cast<double>(copying.count());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size() * 2));
}

}  // namespace

BENCHMARK_CAPTURE(BM_CheckEntryTyped, DefaultData, u"01 D0 01 61");
BENCHMARK_CAPTURE(BM_CheckEntryTyped, WholeEeprom, Fill(u"A5 ", 0x200 * 3));

BENCHMARK_CAPTURE(BM_CheckEntryPasted, AllSeparators, Fill(u" ,\r\n", kPasted))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckEntryPasted, OneLongZeroToken, Fill(u"0", kPasted))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckEntryPasted, ManyValidTokens, Fill(u"1F ", kPasted))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckEntryPasted, BadTokenAtEnd, Fill(u"1F ", kPasted - 3) + u" zz")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
