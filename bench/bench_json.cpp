// The bounded parse of outside JSON text (nesting limit and size cap) beside
// the JSON library's own parse of the same text, which has no limit:
//   - arrays of 40k, 160k and 640k empty objects, and of up to 40k through the
//     library's parse with a callback (the way a depth limit is usually put
//     on it), whose time grows with the square of the array's width;
//   - objects of as many members (the library's ordered parse walks every
//     member before a new one, so it is timed only up to 40k, and its plain
//     parse beside);
//   - a mediation configuration of empty providers, 4 MiB long (an answer at
//     the client's cap).
// The time per byte stays the same as the text grows; the fitted complexity
// lines say the same. Run by hand from a Release build:
//     build/release/bench/bench_json
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "framework/services/QuarloJsonHelpers.h"

using framework::services::QuarloJsonHelpers;

namespace {

std::string EmptyObjects(int64_t count)
{
    std::string text = "[";
    for (int64_t i = 0; i < count; ++i)
        text += i == 0 ? "{}" : ",{}";
    return text + "]";
}

std::string Members(int64_t count)
{
    std::string text = "{";
    for (int64_t i = 0; i < count; ++i)
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":0";
    return text + "}";
}

std::string MediationOfProviders(size_t bytes)
{
    const std::string head = R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"providersByPriority":[{})";
    const std::string tail = "]}]}}}";
    std::string text = head;
    while (text.size() + 3 + tail.size() <= bytes)
        text += ",{}";
    return text + tail;
}

// Every case on the same heap: glibc's trim threshold otherwise moves with
// the frees before it, and a case early in the run pays page faults that the
// later ones do not. One parse before the timed ones touches the pages.
const bool HEAP_KEPT = [] {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

template <class Parse> void Run(benchmark::State& state, const std::string& text, Parse parse)
{
    benchmark::DoNotOptimize(parse(text));
    for (auto _ : state) {
        auto value = parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}

auto bounded = [](const std::string& t) { return QuarloJsonHelpers::ParseBounded(t); };
auto library = [](const std::string& t) { return QuarloJsonHelpers::Json::parse(t); };
auto libraryPlain = [](const std::string& t) { return nlohmann::json::parse(t); };
auto libraryWithCallback = [](const std::string& t) {
    using Json = QuarloJsonHelpers::Json;
    return Json::parse(t, [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= 48)
            throw std::runtime_error("too deep");
        return true;
    });
};

void BM_BoundedEmptyObjects(benchmark::State& state)
{
    Run(state, EmptyObjects(state.range(0)), bounded);
}
void BM_LibraryEmptyObjects(benchmark::State& state)
{
    Run(state, EmptyObjects(state.range(0)), library);
}
void BM_LibraryWithCallbackEmptyObjects(benchmark::State& state)
{
    Run(state, EmptyObjects(state.range(0)), libraryWithCallback);
}
void BM_BoundedMembers(benchmark::State& state)
{
    Run(state, Members(state.range(0)), bounded);
}
void BM_LibraryPlainMembers(benchmark::State& state)
{
    Run(state, Members(state.range(0)), libraryPlain);
}
void BM_LibraryMembers(benchmark::State& state)
{
    Run(state, Members(state.range(0)), library);
}
void BM_BoundedMediation(benchmark::State& state)
{
    Run(state, MediationOfProviders(static_cast<size_t>(state.range(0))), bounded);
}
void BM_LibraryMediation(benchmark::State& state)
{
    Run(state, MediationOfProviders(static_cast<size_t>(state.range(0))), library);
}

constexpr int64_t SIZES[] = {40000, 160000, 640000};
constexpr int64_t ANSWER_BYTES = 4 * 1024 * 1024;

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n : SIZES)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

} // namespace

BENCHMARK(BM_BoundedEmptyObjects)->Apply(Sizes);
BENCHMARK(BM_LibraryEmptyObjects)->Apply(Sizes);
BENCHMARK(BM_LibraryWithCallbackEmptyObjects)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_BoundedMembers)->Apply(Sizes);
BENCHMARK(BM_LibraryPlainMembers)->Apply(Sizes);
BENCHMARK(BM_LibraryMembers)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BoundedMediation)->Arg(ANSWER_BYTES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryMediation)->Arg(ANSWER_BYTES)->Unit(benchmark::kMillisecond);
