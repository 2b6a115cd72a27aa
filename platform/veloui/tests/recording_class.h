// A control class that records every message it gets, for the library's tests.
#pragma once

#include "veloui.h"

#include <functional>
#include <vector>

namespace velotest {

struct Seen {
    CtlControl* control;
    UINT message;
    UINT classId; // of the offered item for 12
};

struct Recorder {
    std::vector<Seen> seen;
    intptr_t realizeAnswer = 0;
    intptr_t offerAnswer = 0;
    intptr_t size = 8;
    // Run on every message after it is recorded: a procedure that calls back into the library.
    std::function<void(CtlControl*, UINT)> during;
    std::vector<UINT> messagesOf(CtlControl* c) const {
        std::vector<UINT> out;
        for (auto& s : seen)
            if (s.control == c)
                out.push_back(s.message);
        return out;
    }
};

} // namespace velotest
