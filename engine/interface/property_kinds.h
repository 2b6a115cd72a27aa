// The item kind bits of a property request's kind mask: what VqItem::GetRequestMask answers,
// and what the host passes to the exports that take a kind mask. An item answers a request
// when its kind bits share a bit with the mask; -1 asks every kind, 0 surveys the kinds.
// Plain constants, shared by the engine and the host header.
#pragma once

#include <cstdint>

enum PropertyRequestKind : int32_t {
    kKindMainText = 1,
    kKindContainerText = 2,
    kKindOtherText = 4,
    kKindTextHyperlink = 8,
    kKindHotspot = 16,
    kKindFrame = 32,
    kKindSeparator = 64,
    kKindMedia = 128,
    kKindDocument = 0x2000000,
    kKindAll = -1,
    kKindSurvey = 0,
};
