/*
 * Keeps trees of control groups and drives their controls by sending numbered messages to class
 * procedures registered by id. Groups and controls are entered in process-wide sets when made and
 * taken out when freed; pointers are looked up there because a procedure may destroy either in the
 * middle of a call. A class must be registered before its controls are made; CtlGroupRealize and
 * CtlGroupLayout then walk a group's subtree and message each control. Hiding or minimizing sets a
 * flag on one group and lays it out again, and the queries combine the flags by walking up the
 * parents.
 */
#include "control_group.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_set>

// A group owns its children and controls, which DestroyTree frees with it; parent only points
// back. The two flags speak for this group alone, and batch is non-null only while a deferral is
// open on it.
struct CtlGroup {
    HWND window = nullptr;
    CtlGroup* parent = nullptr;
    std::vector<CtlGroup*> children;
    std::vector<CtlControl*> controls;
    bool visible = true;
    bool minimized = false;
    HDWP batch = nullptr;
};

namespace veloui {
namespace {

// Instance data larger than this is refused: a class answering a wild size must not take the
// process's memory.
constexpr intptr_t kMaxInstanceSize = 1 << 20;

// An id appears at most once in classes, since registration refuses a second. The sets hold the
// objects that may still be used.
struct State {
    std::vector<std::pair<UINT, CtlClassProc>> classes;
    std::unordered_set<CtlGroup*> groups;
    std::unordered_set<CtlControl*> controls;
};

State& S() {
    static State* state = new State; // outlives every static destructor that may still call in
    return *state;
}

// Only looks the address up and never reads through it, so a pointer to a freed group may be asked
// about.
bool Live(CtlGroup* g) {
    return g != nullptr && S().groups.count(g) != 0;
}
bool Live(CtlControl* c) {
    return c != nullptr && S().controls.count(c) != 0;
}

CtlClassProc ProcOf(UINT classId) {
    for (auto& [id, proc] : S().classes)
        if (id == classId)
            return proc;
    return nullptr;
}

// The procedure is looked up for each message, so controls whose class has been unregistered fall
// back to CtlGroupBaseClass and its answer of 0.
intptr_t Send(CtlControl* c, UINT message, WPARAM w = 0, LPARAM l = 0) {
    CtlClassProc proc = ProcOf(c->classId);
    return proc != nullptr ? proc(c, message, w, l) : CtlGroupBaseClass(c, message, w, l);
}

// The subtree's controls, parents' before children's, as a snapshot: class procedures may add
// or destroy controls while it is walked, so each is checked for life before use.
void Collect(CtlGroup* g, std::vector<CtlControl*>& out) {
    out.insert(out.end(), g->controls.begin(), g->controls.end());
    for (CtlGroup* child : g->children)
        Collect(child, out);
}

// Sends no message and does not touch the group's list; the control must already be off that list
// or never have been on it.
void FreeControl(CtlControl* c) {
    S().controls.erase(c);
    std::free(c->data);
    delete c;
}

void DestroyTree(CtlGroup* g) {
    // Dead from the start: a procedure told of its control's end may try to destroy, lay out
    // or fill this group again, and must find it gone rather than free it twice.
    S().groups.erase(g);
    // Children first; the vector is re-read each round since a procedure may change it.
    while (!g->children.empty()) {
        CtlGroup* child = g->children.back();
        g->children.pop_back();
        // Walks up from the child now end at the child and cannot reach this half-destroyed group.
        child->parent = nullptr;
        DestroyTree(child);
    }
    while (!g->controls.empty()) {
        CtlControl* c = g->controls.back();
        // Off the list before its procedure runs, so a nested call cannot come upon it through the
        // group. Message 10 goes only to controls that CtlGroupRealize marked.
        g->controls.pop_back();
        if (Live(c) && (c->flags & CTL_FLAG_WINDOW) != 0)
            Send(c, 10);
        FreeControl(c);
    }
    // A batch left open is ended here, as its handle would be lost with the group.
    if (g->batch != nullptr)
        EndDeferWindowPos(g->batch);
    delete g;
}

// The group itself counts as well as its ancestors.
bool AnyBatchUpwards(CtlGroup* g) {
    for (; g != nullptr; g = g->parent)
        if (g->batch != nullptr)
            return true;
    return false;
}

// Serves as the starting size of a batch; DeferWindowPos enlarges the structure when more windows
// are added.
size_t SubtreeControlCount(CtlGroup* g) {
    size_t n = g->controls.size();
    for (CtlGroup* child : g->children)
        n += SubtreeControlCount(child);
    return n;
}

} // namespace

// A copy, so the caller can walk it while classes come and go.
std::vector<std::pair<UINT, CtlClassProc>> ClassesSnapshot() {
    return S().classes;
}

} // namespace veloui

