// Object manager: dispatch by (kind, id) in registration order.
// Invariants: a registration is live until OMUnregister; dead registrations stay in the vector
// while any dispatch runs (so indexes held by outer dispatches stay valid) and are swept when
// the outermost dispatch ends. No two live registrations share (kind, id, handler).
#include "velocore.h"
#include "velocore_state.h"
#include "velocore_test.h"

#include <algorithm>
#include <new>

namespace velocore {

CoreState& State() {
    // Never destroyed (modules may free at unload), and made without the heap, so first use
    // cannot fail.
    alignas(CoreState) static unsigned char storage[sizeof(CoreState)];
    static CoreState* state = new (storage) CoreState();
    return *state;
}

} // namespace velocore

namespace {

constexpr uint32_t kMaxDepth = 64;

void Sweep() {
    auto& regs = velocore::State().registrations;
    regs.erase(std::remove_if(regs.begin(), regs.end(),
                              [](const velocore::Registration& r) { return !r.live; }),
               regs.end());
}

// Leaves one level of dispatch, also when a handler throws.
struct DepthScope {
    bool& taken;
    ~DepthScope() {
        auto& s = velocore::State();
        if (--s.dispatchDepth == 0) {
            s.lastUnhandled = taken ? 0 : 1;
            Sweep();
        }
    }
};

uint32_t Dispatch(uint32_t kind, uint32_t id, uint32_t message, uint32_t size, void* data) {
    auto& s = velocore::State();
    if (s.dispatchDepth >= kMaxDepth)
        return 0;
    ++s.dispatchDepth;
    uint32_t result = 0;
    bool taken = false;
    DepthScope scope{taken};
    // Registrations made during the dispatch are not offered this message.
    size_t count = s.registrations.size();
    for (size_t i = 0; i < count; ++i) {
        velocore::Registration r = s.registrations[i];
        if (!r.live || r.kind != kind || r.id != id)
            continue;
        OMCallRecord call{kind, id, message, size, s.dispatchDepth, 1};
        uint32_t answer = r.handler(&call, message, size, data);
        if (call.unhandled == 0) {
            result = answer;
            taken = true;
            break;
        }
    }
    return result;
}

} // namespace

extern "C" uint32_t OMRegister(uint32_t kind, uint32_t id, OMHandler handler) {
    auto& s = velocore::State();
    if (handler == nullptr)
        return 0;
    if (s.failRegister != 0 && --s.failRegister == 0)
        return 0;
    for (auto& r : s.registrations)
        if (r.live && r.kind == kind && r.id == id && r.handler == handler)
            return 0;
    return velocore::Guarded(0u, [&] {
        s.registrations.push_back({kind, id, handler, true});
        return 1u;
    });
}

extern "C" uint32_t OMUnregister(uint32_t kind, uint32_t id, OMHandler handler) {
    auto& s = velocore::State();
    for (auto& r : s.registrations) {
        if (r.live && r.kind == kind && r.id == id && r.handler == handler) {
            r.live = false;
            if (s.dispatchDepth == 0)
                Sweep();
            return 1;
        }
    }
    return 0;
}

extern "C" uint32_t OMSendMessage(uint32_t kind, uint32_t id, uint32_t message, uint32_t size,
                                  const void* data) {
    // Receivers of a plain send must not write through data; the cast only shares the path.
    // A handler that throws ends the send as not taken.
    return velocore::Guarded(
        0u, [&] { return Dispatch(kind, id, message, size, const_cast<void*>(data)); });
}

extern "C" uint32_t OMSendMessageByRef(uint32_t kind, uint32_t id, uint32_t message, uint32_t size,
                                       void* data) {
    return velocore::Guarded(0u, [&] { return Dispatch(kind, id, message, size, data); });
}

extern "C" void VcTestFailRegister(uint32_t n) {
    velocore::State().failRegister = n;
}

extern "C" uint32_t VcTestRegistrations() {
    uint32_t n = 0;
    for (auto& r : velocore::State().registrations)
        n += r.live ? 1 : 0;
    return n;
}

extern "C" uint32_t VcTestIsRegistered(uint32_t kind, uint32_t id) {
    for (auto& r : velocore::State().registrations)
        if (r.live && r.kind == kind && r.id == id)
            return 1;
    return 0;
}

extern "C" uint32_t VcTestRegistrationAt(uint32_t n, uint32_t* kind, uint32_t* id) {
    uint32_t index = 0;
    for (auto& r : velocore::State().registrations) {
        if (!r.live)
            continue;
        if (index++ == n) {
            *kind = r.kind;
            *id = r.id;
            return 1;
        }
    }
    return 0;
}

extern "C" void VcTestReset() {
    auto& s = velocore::State();
    if (s.dispatchDepth == 0)
        s.registrations.clear();
    else
        for (auto& r : s.registrations)
            r.live = false;
    s.failRegister = 0;
    s.failAllocation = 0;
    s.guardFaults = 0;
    velocore::ReleaseQuarantine();
    VcTestFailHeap(0);
    s.profile.clear();
    s.debug.clear();
}

extern "C" uint32_t VcTestLastUnhandled() {
    return velocore::State().lastUnhandled;
}
