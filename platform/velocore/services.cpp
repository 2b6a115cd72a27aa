// Nicknames, lists, profile values and debug texts.
#include "velocore.h"
#include "velocore_state.h"
#include "velocore_test.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Bytes are judged one at a time with no knowledge of any encoding, so values from 0x80 up pass as
// printable.
extern "C" uint32_t IsValidNickname(const char* text) {
    if (text == nullptr)
        return 0;
    // Reading stops after 33 bytes, just enough to tell a name of 32 characters from a longer one,
    // so a text without a terminator is not scanned further.
    size_t length = strnlen(text, 33);
    if (length == 0 || length > 32)
        return 0;
    bool allSpaces = true;
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return 0;
        allSpaces = allSpaces && c == ' ';
    }
    // allSpaces drops to false at the first other character and stays there: "  " is refused, " a"
    // passes.
    return allSpaces ? 0 : 1;
}

// Walks both texts in step and skips spaces on each side on its own, so "Ab C" and "abc" match
// without a copy being made. Two texts without any character but spaces also match.
extern "C" uint32_t IsSameNickname(const char* a, const char* b) {
    if (a == nullptr || b == nullptr)
        return 0;
    for (;;) {
        while (*a == ' ')
            ++a;
        while (*b == ' ')
            ++b;
        // Spaces are already skipped here, so trailing ones cannot matter: "ab " and "ab" both
        // stand at their end.
        if (*a == 0 || *b == 0)
            return *a == *b ? 1 : 0;
        // tolower is defined only for unsigned char values and EOF; a plain char above 0x7F could
        // be negative.
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return 0;
        ++a;
        ++b;
    }
}

// The old head is overwritten, not freed, so a list in use must be emptied with
// List_DestroyAllItems first.
extern "C" uint32_t List_Init(ListNode** list) {
    if (list == nullptr)
        return 0;
    *list = nullptr;
    return 1;
}

extern "C" uint32_t List_Add(ListNode** list, void* item) {
    if (list == nullptr)
        return 0;
    // The block comes zero-filled, so next is already null and the new node ends the list.
    auto* node = static_cast<ListNode*>(RealMemAlloc(sizeof(ListNode)));
    if (node == nullptr)
        return 0;
    node->item = item;
    // tail points at the link to fill, the head itself or the last next, so an empty list needs no
    // case of its own. Each add walks the whole list.
    ListNode** tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 1;
}

extern "C" uint32_t List_GetCount(ListNode** list) {
    uint32_t n = 0;
    for (ListNode* node = list != nullptr ? *list : nullptr; node != nullptr; node = node->next)
        ++n;
    return n;
}

extern "C" uint32_t List_DestroyItem(ListNode** list, void* item) {
    if (list == nullptr)
        return 0;
    // link is the pointer that leads to the node, so the first node is unlinked like any other.
    // Only the first match goes.
    for (ListNode** link = list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->item == item) {
            ListNode* node = *link;
            *link = node->next;
            RealMemFree(node->item);
            RealMemFree(node);
            return 1;
        }
    }
    return 0;
}

extern "C" uint32_t List_DestroyAllItems(ListNode** list) {
    if (list == nullptr)
        return 0;
    // The head moves on before its node is freed, since next cannot be read afterwards.
    while (*list != nullptr) {
        ListNode* node = *list;
        *list = node->next;
        RealMemFree(node->item);
        RealMemFree(node);
    }
    return 1;
}

namespace {
// The newline keeps the two parts apart: ("ab", "c") and ("a", "bc") would otherwise share one
// key. Null counts as an empty text.
std::string ProfileKey(const char* section, const char* key) {
    return std::string(section != nullptr ? section : "") + '\n' + (key != nullptr ? key : "");
}

// A text that cannot be kept for want of memory is dropped.
void Record(bool box, const char* format, va_list args) {
    char text[2048];
    // Longer texts are cut to 2047 characters and the terminator.
    std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
    velocore::Guarded(false, [&] {
        velocore::State().debug.push_back({text, box});
        return true;
    });
}
} // namespace

extern "C" int32_t ProfGetLong(uint32_t, const char* section, const char* key) {
    return velocore::Guarded(0, [&] {
        auto& profile = velocore::State().profile;
        // find leaves the map alone, where operator[] would add an entry for each key merely read.
        auto it = profile.find(ProfileKey(section, key));
        return it == profile.end() ? 0 : it->second;
    });
}

extern "C" uint32_t ProfSetLong(uint32_t, const char* section, const char* key, int32_t value) {
    return velocore::Guarded(0u, [&] {
        velocore::State().profile[ProfileKey(section, key)] = value;
        return 1u;
    });
}

extern "C" void DebugMsg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Record lets no allocation failure out, so va_end is reached.
    Record(false, format, args);
    va_end(args);
}

extern "C" void DebugBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Record(true, format, args);
    va_end(args);
}

extern "C" uint32_t VcTestDebugCount() {
    return static_cast<uint32_t>(velocore::State().debug.size());
}

extern "C" const char* VcTestDebugText(uint32_t n, uint32_t* box) {
    auto& debug = velocore::State().debug;
    if (n >= debug.size())
        return nullptr;
    if (box != nullptr)
        *box = debug[n].box ? 1 : 0;
    return debug[n].text.c_str();
}

extern "C" void VcTestClearDebug() {
    velocore::State().debug.clear();
}
