// The exported boundary of the layout and display calls: every call runs its body under a
// guard that turns the kit's failures into lastError of the object's globals and answers the
// call's failure value.
#pragma once

#include "kit_object.h"

#include <new>

namespace pgkit {

inline void NoteFailure(KitRef ref, int32_t code) {
    RefEntry* e = RefTable::Get().Find(ref);
    if (!e)
        return;
    if (e->kind == RefKind::Object)
        static_cast<KitObject*>(e->held)->globals->lastError = code;
    if (e->mem)
        e->mem->lastError = code;
}

template <class R, class F> R Call(KitRef ref, R fail, F&& body) noexcept {
    try {
        return body(KitObject::From(ref));
    } catch (const KitFailure& f) {
        NoteFailure(ref, f.code);
    } catch (const std::bad_alloc&) {
        NoteFailure(ref, KIT_ERR_MEMORY);
    } catch (...) {
        NoteFailure(ref, KIT_ERR_ARGUMENT);
    }
    return fail;
}

template <class F> void CallVoid(KitRef ref, F&& body) noexcept {
    Call(ref, 0, [&](KitObject& o) {
        body(o);
        return 0;
    });
}

// A call without an object: failures answer fail.
template <class R, class F> R CallFree(R fail, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fail;
    }
}

// Scroll by (h, v) page pixels through the object's scroll-adjust procedure.
void ApplyScroll(KitObject& o, int32_t h, int32_t v, int16_t drawMode);

} // namespace pgkit
