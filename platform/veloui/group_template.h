// The group template a "VeloCtlGroup" control carries as its creation data, read without
// trusting it: u16 count, then per item u16 class, u16 id, u32 style, u32 extended style,
// i16 x, y, cx, cy (dialog units), u16 data length and the data, padded to an even length.
// Little-endian. A template that does not hold every item it counts yields none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace veloui {

struct TemplateItem {
    uint16_t classId = 0;
    uint16_t id = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::span<const uint8_t> data; // inside the template's bytes
};

// Every item, or nothing when the bytes are malformed.
std::optional<std::vector<TemplateItem>> ParseGroupTemplate(std::span<const uint8_t> bytes);

} // namespace veloui
