// The text-editing benchmark's figures, each part in its own file.
#include "bench_report.h"
#include "textedit_bench.h"

int main() {
    textedit::World world;
    textedit::TypingFigures(world);
    textedit::ImportFigures(world);
    textedit::RequestFigures(world);
    return bench::ExitCode();
}
