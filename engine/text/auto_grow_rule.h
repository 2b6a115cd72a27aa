// The growth rule of a text box: when its laid-out content no longer fits, or (when asked)
// fills less than three quarters of it, the box takes the content's height plus a step of
// 0.35 of a line. Plain arithmetic: the text item measures, this decides.
#pragma once

#include <cstdint>

namespace AutoGrowRule {

enum class Action { kNone, kGrow, kShrink };

// Grow when the content reaches the box height; shrink (only when allowed) below 75 % of it,
// compared in floating point; between the two nothing happens.
inline Action Decide(int32_t content, int32_t boxHeight, bool shrinkAllowed) {
    if (content >= boxHeight)
        return Action::kGrow;
    if (shrinkAllowed && static_cast<double>(content) < 0.75 * static_cast<double>(boxHeight))
        return Action::kShrink;
    return Action::kNone;
}

// 0.35 of the line height, truncated toward zero.
inline int32_t Step(int32_t lineHeight) {
    return static_cast<int32_t>(static_cast<double>(lineHeight) * 0.35);
}

// The new visible edges (top and bottom, window pixels): with direction 2 the bottom moves,
// otherwise the top. Saturates instead of wrapping.
inline void Resize(int32_t direction, int32_t content, int32_t step, int32_t& top,
                   int32_t& bottom) {
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    };
    if (direction == 2)
        bottom = clamp(static_cast<int64_t>(top) + content + step);
    else
        top = clamp(static_cast<int64_t>(bottom) - step - content);
}

} // namespace AutoGrowRule
