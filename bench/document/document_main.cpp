// The engine document's costs per unit of work at two sizes: each line of figures prints both
// sizes and the ratio of the larger case's per-unit time to the smaller's, which must stay at
// most 1.30 (a step may cost in proportion to what it works on, never more).
#include "bench_main.h"
#include "document_bench.h"

#include <cstdio>

static void RunBenchmark() {
    std::printf("-- arrangement\n");
    std::fflush(stdout);
    document_bench::RunArrangeFigures();
    std::printf("-- typing\n");
    std::fflush(stdout);
    document_bench::RunTypingFigures();
    std::printf("-- printing\n");
    std::fflush(stdout);
    document_bench::RunPrintFigures();
}

int main() {
    return bench::Main(RunBenchmark);
}
