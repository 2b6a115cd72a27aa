/*
 * Keeps four reference-counted key lists and turns a matching key press into a broadcast to the
 * tools. Registration translates a key code to its virtual key once and stores both, so
 * IsCommandKey can compare a message's key directly and send the code onward. The held modifiers
 * choose a single list per key press. Both that choice and the arrow check read the keyboard
 * through the same replaceable function.
 */
#include "command_keys.h"

#include "kezcore.h"

#include <cstdio>
#include <cstring>

namespace {

struct NamedKey {
    uint8_t code;
    uint16_t virtualKey;
    const char* name;
};

// Codes and virtual keys are separate number ranges: code 0x2E is the full stop with virtual key
// 0xBE, while virtual key 0x2E belongs to code 0x91, Del.
constexpr NamedKey kNamedKeys[] = {
    {0x1B, 0x1B, "Esc"},  {0x09, 0x09, "Tab"},  {0x0D, 0x0D, "Enter"}, {0x20, 0x20, "Space"},
    {0x90, 0x2D, "Ins"},  {0x91, 0x2E, "Del"},  {0x92, 0x24, "Home"},  {0x93, 0x23, "End"},
    {0x94, 0x21, "PgUp"}, {0x95, 0x22, "PgDn"}, {0x2E, 0xBE, "."},     {0x08, 0x08, "Back"},
    {0x96, 0x26, "Up"},   {0x97, 0x28, "Down"}, {0x98, 0x25, "Left"},  {0x99, 0x27, "Right"},
    {0x3D, 0xBB, "="},
};

struct KeyList {
    CommandKeyEntry* head;
    uint16_t count;
};

KeyList g_lists[4];
KeyStateSource g_keyState = GetKeyState;

bool Down(int virtualKey) {
    // The high bit is set while the key is held; the low bit is the toggle state and must not
    // count.
    return (g_keyState(virtualKey) & 0x8000) != 0;
}

CommandKeyEntry* Find(int set, uint8_t code) {
    for (CommandKeyEntry* e = g_lists[set].head; e != nullptr; e = e->next) {
        if (e->keyCode == code)
            return e;
    }
    return nullptr;
}

} // namespace

uint16_t VirtualKeyOf(uint8_t code) {
    // Sixteen function keys in a row: code 0x84 gives 0x70 + 4 = 0x74, which is VK_F5.
    if (code >= 0x80 && code <= 0x8F)
        return static_cast<uint16_t>(0x70 + (code - 0x80));
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return code;
    // Both cases of a letter share one virtual key, 0x41 for 'a' and 'A', yet they stay different
    // codes and so separate entries.
    if (code >= 'a' && code <= 'z')
        return static_cast<uint16_t>(code - 'a' + 'A');
    for (const NamedKey& key : kNamedKeys) {
        if (key.code == code)
            return key.virtualKey;
    }
    return 0;
}

void GetKeyName(uint8_t code, char* buffer) {
    buffer[0] = 0;
    if (code >= 0x80 && code <= 0x8F) {
        // Names count from 1: 0x84 is 132, and 132 - 127 gives F5.
        std::snprintf(buffer, 8, "F%u", static_cast<unsigned>(code - 127));
    } else if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
        buffer[0] = static_cast<char>(code);
        buffer[1] = 0;
    } else if (code >= 'a' && code <= 'z') {
        buffer[0] = static_cast<char>(code - 'a' + 'A');
        buffer[1] = 0;
    } else {
        for (const NamedKey& key : kNamedKeys) {
            if (key.code == code) {
                std::snprintf(buffer, 8, "%s", key.name);
                break;
            }
        }
    }
}

int RegisterCommandKey(int set, uint8_t code) {
    if (set < 0 || set > 3)
        return 0;
    const uint16_t virtualKey = VirtualKeyOf(code);
    if (virtualKey == 0)
        return 0;
    // A repeated registration only counts up, which keeps the code unique in its list. At 0xFFFF
    // it is refused, because wrapping to 0 would lose every reference.
    if (CommandKeyEntry* existing = Find(set, code)) {
        if (existing->referenceCount == 0xFFFF)
            return 0;
        ++existing->referenceCount;
        return 1;
    }
    auto* entry = static_cast<CommandKeyEntry*>(TagAlloc("wkez01", sizeof(CommandKeyEntry), 1));
    if (entry == nullptr)
        return 0;
    entry->modifierSet = static_cast<uint8_t>(set);
    entry->keyCode = code;
    entry->virtualKey = virtualKey;
    entry->referenceCount = 1;
    entry->previous = nullptr;
    entry->next = g_lists[set].head;
    if (entry->next != nullptr)
        entry->next->previous = entry;
    g_lists[set].head = entry;
    ++g_lists[set].count;
    return 1;
}

