// VqItemEvent: one event or notification travelling through the item tree.
//
// Made by its sender and passed by pointer; it lives for one dispatch. Its handled flag only
// goes from 0 to 1 and its target is set at most once. wParam and lParam are pointer-sized:
// some notifications carry a pointer.
#pragma once

#include "vq_point.h"

#include <cstdint>

class VqItem;
class VqWindow;

// The engine's own event and notification codes.
enum VqItemEventCode : uint32_t {
    kEventKeyDown = 256,
    kEventSelectRequest = 1024,
    kEventSelectionChanged = 1025,
    kEventLayoutChanged = 1026,
    kEventStreamChanged = 1027,
    kEventDeselecting = 1028,
};

// Routing kinds, the second argument of HandleEvent and HandleNotification.
enum VqRouteKind : int32_t {
    kRouteCapture = 0,     // root down to the item, HandleEvent, stops once handled
    kRouteTarget = 1,      // the item, HandleEvent, unless handled
    kRouteBubble = 2,      // the item, then each ancestor, HandleEvent, stops once handled
    kRouteNotifyOne = 3,   // HandleNotification on the item
    kRouteNotifyUp = 4,    // the item and every ancestor, whatever the handled flag
    kRouteNotifyChild = 5, // HandleNotification on the item
    kRouteNotifyDown = 6,  // the item, then every descendant depth first
};

class VqItemEvent {
public:
    // The point stays unset.
    VqItemEvent(uint32_t message, VqWindow* window, uintptr_t wParam, intptr_t lParam);
    VqItemEvent(uint32_t message, VqWindow* window, uintptr_t wParam, intptr_t lParam,
                const VqPoint& point);
    VqItemEvent(const VqItemEvent&) = delete;
    VqItemEvent& operator=(const VqItemEvent&) = delete;

    // The process-wide unset point (-1234, -5789).
    static constexpr VqPoint kUnsetPoint{-1234, -5789};

    // handled = 1, result = value; answers the value.
    intptr_t SetResult(intptr_t value);
    // Raises VqException when a target is set already (the first one stays).
    void SetTarget(VqItem* item);
    VqItem* GetTarget() const { return target; }
    // The point; when unset, the low and high 16-bit halves of lParam as signed numbers.
    VqPoint GetPoint() const;

    VqWindow* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    VqPoint point;
    int32_t handled = 0;
    intptr_t result = 0;
    VqItem* target = nullptr;
};
