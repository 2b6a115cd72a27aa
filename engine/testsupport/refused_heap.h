// Runs a step of a test with every allocation refused (blocks of new included in the test
// programs) and answers how many the step asked for, so a test can show that a destructor or
// clean-up path asks for none; or with one request refused, to walk a step through every
// refusal it can meet.
#pragma once

#include "vq_alloc.h"
#include "vq_exception.h"

#include <cstddef>
#include <new>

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

// What a step did with one request refused.
struct RefusedRun {
    bool outOfMemory = false; // it raised the engine's or the library's no-memory error
    bool reached = false;     // it asked for the refused block
};

// Runs step with the n-th request (1-based) refused. A no-memory error is caught and reported;
// any other exception passes on to the caller.
template <class Step> RefusedRun RunRefusing(size_t n, Step step) {
    VqAllocHook hook;
    hook.failAt = n;
    VqAllocHook::Install(&hook);
    RefusedRun run;
    try {
        step();
    } catch (const VqMemoryException&) {
        run.outOfMemory = true;
    } catch (const std::bad_alloc&) {
        run.outOfMemory = true;
    } catch (...) {
        VqAllocHook::Remove();
        throw;
    }
    VqAllocHook::Remove();
    run.reached = hook.requests >= n;
    return run;
}
