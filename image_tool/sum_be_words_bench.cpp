// Throughput of the word-sum over buffers from one block to beyond the caches; the "GB"
// counter is decimal gigabytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image_header.h"

namespace {

void word_sum(benchmark::State &state) {
    std::vector<unsigned char> data(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    std::uint32_t sum = 0;
    for (auto _ : state) {
        sum = imgseal::sum_be_words(sum, data.data(), data.size());
        benchmark::DoNotOptimize(sum);
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(data.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["GB"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(word_sum)->Arg(1024)->Arg(64 << 10)->Arg(16 << 20);

BENCHMARK_MAIN();
