// Decoding of the stored menu stream into a plain menu tree; the Windows layer turns the tree
// into menu handles. No windows.h here.
//
// Stream: entries of a 4-byte header (kind u16, size u16) and, for kinds 1 (popup) and 2
// (item), a body of id u32, flags u32 and a NUL-terminated text. Kind 3 ends a level; other
// kinds have no body and are skipped. The first top-level entry of kind 1 or 2 stands for the
// bar; a later one builds a new bar, which replaces (and so discards) the earlier one.
//
// Rules for untrusted data: an entry of kind 1 or 2 whose size is below 9 or whose body is cut
// abandons the level that reads it (that level becomes "no menu", the level above goes on
// after the entry). A level nested deeper than kMaxMenuDepth is abandoned the same way. A text
// with no NUL inside the data makes the whole menu missing.
#ifndef RDB_MENU_STREAM_H
#define RDB_MENU_STREAM_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr int kMaxMenuDepth = 32;

// Entry kinds and the smallest body of kinds 1 and 2 (id, flags and the text's NUL).
constexpr uint16_t kMenuKindPopup = 1;
constexpr uint16_t kMenuKindItem = 2;
constexpr uint16_t kMenuKindEnd = 3;
constexpr uint16_t kMenuMinBody = 9;
constexpr uint32_t kMenuFlagSeparator = 0x800;

// Menu flags the decoder never passes on: they would make Windows read the command id as a
// menu handle, or the text pointer as a bitmap handle or owner data.
constexpr uint32_t kMenuFlagPopup = 0x10;
constexpr uint32_t kMenuFlagBitmap = 0x04;
constexpr uint32_t kMenuFlagOwnerDraw = 0x100;

struct RdbMenu;

struct RdbMenuEntry {
    bool popup = false; // kind 1: submenu (may be null when its level was abandoned)
    uint32_t id = 0;    // command id (items only)
    uint32_t flags = 0; // flags for AppendMenuA, cleaned as above
    std::string text;   // empty for separators
    std::unique_ptr<RdbMenu> submenu;
};

struct RdbMenu {
    std::vector<RdbMenuEntry> entries;
};

// The menu bar the stream describes, or nothing (no bar, or a text without NUL).
std::optional<RdbMenu> decodeMenuStream(std::span<const uint8_t> data);

// Writes a menu stream entry by entry; the caller keeps the levels balanced. Throws
// std::length_error for a text too long for an entry's 16-bit size.
class RdbMenuStreamWriter {
public:
    void bar() { entry(kMenuKindItem, 0, 0, ""); }
    void popup(uint32_t flags, const std::string& text) {
        entry(kMenuKindPopup, 0, flags | kMenuFlagPopup, text);
    }
    void item(uint32_t id, uint32_t flags, const std::string& text) {
        entry(kMenuKindItem, id, flags, text);
    }
    void separator() { entry(kMenuKindItem, 0, kMenuFlagSeparator, ""); }
    void end();
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void entry(uint16_t kind, uint32_t id, uint32_t flags, const std::string& text);

    std::vector<uint8_t> bytes_;
};

// Deepest nesting of popups under the bar (the bar's own entries are depth 1).
int menuDepth(const RdbMenu& menu);

#endif