using namespace veloui;

extern "C" {

BOOL WINAPI CtlGroupRegisterClass(UINT classId, CtlClassProc proc) {
    try {
        EnsureGroupWindowClass();
        // The first registration of an id wins; a second is refused even with the same procedure.
        if (proc == nullptr || ProcOf(classId) != nullptr)
            return FALSE;
        S().classes.emplace_back(classId, proc);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL WINAPI CtlGroupUnregisterClass(UINT classId, CtlClassProc proc) {
    try {
        EnsureGroupWindowClass();
        auto& classes = S().classes;
        // Id and procedure must both match, so one class cannot remove another's registration.
        auto it = std::find(classes.begin(), classes.end(), std::make_pair(classId, proc));
        if (it == classes.end())
            return FALSE;
        // Collected beforehand because procedures may make or destroy controls, which would upset
        // a walk over the set itself.
        std::vector<CtlControl*> live;
        for (CtlControl* c : S().controls)
            if (c->classId == classId && (c->flags & CTL_FLAG_WINDOW) != 0)
                live.push_back(c);
        // Gone before its controls hear of it: a procedure that unregisters (or registers)
        // again from message 10 finds the id free instead of recursing or erasing twice.
        classes.erase(it);
        // Called directly, as Send would no longer find the procedure. The controls stay in their
        // groups, and later messages to them go to CtlGroupBaseClass unless the id is registered
        // again.
        for (CtlControl* c : live)
            if (Live(c))
                proc(c, 10, 0, 0);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// The 0 has a meaning to the callers: no instance data for message 6, and success for message 2.
intptr_t WINAPI CtlGroupBaseClass(CtlControl*, UINT, WPARAM, LPARAM) {
    return 0;
}

CtlControl* WINAPI CtlGroupNewControlEx(UINT classId, CtlGroup* group, UINT id, DWORD style,
                                        DWORD exStyle, const RECT* rect) {
    try {
        EnsureGroupWindowClass();
        if (!Live(group) || ProcOf(classId) == nullptr)
            return nullptr;
        auto* c = new CtlControl{};
        c->group = group;
        c->classId = classId;
        if (rect != nullptr) {
            c->left = rect->left;
            c->top = rect->top;
            c->right = rect->right;
            c->bottom = rect->bottom;
        }
        c->style = style;
        c->exStyle = exStyle;
        c->id = id;
        c->parent = group->window;
        // Entered before the first message so that calls the procedure makes with this control
        // find it live. It is not yet in the group's list, so walks over the group do not meet it.
        S().controls.insert(c);
        intptr_t size = Send(c, 6);
        // The answer to message 6 is the size of the instance data in bytes: -1 and 1048577 are
        // refused, 1048576 is still allowed.
        if (size < 0 || size > kMaxInstanceSize) {
            FreeControl(c);
            return nullptr;
        }
        if (size > 0) {
            // Zero-filled, and paired with the std::free in FreeControl. A size of 0 allocates
            // nothing.
            c->data = std::calloc(1, static_cast<size_t>(size));
            if (c->data == nullptr) {
                FreeControl(c);
                return nullptr;
            }
            c->dataSize = static_cast<size_t>(size);
        }
        if (!Live(group)) { // the procedure destroyed the group under us
            FreeControl(c);
            return nullptr;
        }
        group->controls.push_back(c);
        // Message 1 comes once the control has its data and its place in the group. The procedure
        // may destroy the group here, hence the last check for life.
        Send(c, 1);
        return Live(c) ? c : nullptr;
    } catch (...) {
        return nullptr;
    }
}

CtlGroup* WINAPI CtlGroupCreate(HWND window, CtlGroup* parent) {
    try {
        EnsureGroupWindowClass();
        // A null parent makes a root group; a parent that is no longer live is refused, not
        // treated as null.
        if (parent != nullptr && !Live(parent))
            return nullptr;
        auto* g = new CtlGroup;
        g->window = window;
        g->parent = parent;
        S().groups.insert(g);
        if (parent != nullptr)
            parent->children.push_back(g);
        return g;
    } catch (...) {
        return nullptr;
    }
}

void WINAPI CtlGroupDestroy(CtlGroup* group) {
    try {
        if (!Live(group))
            return;
        // The parent must drop its pointer first, or it would keep one to a deleted group. Below
        // this group DestroyTree does the unlinking itself.
        if (CtlGroup* parent = group->parent) {
            auto& siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
            group->parent = nullptr;
        }
        DestroyTree(group);
    } catch (...) {
    }
}

int WINAPI CtlGroupRealize(CtlGroup* group) {
    try {
        if (!Live(group))
            return 0;
        std::vector<CtlControl*> all;
        // Controls added by procedures during the walk are not in the snapshot and wait for the
        // next call.
        Collect(group, all);
        int made = 0;
        for (CtlControl* c : all) {
            // Controls already marked are passed over, so the call can be repeated after adding
            // more. Of three controls, one marked and one answering nonzero, the result is 1.
            if (!Live(c) || (c->flags & CTL_FLAG_WINDOW) != 0)
                continue;
            // Life is checked after the send, since the procedure may have destroyed the control
            // whose flags would be written.
            if (Send(c, 2) == 0 && Live(c)) {
                c->flags |= CTL_FLAG_WINDOW;
                ++made;
            }
        }
        return made;
    } catch (...) {
        return 0;
    }
}

void WINAPI CtlGroupLayout(CtlGroup* group) {
    try {
        if (!Live(group))
            return;
        std::vector<CtlControl*> all;
        Collect(group, all);
        // With a batch already open here or above, the moves join it and whoever opened it ends
        // it; otherwise this call opens and ends its own.
        bool own = !AnyBatchUpwards(group);
        if (own)
            group->batch = BeginDeferWindowPos(static_cast<int>(SubtreeControlCount(group)));
        for (CtlControl* c : all)
            if (Live(c))
                Send(c, 3);
        // If a procedure has ended the batch meanwhile, CtlGroupEndDefer finds none and does
        // nothing.
        if (own && Live(group))
            CtlGroupEndDefer(group);
    } catch (...) {
    }
}

BOOL WINAPI CtlGroupBeginDefer(CtlGroup* group) {
    if (!Live(group))
        return FALSE;
    // Calls are not counted: a second begin keeps the open batch, and a single end closes it.
    if (group->batch == nullptr)
        group->batch = BeginDeferWindowPos(static_cast<int>(SubtreeControlCount(group)));
    return group->batch != nullptr;
}

BOOL WINAPI CtlGroupEndDefer(CtlGroup* group) {
    if (!Live(group) || group->batch == nullptr)
        return FALSE;
    HDWP batch = group->batch;
    // Cleared first because EndDeferWindowPos sends messages to the windows it moves, and code
    // they call must not find a batch that is being ended.
    group->batch = nullptr;
    return EndDeferWindowPos(batch);
}

void WINAPI CtlGroupSetVisible(CtlGroup* group, BOOL visible) {
    if (!Live(group))
        return;
    // Set before the layout, so a procedure that asks IsInInvisibleTree during message 3 gets the
    // new answer.
    group->visible = visible != FALSE;
    CtlGroupLayout(group);
}

void WINAPI CtlGroupSetMinimized(CtlGroup* group, BOOL minimized) {
    if (!Live(group))
        return;
    group->minimized = minimized != FALSE;
    CtlGroupLayout(group);
}

// Answers the address of the nearest open batch, not the handle, because DeferWindowPos may return
// a different handle that has to be stored back. The address lasts as long as the group.
HDWP* WINAPI CtlGroupFindBatch(CtlControl* control) {
    if (!Live(control))
        return nullptr;
    for (CtlGroup* g = control->group; g != nullptr; g = g->parent)
        if (g->batch != nullptr)
            return &g->batch;
    return nullptr;
}

CtlGroup* WINAPI CtlGroupFromWindow(HWND window) {
    // Only root groups are matched, so a child made with the same window is not returned in place
    // of its root.
    for (CtlGroup* g : S().groups)
        if (g->parent == nullptr && g->window == window && window != nullptr)
            return g;
    return nullptr;
}

// The group's own controls come before those of its children, so with a repeated id the one nearer
// the top of a branch is found first.
CtlControl* WINAPI CtlGroupFindControl(CtlGroup* group, UINT id) {
    if (!Live(group))
        return nullptr;
    for (CtlControl* c : group->controls)
        if (c->id == id)
            return c;
    for (CtlGroup* child : group->children)
        if (CtlControl* c = CtlGroupFindControl(child, id))
            return c;
    return nullptr;
}

// One hidden ancestor is enough: a visible group inside a hidden one answers TRUE. A control no
// longer live answers FALSE.
BOOL WINAPI IsInInvisibleTree(CtlControl* control) {
    if (!Live(control))
        return FALSE;
    for (CtlGroup* g = control->group; g != nullptr; g = g->parent)
        if (!g->visible)
            return TRUE;
    return FALSE;
}

BOOL WINAPI IsInMinimizedTree(CtlControl* control) {
    if (!Live(control))
        return FALSE;
    // The walk starts at the control's own group and ends after the root, whose parent is null.
    for (CtlGroup* g = control->group; g != nullptr; g = g->parent)
        if (g->minimized)
            return TRUE;
    return FALSE;
}

} // extern "C"
