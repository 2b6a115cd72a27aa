// Exclusion areas at 1,000 and 10,000 items in one document. Every case prints microseconds per
// operation at both sizes, that figure divided by n, and the ratio of the two divided figures,
// which must stay at most 1.30: an operation may cost in proportion to the document, never
// more. The cases live in their own files (frame_cases.cpp and others) and register here.
#include "bench_cases.h"
#include "bench_report.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace bench {
namespace {

std::vector<std::pair<const char*, CaseFunction>>& Cases() {
    static std::vector<std::pair<const char*, CaseFunction>> cases;
    return cases;
}

} // namespace

CaseRegistration::CaseRegistration(const char* name, CaseFunction run) {
    Cases().emplace_back(name, run);
}

void RunCases() {
    for (const auto& [name, run] : Cases()) {
        std::printf("-- %s\n", name);
        std::fflush(stdout);
        run();
    }
}

} // namespace bench

int main() {
    bench::RunCases();
    return bench::ExitCode();
}
