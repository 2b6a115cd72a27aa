/*
 * Hands out the installed seam, or a default one when none is.
 */
#include "drag_seam.h"

namespace dnd {
namespace {
DragSeam* installed = nullptr;
}

DragSeam& Seam() {
    static DragSeam real;
    return installed ? *installed : real;
}

void SetSeam(DragSeam* seam) {
    installed = seam;
}

} // namespace dnd