int UnRegisterCommandKey(int set, uint8_t code) {
    if (set < 0 || set > 3)
        return 0;
    CommandKeyEntry* entry = Find(set, code);
    if (entry == nullptr)
        return 0;
    if (--entry->referenceCount > 0)
        return 1;
    // An entry without a predecessor is the head, so the list itself must move on before the entry
    // is freed.
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        g_lists[set].head = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    --g_lists[set].count;
    TagFree("UnRegisterCommandKey", entry);
    return 1;
}

int ChooseCommandKeySet() {
    const bool ctrl = Down(VK_CONTROL);
    const bool shift = Down(VK_SHIFT);
    // The most specific list comes first and empty lists are passed over: with Ctrl and Shift held
    // and lists 3 and 1 empty, list 2 is chosen. List 0 is the last resort even with modifiers
    // held. The answer is -1 when no filled list fits, for example when only list 1 has entries
    // and Ctrl is up.
    if (g_lists[3].count != 0 && ctrl && shift)
        return 3;
    if (g_lists[1].count != 0 && ctrl)
        return 1;
    if (g_lists[2].count != 0 && shift)
        return 2;
    if (g_lists[0].count != 0)
        return 0;
    return -1;
}

bool IsCommandKey(const MSG& message) {
    // Bit 29 of lParam is set when Alt is held. A WM_SYSKEYDOWN without it comes from a window
    // system with no keyboard focus and counts as an ordinary key press.
    if (message.message != WM_KEYDOWN &&
        !(message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29)) == 0))
        return false;
    const auto virtualKey = static_cast<uint16_t>(LOWORD(message.wParam));
    if (virtualKey == VK_CONTROL || virtualKey == VK_SHIFT)
        return false;
    const int set = ChooseCommandKeySet();
    if (set < 0)
        return false;
    for (CommandKeyEntry* e = g_lists[set].head; e != nullptr; e = e->next) {
        if (e->virtualKey != virtualKey)
            continue;
        const bool arrow = virtualKey == VK_LEFT || virtualKey == VK_UP || virtualKey == VK_RIGHT ||
                           virtualKey == VK_DOWN;
        // Shift with an arrow is turned down before any tool is asked, even when the chosen list
        // holds that arrow.
        if (arrow && Down(VK_SHIFT))
            return false;
        // Starting from 0, the key counts as taken only if the call writes 1 here; the return
        // value of Send is not used.
        int32_t status = 0;
        kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 41, &status, set, e->keyCode);
        return status == 1;
    }
    return false;
}

void SetKeyStateSource(KeyStateSource source) {
    g_keyState = source != nullptr ? source : GetKeyState;
}

int CommandKeyCount(int set) {
    return set >= 0 && set <= 3 ? g_lists[set].count : 0;
}

int CommandKeyReferences(int set, uint8_t code) {
    if (set < 0 || set > 3)
        return 0;
    const CommandKeyEntry* entry = Find(set, code);
    return entry != nullptr ? entry->referenceCount : 0;
}

bool CheckCommandKeys() {
    for (int set = 0; set < 4; ++set) {
        int length = 0;
        const CommandKeyEntry* previous = nullptr;
        for (const CommandKeyEntry* e = g_lists[set].head; e != nullptr; e = e->next) {
            // previous is the entry just walked, null at the head, so every back link is checked
            // against the forward path.
            if (e->previous != previous || e->referenceCount == 0 || e->modifierSet != set)
                return false;
            for (const CommandKeyEntry* o = e->next; o != nullptr; o = o->next) {
                if (o->keyCode == e->keyCode)
                    return false;
            }
            previous = e;
            ++length;
        }
        if (length != g_lists[set].count)
            return false;
    }
    return true;
}

void ClearCommandKeys() {
    for (KeyList& list : g_lists) {
        while (list.head != nullptr) {
            // The link is read before the entry is freed; reference counts play no part here.
            CommandKeyEntry* next = list.head->next;
            TagFree("UnRegisterCommandKey", list.head);
            list.head = next;
        }
        list.count = 0;
    }
}
