// Scope guards of a text item's drawing calls: a kit graphics device on a window's device
// context, a kit shape that is disposed at the end, and a text's highlight hidden for the
// duration. Each is made and ended within one drawing call; none survives a paint.
// Destructors never throw: a failure while restoring is reported to the debugger.
// Threads: the user-interface thread.
#pragma once

#include "pgkit.h"
#include "vq_exception_aware.h"

class VqKitText;

// A kit graphics device made with pgInitDevice (globals, window, DC) and ended with
// pgCloseDevice, which puts the DC's state back. Null globals raise VqNullObject.
class pgGrafDevice : public VqExceptionAware {
public:
    pgGrafDevice(KitGlobals* globals, intptr_t window, intptr_t dc);
    pgGrafDevice(const pgGrafDevice&) = delete;
    pgGrafDevice& operator=(const pgGrafDevice&) = delete;
    ~pgGrafDevice() override;
    KitDevice* Get() { return &device_; }

private:
    KitGlobals* globals_;
    KitDevice device_{};
};

// Disposes one kit shape (pgDisposeShape) when it ends; 0 is none.
class ShapeJanitor : public VqExceptionAware {
public:
    explicit ShapeJanitor(KitRef shape) : shape_(shape) {}
    ShapeJanitor(const ShapeJanitor&) = delete;
    ShapeJanitor& operator=(const ShapeJanitor&) = delete;
    ~ShapeJanitor() override;

private:
    KitRef shape_;
};

// Hides the text's highlight (ShowHighlight off) when made and shows it again when it ends,
// if it was shown before.
class HiliteJanitor : public VqExceptionAware {
public:
    explicit HiliteJanitor(VqKitText& text);
    HiliteJanitor(const HiliteJanitor&) = delete;
    HiliteJanitor& operator=(const HiliteJanitor&) = delete;
    ~HiliteJanitor() override;

private:
    VqKitText& text_;
    bool wasOn_ = false;
};
