#include "style_bits.h"

namespace StyleBits {

Change ComputeChange(uint32_t styles, uint32_t mask, bool toggle, uint32_t current, uint32_t same) {
    if (styles & mask & kPlain) {
        // Plain: every entry goes off.
        styles = 0;
        mask = 0xFFFFFFFFu;
        toggle = false;
    }
    if ((styles & kCaseGroup) == kCaseGroup)
        styles &= ~kCaseGroup; // normal case: the mask still covers all three
    if ((styles & mask & kSuperscript) && (styles & mask & kSubscript)) {
        styles &= ~kSubscript;
        mask &= ~kSubscript;
    }

    Change change;
    if (!toggle) {
        change.values = styles;
        change.mask = mask;
    } else {
        // A requested bit that is on over the whole selection goes off; any other goes on.
        uint32_t next = styles & ~(current & same);
        uint32_t wide = styles;
        if (styles & kCaseGroup) {
            // A case style is set, never toggled, and the other two go off.
            wide |= kCaseGroup;
            next = (next & ~kCaseGroup) | (styles & kCaseGroup);
        }
        if ((next & kSuperscript) && ((current & kSubscript) || !(same & kSubscript))) {
            next &= ~kSubscript;
            wide |= kSubscript;
        }
        if ((next & kSubscript) && ((current & kSuperscript) || !(same & kSuperscript))) {
            next &= ~kSuperscript;
            wide |= kSuperscript;
        }
        change.values = next;
        change.mask = wide;
    }
    // Relative point size and superimpose are never changed here; the plain marker is no entry.
    change.mask &= ~(kRelativeSize | kSuperimpose);
    change.values &= change.mask & ~kPlain;
    return change;
}

uint32_t ReadStyleWord(uint32_t current, uint32_t same) {
    uint32_t value = current & ~kPlain;
    if (value == 0 && same == 0xFFFFFFFFu)
        value = kPlain;
    if (!(value & kCaseGroup) && (same & kCaseGroup) == kCaseGroup)
        value |= kCaseGroup;
    return value;
}

} // namespace StyleBits
