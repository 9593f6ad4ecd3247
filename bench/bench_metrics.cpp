// The cost to the caller of queueing metrics events: every 30th event builds
// the batch and hands it to a worker, and the caller never waits for the
// network (the endpoint here refuses connections at once).
#include <benchmark/benchmark.h>

#include "framework/services/QuarloMetricsLogger.h"
#include "platform/system/WorkerPool.h"

using framework::services::QuarloMetricsLogger;

namespace {

void BM_EnqueueLogEvent(benchmark::State& state)
{
    QuarloMetricsLogger::MetricsServerAddress = "http://127.0.0.1:9/metrics-collection-endpoint";
    QuarloMetricsLogger::Json message = {{"score", 120}, {"round", 3}, {"variant", "Muggins"}};
    for (auto _ : state)
        QuarloMetricsLogger::EnqueueLogEvent("roundEnded", message);
    state.SetItemsProcessed(state.iterations());
    platform::WorkerPool::Shared().WaitIdle();
}
BENCHMARK(BM_EnqueueLogEvent);

} // namespace
