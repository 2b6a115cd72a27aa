// StyleBits: the 32-bit style word of the engine's text interface, and the rules that turn a
// request to set styles into the values and mask given to the kit, and the kit's answer back
// into a style word. Bit i stands for the kit's style entry i. Plain arithmetic: no kit calls.
//
// The markers: bit 31 is "plain" (every entry off); the three case bits together (0x38000)
// are "normal case" (no case style). Reading and writing agree: a word read with a marker and
// given back with a full mask clears exactly what the marker stood for.
#pragma once

#include <cstdint>

namespace StyleBits {
constexpr uint32_t kBold = 0x00000001;
constexpr uint32_t kItalic = 0x00000002;
constexpr uint32_t kUnderline = 0x00000004;
constexpr uint32_t kStrikeOut = 0x00000800;
constexpr uint32_t kSuperscript = 0x00001000;
constexpr uint32_t kSubscript = 0x00002000;
constexpr uint32_t kAllCaps = 0x00008000;
constexpr uint32_t kLowerCase = 0x00010000;
constexpr uint32_t kSmallCaps = 0x00020000;
constexpr uint32_t kCaseGroup = kAllCaps | kLowerCase | kSmallCaps;
constexpr uint32_t kRelativeSize = 0x00100000;
constexpr uint32_t kSuperimpose = 0x00200000;
constexpr uint32_t kPlain = 0x80000000;

// Kit entry numbers with a stored value of their own.
constexpr int kSuperscriptEntry = 12;
constexpr int kSubscriptEntry = 13;
constexpr int kSmallCapsEntry = 17;
// What an entry that is on stores: superscript and subscript 3, small capitals 75, others 1.
constexpr uint16_t kShiftEntryValue = 3;
constexpr uint16_t kSmallCapsValue = 75;

// The style values and the kit mask of one change.
struct Change {
    uint32_t values = 0; // entries to turn on
    uint32_t mask = 0;   // entries the change touches
};

// The change that SetTextStyles makes. current and same describe the selection (its style
// word and the bits that are the same over it); they are read only with toggle.
Change ComputeChange(uint32_t styles, uint32_t mask, bool toggle, uint32_t current, uint32_t same);

// The style word GetTextStyles answers for the selection's style word and same-bits.
uint32_t ReadStyleWord(uint32_t current, uint32_t same);

// The value a kit entry stores when it is on.
inline uint16_t EntryValue(int entry) {
    if (entry == kSuperscriptEntry || entry == kSubscriptEntry)
        return kShiftEntryValue;
    if (entry == kSmallCapsEntry)
        return kSmallCapsValue;
    return 1;
}
} // namespace StyleBits
