// Named figures printed by every benchmark program, one line each, so that `bench/run`
// can end with `<figure>: <value> <unit>` lines that compare run to run.
#pragma once

#include <string>

namespace pb::bench {

// Records a figure (the last value recorded under a name wins).
void figure(const std::string& name, double value, const std::string& unit);
// Runs the registered Google Benchmarks, then prints "FIGURE <name>: <value> <unit>" lines.
int runMain(int argc, char** argv);

}  // namespace pb::bench

#define PB_BENCH_MAIN() \
    int main(int argc, char** argv) { return pb::bench::runMain(argc, argv); }
