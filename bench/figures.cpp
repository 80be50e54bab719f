/*
 * Gathers named numbers in a map while the benchmarks run and prints them after the last one, so
 * the lines come out sorted by name and stay apart from the library's own report.
 */
#include "figures.h"

#include <cstdio>
#include <map>

#include <benchmark/benchmark.h>

#include "platform/log.h"

namespace pb::bench {

namespace {
struct Figure {
    double value;
    std::string unit;
};
std::map<std::string, Figure>& figures() {
    static std::map<std::string, Figure> f;
    return f;
}
}  // namespace

void figure(const std::string& name, double value, const std::string& unit) { figures()[name] = Figure{value, unit}; }

int runMain(int argc, char** argv) {
    pb::setLogQuiet(true);
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, f] : figures()) std::printf("FIGURE %s: %.4g %s\n", name.c_str(), f.value, f.unit.c_str());
    return 0;
}

}  // namespace pb::bench
