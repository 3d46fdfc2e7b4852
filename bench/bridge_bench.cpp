// Cost of one page message, from its text to the reply script its task runs.
#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "browserwindow/bridge.h"

namespace {

std::string smallRequest() {
    return R"({"id":42,"method":"openFile","params":["C:\\Users\\me\\notes.txt",{"readOnly":true},3]})";
}

// About 1 MiB: strings, numbers and small objects.
std::string mebibyteRequest() {
    std::string text = R"({"id":7,"method":"save","params":[)";
    while (text.size() < (1u << 20)) {
        text += R"("line of text with \"quotes\" and \u00e9",12345,-0.125e3,{"k":[true,null,"v"]},)";
    }
    // Each chunk ends in a comma, so the closing 0 keeps the array valid JSON.
    return text + "0]}";
}

// The request object and its params array add two levels: 5000 reaches depth 5002, under
// maxBridgeNesting's 10000; above 9998 the message is rejected.
std::string deepRequest(std::size_t levels) {
    return R"({"id":1,"method":"deep","params":[)" + std::string(levels, '[') + std::string(levels, ']') + "]}";
}

void handleMessage(benchmark::State& state, const std::string& message) {
    std::string script;
    // Tasks run inline instead of being queued, so script is set before bridge returns and the
    // timing covers decoding, reply and task.
    const auto bridge = makeBridge([](Task task) { task(); }, [&script](const std::string& s) { script = s; });
    // One untimed call first: a rejected message only logs and leaves script empty, and the loop
    // would then time the failure path.
    bridge(message);
    if (script.empty()) {
        state.SkipWithError("message rejected");
        return;
    }
    for (auto _ : state) {
        bridge(message);
        benchmark::DoNotOptimize(script.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
}

}  // namespace

BENCHMARK_CAPTURE(handleMessage, small, smallRequest());
BENCHMARK_CAPTURE(handleMessage, mebibyte, mebibyteRequest());
BENCHMARK_CAPTURE(handleMessage, nested5000, deepRequest(5000));

BENCHMARK_MAIN();
