// PropertyRequest: the record every property export fills and hands to the document's
// dispatcher. It stays inside the process, so its pointer fields are pointer-sized; the field
// order is the documented one.
#pragma once

#include "property_kinds.h"

#include <cstddef>
#include <cstdint>

class VqItemList;

// Request classes.
enum PropertyRequestClass : int32_t {
    kRequestGeometry = 1,
    kRequestChoreo = 2,
    kRequestMisc = 3,
    kRequestImportExport = 4,
    kRequestFont = 5,
    kRequestCount = 99,
    kRequestTextFormat = 101,
    kRequestHyperlink = 102,
    kRequestContainerStyle = 103,
    kRequestHyperlinkCreation = 104,
};

struct PropertyRequest {
    int32_t fieldMask = -1;        // the kinds that answer; -1 all; 0 a survey
    int32_t answered = 0;          // out: how many items answered
    int32_t requestClass = 0;      // PropertyRequestClass
    void* data = nullptr;          // the request block, or a 32-bit word for a survey
    int32_t get = 1;               // 1 get, 0 set
    VqItemList* context = nullptr; // the addressed items, set by the dispatcher for its walk
    uint16_t undoName = 0xFFFF;    // the undo-name id of a set (0xFFFF for gets)
    int32_t extra = 0;             // the stop mark of the walks
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(PropertyRequest) == 32, "a property request is 32 bytes");
static_assert(offsetof(PropertyRequest, data) == 12 && offsetof(PropertyRequest, get) == 16 &&
                  offsetof(PropertyRequest, context) == 20 &&
                  offsetof(PropertyRequest, undoName) == 24 &&
                  offsetof(PropertyRequest, extra) == 28,
              "the documented offsets");
#else
static_assert(sizeof(PropertyRequest) == 48, "a property request with 64-bit pointers");
static_assert(offsetof(PropertyRequest, data) == 16 && offsetof(PropertyRequest, get) == 24 &&
                  offsetof(PropertyRequest, context) == 32 &&
                  offsetof(PropertyRequest, undoName) == 40 &&
                  offsetof(PropertyRequest, extra) == 44,
              "the pointer-sized layout");
#endif
