// The field readers on the columns of a list data file event line.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/fields.h"

namespace {

// One event line of the list data file: date, time and position columns.
constexpr const char kLine[] =
    "E 09082736CI2 1994/01/17 12:30:55.4 34\37012'45\"N 118\37032'15\"W  10.6 4.3  "
    " 52 75  12 0.15 0.3 0.7 31L 3 2D";

void BM_ReadIntegerDateFields(benchmark::State& state) {
    for (auto _ : state) {
        // Offset 14 is the first digit of the year; the widths below then take the cursor through
        // year, month, day, hour and minute.
        const char* p = kLine + 14;
        int16_t v = 0;
        int32_t sum = 0;
        static constexpr int kWidths[] = {4, 2, 2, 2, 2};
        for (int w : kWidths) {
            // p is both the start of the field and where the reader stores its end, so the ++p
            // below passes the single separator; the sum is 1994 + 1 + 17 + 12 + 30 = 2054.
            kestra::read_integer(p, v, &p, w);
            sum += v;
            ++p;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_ReadIntegerDateFields);

void BM_ReadRealListFields(benchmark::State& state) {
    for (auto _ : state) {
        double seconds = 0, depth = 0, magnitude = 0;
        const char* cursor = nullptr;
        // The offsets are tied to the columns of kLine: "55.4" at 31, "  10.6" at 58 and " 4.3" at
        // 64, the last two with their leading blanks counted in the width.
        kestra::read_real(kLine + 31, seconds, &cursor, 4);
        kestra::read_real(kLine + 58, depth, &cursor, 6);
        kestra::read_real(kLine + 64, magnitude, &cursor, 4);
        benchmark::DoNotOptimize(seconds + depth + magnitude);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ReadRealListFields);

void BM_ReadRealWord(benchmark::State& state) {
    // Unlike the list columns, this word is read without a width, and has blanks on both sides, a
    // sign and an exponent.
    static constexpr const char kWord[] = "  -118.53750e0 ";
    for (auto _ : state) {
        double v = 0;
        const char* cursor = nullptr;
        kestra::read_real_word(kWord, v, &cursor);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadRealWord);

}  // namespace
