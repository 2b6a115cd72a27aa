// KitTestEnvironment: the text kit of a test run, as the engine record makes it: memory and
// kit globals started, the engine's hooks installed, and the fake engine services answering
// them. The kit is shut down (every object, block and undo record it still holds freed) when
// the environment ends. One at a time per process.
#pragma once

#include "pgkit.h"

class KitTestEnvironment {
public:
    // limit: the kit memory limit in bytes (0: none).
    explicit KitTestEnvironment(size_t limit = 0);
    KitTestEnvironment(const KitTestEnvironment&) = delete;
    KitTestEnvironment& operator=(const KitTestEnvironment&) = delete;
    ~KitTestEnvironment();

    KitMemGlobals mem{};
    KitGlobals globals{};
};
