// The text-editing benchmark's figures, each part in its own file.
#include "bench_main.h"
#include "bench_report.h"
#include "textedit_bench.h"

static void RunBenchmark() {
    textedit::World world;
    textedit::TypingFigures(world);
    textedit::ImportFigures(world);
    textedit::RequestFigures(world);
}

int main() {
    return bench::Main(RunBenchmark);
}
