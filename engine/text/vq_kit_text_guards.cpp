/*
 * Ties each change to a drawing state to its undoing: constructors make the change, and
 * destructors reverse it when the scope ends, on an exception too.
 */
#include "vq_kit_text_guards.h"

#include "vq_exception.h"
#include "vq_kit_text.h"

#include <windows.h>

pgGrafDevice::pgGrafDevice(KitGlobals* globals, intptr_t window, intptr_t dc) : globals_(globals) {
    // A throw here leaves the object unbuilt, so the destructor never closes a device that was not
    // opened.
    if (!globals)
        throw VqNullObject();
    pgInitDevice(globals, window, dc, &device_);
}

pgGrafDevice::~pgGrafDevice() {
    pgCloseDevice(globals_, &device_);
}

ShapeJanitor::~ShapeJanitor() {
    if (shape_)
        pgDisposeShape(shape_);
}

HiliteJanitor::HiliteJanitor(VqKitText& text) : text_(text) {
    KitRef object = text.GetKitObject();
    // Only state 1 counts as shown; without a kit object this stays false.
    wasOn_ = object && pgGetHiliteStates(object) == 1;
    text_.ShowHighlight(0);
}

HiliteJanitor::~HiliteJanitor() {
    // A highlight that was off stays off: printing a text must not select it on screen.
    if (!wasOn_)
        return;
    try {
        text_.ShowHighlight(1);
    } catch (...) {
        OutputDebugStringA("HiliteJanitor: the highlight could not be shown again\n");
    }
}
