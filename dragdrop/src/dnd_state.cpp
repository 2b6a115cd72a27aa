/*
 * Holds the process's one DndState, built on first use, and its module handle.
 */
#include "dnd_state.h"

namespace dnd {

DndState& State() {
    static DndState state;
    return state;
}

HINSTANCE Module() {
    DndState& s = State();
    return s.module ? s.module : GetModuleHandleA(nullptr);
}

} // namespace dnd
