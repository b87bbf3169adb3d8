// The one main of the upload benchmarks; the other files here only register benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
