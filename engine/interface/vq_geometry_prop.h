// VqGeometryProp: the block of geometry requests (request class 1): the four edge hints of an
// item, left, top, right, bottom, each constructed as kind 1 value 0.
//
// Flag bits of the asked, same and seen words: 0x01 left kind, 0x02 left value, 0x04 top kind,
// 0x08 top value, 0x10 right kind, 0x20 right value, 0x40 bottom kind, 0x80 bottom value, 0x100
// values resolved against the item's current bounds, 0x1000 percent values in whole percent.
#pragma once

#include "basic_command.h"
#include "vq_geometry_hint.h"

class VqGeometryProp : public basicCommand {
public:
    enum Field : int32_t {
        kLeftKind = 0x01,
        kLeftValue = 0x02,
        kTopKind = 0x04,
        kTopValue = 0x08,
        kRightKind = 0x10,
        kRightValue = 0x20,
        kBottomKind = 0x40,
        kBottomValue = 0x80,
        kResolved = 0x100,
        kWholePercent = 0x1000,
    };

    VqGeometryProp() = default;
    VqGeometryProp(const VqGeometryProp&) = default;
    VqGeometryProp& operator=(const VqGeometryProp&) = default;
    ~VqGeometryProp() override = default;

    VqGeometryHint left;
    VqGeometryHint top;
    VqGeometryHint right;
    VqGeometryHint bottom;
};
