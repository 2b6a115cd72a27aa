// The engine document's costs per unit of work at two sizes: each line of figures prints both
// sizes and the ratio of the larger case's per-unit time to the smaller's, which must stay at
// most 1.30 (a step may cost in proportion to what it works on, never more).
#include "bench_report.h"
#include "document_bench.h"
#include "vq_exception.h"

#include <cstdio>
#include <exception>
#include <typeinfo>

int main() {
    try {
        std::printf("-- arrangement\n");
        std::fflush(stdout);
        document_bench::RunArrangeFigures();
        std::printf("-- typing\n");
        std::fflush(stdout);
        document_bench::RunTypingFigures();
        std::printf("-- printing\n");
        std::fflush(stdout);
        document_bench::RunPrintFigures();
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    } catch (const VqException& e) {
        std::printf("failed: %s\n", typeid(e).name());
        return 1;
    } catch (...) {
        std::printf("failed: an engine exception\n");
        return 1;
    }
    return bench::ExitCode();
}
