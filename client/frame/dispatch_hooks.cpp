#include "dispatch_hooks.h"

#include "kezcore.h"

namespace {

DispatchHook* g_heads[2];
int g_walkDepth;
bool g_sweepPending;

DispatchHook*& Head(HookList list) {
    return g_heads[list == HookList::Pre ? 0 : 1];
}

void Unlink(DispatchHook*& head, DispatchHook* hook) {
    if (hook->previous != nullptr)
        hook->previous->next = hook->next;
    else
        head = hook->next;
    if (hook->next != nullptr)
        hook->next->previous = hook->previous;
    TagFree("mlhook", hook);
}

void SweepIfIdle() {
    if (g_walkDepth != 0 || !g_sweepPending)
        return;
    g_sweepPending = false;
    for (DispatchHook*& head : g_heads) {
        for (DispatchHook* hook = head; hook != nullptr;) {
            DispatchHook* next = hook->next;
            if (hook->callback == nullptr)
                Unlink(head, hook);
            hook = next;
        }
    }
}

struct WalkScope {
    WalkScope() { ++g_walkDepth; }
    ~WalkScope() {
        --g_walkDepth;
        SweepIfIdle();
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
};

DispatchHook* Find(HookList list, DispatchHookProc callback) {
    for (DispatchHook* hook = Head(list); hook != nullptr; hook = hook->next) {
        if (hook->callback == callback)
            return hook;
    }
    return nullptr;
}

} // namespace

void AddDispatchHook(HookList list, DispatchHookProc callback) {
    if (callback == nullptr || Find(list, callback) != nullptr)
        return;
    auto* hook = static_cast<DispatchHook*>(TagAlloc("mlhook", sizeof(DispatchHook), 1));
    if (hook == nullptr)
        return;
    DispatchHook*& head = Head(list);
    hook->callback = callback;
    hook->previous = nullptr;
    hook->next = head;
    if (head != nullptr)
        head->previous = hook;
    head = hook;
}

void RemoveDispatchHook(HookList list, DispatchHookProc callback) {
    if (callback == nullptr)
        return;
    DispatchHook* hook = Find(list, callback);
    if (hook == nullptr)
        return;
    if (g_walkDepth > 0) {
        hook->callback = nullptr;
        g_sweepPending = true;
        return;
    }
    Unlink(Head(list), hook);
}

bool HasDispatchHooks(HookList list) {
    for (DispatchHook* hook = Head(list); hook != nullptr; hook = hook->next) {
        if (hook->callback != nullptr)
            return true;
    }
    return false;
}

int DispatchHookCount(HookList list) {
    int count = 0;
    for (DispatchHook* hook = Head(list); hook != nullptr; hook = hook->next)
        count += hook->callback != nullptr ? 1 : 0;
    return count;
}

bool RunPreDispatchHooks(MSG* message) {
    WalkScope scope;
    for (DispatchHook* hook = Head(HookList::Pre); hook != nullptr; hook = hook->next) {
        // Blocks stay linked until the walk ends, so next is safe to read after the call.
        DispatchHookProc callback = hook->callback;
        if (callback != nullptr && callback(message) != 0)
            return true;
    }
    return false;
}

void RunPostDispatchHooks(MSG* message) {
    WalkScope scope;
    for (DispatchHook* hook = Head(HookList::Post); hook != nullptr; hook = hook->next) {
        DispatchHookProc callback = hook->callback;
        if (callback != nullptr)
            callback(message);
    }
}

bool CheckDispatchHooks() {
    for (DispatchHook* head : g_heads) {
        const DispatchHook* previous = nullptr;
        for (const DispatchHook* hook = head; hook != nullptr; hook = hook->next) {
            if (hook->previous != previous)
                return false;
            if (hook->callback == nullptr && g_walkDepth == 0)
                return false;
            for (const DispatchHook* other = hook->next; other != nullptr; other = other->next) {
                if (hook->callback != nullptr && other->callback == hook->callback)
                    return false;
            }
            previous = hook;
        }
    }
    return true;
}

void ClearDispatchHooks() {
    for (DispatchHook*& head : g_heads) {
        while (head != nullptr)
            Unlink(head, head);
    }
}
