// The yardstick for the bridge's cost per message: the JSON reader parsing the same small
// request into a document, which is what any host that reads page requests pays at least.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

void parseDocument(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(message);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
}

}  // namespace

// The same text as bridge_bench.cpp's small request.
BENCHMARK_CAPTURE(
    parseDocument, small,
    std::string(R"({"id":42,"method":"openFile","params":["C:\\Users\\me\\notes.txt",{"readOnly":true},3]})"));
