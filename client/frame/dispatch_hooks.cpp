#include "dispatch_hooks.h"

#include "kezcore.h"

#include <climits>
#include <cstring>

namespace {

struct HookTable {
    DispatchHookProc* slots; // oldest first; tag "mlhook"
    int count;               // slots in use, removed ones included while a walk runs
    int capacity;
    int live; // non-null slots
};

HookTable g_tables[2];
int g_walkDepth;
bool g_compactPending;

HookTable& Table(HookList list) {
    return g_tables[list == HookList::Pre ? 0 : 1];
}

int IndexOf(const HookTable& table, DispatchHookProc callback) {
    for (int i = 0; i < table.count; ++i) {
        if (table.slots[i] == callback)
            return i;
    }
    return -1;
}

bool Grow(HookTable& table) {
    if (table.capacity > INT_MAX / 2)
        return false;
    const int capacity = table.capacity == 0 ? 8 : table.capacity * 2;
    auto* slots = static_cast<DispatchHookProc*>(
        TagAlloc("mlhook", sizeof(DispatchHookProc) * static_cast<size_t>(capacity), 1));
    if (slots == nullptr)
        return false;
    if (table.count != 0)
        std::memcpy(slots, table.slots,
                    sizeof(DispatchHookProc) * static_cast<size_t>(table.count));
    // A walk in progress reads the table through table.slots after every call, so the old
    // array can go at once.
    TagFree("mlhook", table.slots);
    table.slots = slots;
    table.capacity = capacity;
    return true;
}

void Compact(HookTable& table) {
    int kept = 0;
    for (int i = 0; i < table.count; ++i) {
        if (table.slots[i] != nullptr)
            table.slots[kept++] = table.slots[i];
    }
    table.count = kept;
}

struct WalkScope {
    WalkScope() { ++g_walkDepth; }
    ~WalkScope() {
        if (--g_walkDepth == 0 && g_compactPending) {
            g_compactPending = false;
            for (HookTable& table : g_tables)
                Compact(table);
        }
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
};

// Calls the hook in one slot; true when it ate the message. The slot is read afresh because
// an earlier hook may have removed this one or grown the table.
template <bool kEating> inline bool CallSlot(const HookTable& table, int index, MSG* message) {
    const DispatchHookProc callback = table.slots[index];
    if (callback == nullptr)
        return false;
    const int32_t answer = callback(message);
    return kEating && answer != 0;
}

// Walks from the newest hook down. The body calls hooks from four separate call sites: the
// processor predicts an indirect call's target per call site, and one site cycling through a
// long fixed sequence of different hooks mispredicts on nearly every call once the sequence
// outgrows the predictor's history (past about 40 hooks), which made a long list cost more
// per hook than a short one. Four sites keep each one's sequence a quarter as long.
template <bool kEating> bool Walk(const HookTable& table, MSG* message) {
    WalkScope scope;
    int i = table.count; // hooks added during the walk land at or above this index
    for (; i >= 4; i -= 4) {
        if (CallSlot<kEating>(table, i - 1, message) || CallSlot<kEating>(table, i - 2, message) ||
            CallSlot<kEating>(table, i - 3, message) || CallSlot<kEating>(table, i - 4, message))
            return true;
    }
    while (i > 0) {
        if (CallSlot<kEating>(table, --i, message))
            return true;
    }
    return false;
}

} // namespace

void AddDispatchHook(HookList list, DispatchHookProc callback) {
    HookTable& table = Table(list);
    if (callback == nullptr || IndexOf(table, callback) >= 0)
        return;
    if (table.count == table.capacity && !Grow(table))
        return;
    table.slots[table.count++] = callback;
    ++table.live;
}

void RemoveDispatchHook(HookList list, DispatchHookProc callback) {
    HookTable& table = Table(list);
    if (callback == nullptr)
        return;
    const int index = IndexOf(table, callback);
    if (index < 0)
        return;
    --table.live;
    if (g_walkDepth > 0) {
        // Indices must stay put under a running walk.
        table.slots[index] = nullptr;
        g_compactPending = true;
        return;
    }
    std::memmove(table.slots + index, table.slots + index + 1,
                 sizeof(DispatchHookProc) * static_cast<size_t>(table.count - index - 1));
    --table.count;
}

bool HasDispatchHooks(HookList list) {
    return Table(list).live != 0;
}

int DispatchHookCount(HookList list) {
    return Table(list).live;
}

bool RunPreDispatchHooks(MSG* message) {
    return Walk<true>(Table(HookList::Pre), message);
}

void RunPostDispatchHooks(MSG* message) {
    Walk<false>(Table(HookList::Post), message);
}

bool CheckDispatchHooks() {
    for (const HookTable& table : g_tables) {
        if (table.count < 0 || table.count > table.capacity ||
            (table.slots == nullptr) != (table.capacity == 0))
            return false;
        int live = 0;
        for (int i = 0; i < table.count; ++i) {
            const DispatchHookProc callback = table.slots[i];
            if (callback == nullptr) {
                if (g_walkDepth == 0)
                    return false;
                continue;
            }
            ++live;
            for (int j = i + 1; j < table.count; ++j) {
                if (table.slots[j] == callback)
                    return false;
            }
        }
        if (live != table.live)
            return false;
    }
    return true;
}

void ClearDispatchHooks() {
    for (HookTable& table : g_tables) {
        TagFree("mlhook", table.slots);
        table = HookTable{};
    }
    g_compactPending = false;
}
