// Benchmarks of reading and writing the bank file.
#include <benchmark/benchmark.h>
BENCHMARK_MAIN();
