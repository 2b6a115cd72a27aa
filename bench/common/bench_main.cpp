#include "bench_main.h"

#include "bench_report.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <string>
#include <typeinfo>

namespace bench {
namespace {

// The type of the exception being handled, for exceptions that carry no message (the engine's
// and the databases' own families).
std::string CurrentExceptionType() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return "unknown";
    int status = -1;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type->name();
    std::free(readable);
    return name;
}

} // namespace

int Main(void (*figures)()) {
    try {
        figures();
        return ExitCode();
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
    } catch (...) {
        std::printf("failed: an exception of type %s\n", CurrentExceptionType().c_str());
    }
    Check("the figures ran to their end", false);
    ExitCode();
    return 1;
}

} // namespace bench
