// Runs a step of a test with every allocation refused (blocks of new included in the test
// programs) and answers how many the step asked for, so a test can show that a destructor or
// clean-up path asks for none.
#pragma once

#include "vq_alloc.h"

#include <cstddef>

template <class Step> size_t RequestsWhileRefused(Step step) {
    VqAllocHook hook;
    hook.failFrom = 1;
    VqAllocHook::Install(&hook);
    try {
        step();
    } catch (...) {
        VqAllocHook::Remove();
        throw;
    }
    VqAllocHook::Remove();
    return hook.requests;
}
