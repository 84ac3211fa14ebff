// The two check schemes on full-length messages.
#include <benchmark/benchmark.h>

#include <string>

#include "pager/checks.h"
#include "tests/pager/message_builders.h"

namespace {

using namespace kestra;

void BM_EventCheckCharacter(benchmark::State& state) {
    // Built once, before the timed loop, so that constructing the message does not count towards
    // the cost of the check.
    const std::string m = testing::full_event();
    for (auto _ : state) benchmark::DoNotOptimize(verify_e_check(m));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size()));
}
BENCHMARK(BM_EventCheckCharacter);

void BM_CrcSuffix(benchmark::State& state) {
    const std::string m = testing::full_centroid();
    // The result is otherwise unused; DoNotOptimize keeps the compiler from dropping the call.
    for (auto _ : state) benchmark::DoNotOptimize(verify_crc_suffix(m));
    // Total bytes give a rate per second, comparable between the schemes whatever each message's
    // length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size()));
}
BENCHMARK(BM_CrcSuffix);

}  // namespace
