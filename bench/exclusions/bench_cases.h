// The cases of exclusions_bench. Each case file registers its cases with a static
// CaseRegistration; main runs them in the order they registered and returns the tally.
// Registration only stores a function pointer in a list made on first use, so the order in
// which the files' statics start does not matter.
#pragma once

namespace bench {

using CaseFunction = void (*)();

struct CaseRegistration {
    CaseRegistration(const char* name, CaseFunction run);
};

// Runs every registered case.
void RunCases();

} // namespace bench
