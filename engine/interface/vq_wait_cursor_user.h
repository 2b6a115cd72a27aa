// VqWaitCursorUser: shows the engine's wait cursor for its lifetime and then puts back the
// cursor it replaced. Without engine services it does nothing. Never throws.
// Threads: the user-interface thread.
#pragma once

#include "vq_engine_services.h"

struct HICON__;

class VqWaitCursorUser {
public:
    VqWaitCursorUser() : services_(FindEngineServices()) {
        if (services_)
            previous_ = services_->BeginWaitCursor();
    }
    VqWaitCursorUser(const VqWaitCursorUser&) = delete;
    VqWaitCursorUser& operator=(const VqWaitCursorUser&) = delete;
    ~VqWaitCursorUser() {
        if (services_)
            services_->EndWaitCursor(previous_);
    }

private:
    VqEngineServices* services_;
    HICON__* previous_ = nullptr;
};
