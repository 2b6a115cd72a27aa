/*
 * Routes atoms to a tool's handlers and keeps one context for each session id between them.
 * RegisterAtomTable fills a table per atom set and registers AtomDispatcher for it; the first
 * table also brings in the broadcast handler. For an incoming atom, Dispatch asks for the
 * session's atom set, finds the table, fetches or creates the context, fills it with the call's
 * values and lets CallHandler pick the handler's signature. The handler answers through the
 * context's status and result. All state sits in g_family without a lock, and contexts may be
 * closed while their own handler runs.
 */
#include "session_context.h"

#include "byte_order.h"
#include "kezcore.h"
#include "tool_boxes.h"

#include <algorithm>
#include <cstring>
#include <vector>

const char kKernelOwner[] = "Kernel";

namespace {

constexpr char kContextTag[] = "KERCON";
constexpr char kTableTag[] = "KERATT";
constexpr size_t kAtomsPerTable = 256;

// The handler is stored under a neutral function type and cast back in CallHandler according to
// kind. A kind that does not match the handler's real signature would call it with the wrong
// arguments.
struct TableEntry {
    uint32_t kind;
    void (*handler)();
};

struct AtomSetTable {
    uint16_t atomSet;
    AtomSetTable* next;
    DefaultAtomHandler defaultHandler;
    TableEntry entries[kAtomsPerTable];
};

struct Family {
    size_t contextSize = sizeof(SessionContext);
    ContextCallback creation = nullptr;
    ContextCallback closing = nullptr;
    SessionContext* contexts = nullptr; // most recently used first
    AtomSetTable* tables = nullptr;
    bool broadcastRegistered = false;
    // Contexts whose handler runs now; a context closed under it is unlinked at once and
    // freed when its call returns.
    std::vector<SessionContext*> running;
    // Waiting to be freed: already unlinked and reported to the closing callback, but still in use
    // by a call in progress.
    std::vector<SessionContext*> closedWhileRunning;
};

Family g_family;

intptr_t AtomDispatcher(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t BroadcastHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
void CloseOnBroadcast(unsigned message, const intptr_t* args);

AtomSetTable* FindTable(uint16_t atomSet) {
    for (AtomSetTable* table = g_family.tables; table != nullptr; table = table->next) {
        if (table->atomSet == atomSet)
            return table;
    }
    return nullptr;
}

// The comparison with the list head keeps a context that is already out of the list from changing
// it. Both links are cleared so that a second call does nothing.
void Unlink(SessionContext* context) {
    if (context->previous != nullptr)
        context->previous->next = context->next;
    else if (g_family.contexts == context)
        g_family.contexts = context->next;
    if (context->next != nullptr)
        context->next->previous = context->previous;
    context->next = context->previous = nullptr;
}

void LinkFirst(SessionContext* context) {
    context->previous = nullptr;
    context->next = g_family.contexts;
    if (g_family.contexts != nullptr)
        g_family.contexts->previous = context;
    g_family.contexts = context;
}

bool IsRunning(const SessionContext* context) {
    return std::find(g_family.running.begin(), g_family.running.end(), context) !=
           g_family.running.end();
}

// Unlinks, tells the tool and frees (later, when its handler still runs).
void CloseContext(SessionContext* context) {
    // Unlinking comes first, so lookups made by the closing callback no longer find this context.
    // The callback runs at once even if the memory is freed later.
    Unlink(context);
    if (g_family.closing != nullptr)
        g_family.closing(context);
    if (IsRunning(context))
        g_family.closedWhileRunning.push_back(context);
    else
        TagFree(kContextTag, context);
}

// A hit moves to the front, which keeps the search short for busy sessions. A new context is
// linked before the creation callback runs, so the callback can look it up, but only sid has been
// filled in by then; Dispatch sets the atom fields afterwards. Null means the allocation failed.
SessionContext* ContextFor(uint32_t sid) {
    for (SessionContext* context = g_family.contexts; context != nullptr; context = context->next) {
        if (context->sid == sid) {
            if (context != g_family.contexts) {
                Unlink(context);
                LinkFirst(context);
            }
            return context;
        }
    }
    auto* context = static_cast<SessionContext*>(TagAlloc(kContextTag, g_family.contextSize, 1));
    if (context == nullptr)
        return nullptr;
    context->sid = sid;
    LinkFirst(context);
    if (g_family.creation != nullptr)
        g_family.creation(context);
    return context;
}

void CallHandler(SessionContext* context, const TableEntry& entry, const AtomSetTable& table) {
    const uint8_t* data = context->data;
    const uint16_t length = context->dataLength;
    switch (entry.kind) {
    case ATOM_CALL_CONTEXT:
        reinterpret_cast<ContextHandler>(entry.handler)(context);
        return;
    // Both value kinds take the same path. At most the first four bytes count, so six bytes of
    // data are read as if there were four.
    case ATOM_CALL_VALUE:
    case ATOM_CALL_VALUE_SIGNED:
        reinterpret_cast<ValueHandler>(entry.handler)(
            context, ReadBigEndian(data, 0, std::min<int>(length, 4)));
        return;
    case ATOM_CALL_FLAG:
        reinterpret_cast<ValueHandler>(entry.handler)(
            context, ReadBigEndian(data, 0, std::min<int>(length, 4)) != 0 ? 1 : 0);
        return;
    case ATOM_CALL_TEXT: {
        // Outside data is read only within its length: the handler gets a terminated copy.
        std::vector<char> text;
        // Empty data reaches the handler as null, not as an empty string. The copy dies when the
        // handler returns, so a handler has to copy text it wants to keep.
        if (length != 0) {
            text.assign(reinterpret_cast<const char*>(data),
                        reinterpret_cast<const char*>(data) + length);
            text.push_back(0);
        }
        reinterpret_cast<TextHandler>(entry.handler)(context, length != 0 ? text.data() : nullptr);
        return;
    }
    case ATOM_CALL_DATA:
        reinterpret_cast<DataHandler>(entry.handler)(context, data, length);
        return;
    // Atoms without an entry arrive here with kind 0, as do unknown kinds. Without a default
    // handler, status 0 reports the atom as not handled.
    default:
        if (table.defaultHandler != nullptr)
            table.defaultHandler(context, context->atomNumber, data, length);
        else
            context->status = 0;
        return;
    }
}

intptr_t Dispatch(uint32_t message, int32_t* status, const AtomArgs* call);

// The handlers run inside the support library's send: nothing may throw past them.
intptr_t AtomDispatcher(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const auto* call = reinterpret_cast<const AtomArgs*>(args);
    try {
        return Dispatch(message, status, call);
    } catch (...) {
        *status = 0;
        // Whatever result the handler had stored is dropped in favour of the caller's default.
        return call->defaultResult;
    }
}

// An atom set without a table, or a context that cannot be allocated, leaves status at 0 and
// returns the caller's default result.
intptr_t Dispatch(uint32_t message, int32_t* status, const AtomArgs* call) {
    *status = 0;
    const auto sid = static_cast<uint32_t>(call->formValue);
    int32_t ignored = 0;
    const auto atomSet =
        static_cast<uint16_t>(kez::Send(TOOL_KIND_MESSAGE, 32, 17, &ignored, 0, 0, 0, sid));
    const AtomSetTable* table = FindTable(atomSet);
    if (table == nullptr)
        return call->defaultResult;
    const uint16_t atom = static_cast<uint16_t>(message & 0xFFFF);
    // Copied: a handler may free the table (ToolEnd, message 45).
    const AtomSetTable copy = *table;
    SessionContext* context = ContextFor(sid);
    if (context == nullptr)
        return call->defaultResult;
    context->atomSet = atomSet;
    context->atomNumber = atom;
    // A negative length becomes 0 and a large one is cut to what the 16-bit field holds: 70000
    // becomes 65535 instead of wrapping to 4464.
    const intptr_t length = call->length > 0 ? call->length : 0;
    context->dataLength = static_cast<uint16_t>(std::min<intptr_t>(length, 0xFFFF));
    context->data = call->data != 0 ? reinterpret_cast<const uint8_t*>(call->data) : nullptr;
    if (context->data == nullptr)
        context->dataLength = 0;
    context->objectId = static_cast<uint32_t>(call->objectId);
    context->defaultResult = call->defaultResult;
    // Preset to handled with the default result, so a handler that changes neither still counts as
    // having handled the atom. To decline it, the handler sets status to 0.
    context->result = call->defaultResult;
    context->status = 1;
    context->formObject =
        static_cast<uint32_t>(kez::Send(TOOL_KIND_MESSAGE, 32, 26, &ignored, 0, 0, 0, sid));
    // Atoms from 256 up have no slot and go to the default handler.
    const TableEntry entry = atom < kAtomsPerTable ? copy.entries[atom] : TableEntry{0, nullptr};

    g_family.running.push_back(context);
    // Runs on a normal return and on an exception. Calls can nest, so the last element of running
    // belongs to this one. If session 7 is entered twice on the same context and the inner handler
    // closes it, the inner exit still finds it in running and leaves it; the outer exit frees it.
    struct Finish {
        SessionContext* context;
        ~Finish() {
            context->data = nullptr; // only valid during the call
            g_family.running.pop_back();
            auto& closed = g_family.closedWhileRunning;
            auto found = std::find(closed.begin(), closed.end(), context);
            if (found != closed.end() && !IsRunning(context)) {
                closed.erase(found);
                TagFree(kContextTag, context);
            }
        }
    };
    int32_t handled;
    intptr_t result;
    {
        // status and result have to be read inside this block, because the end of it may free the
        // context.
        Finish finish{context};
        CallHandler(context, entry.handler != nullptr ? entry : TableEntry{0, nullptr}, copy);
        handled = context->status;
        result = context->result;
    }
    *status = handled;
    return result;
}

intptr_t BroadcastHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    // Broadcasts are only observed: status and result are 0 whether or not something was closed,
    // and exceptions are swallowed.
    try {
        CloseOnBroadcast(message & 0xFFFF, args);
    } catch (...) {
    }
    return 0;
}

void CloseOnBroadcast(unsigned message, const intptr_t* args) {
    switch (message) {
    // Message 1 carries the session id in its second argument; a session without a context is
    // ignored.
    case 1:
        if (SessionContext* context = FindSessionContext(static_cast<uint32_t>(args[1])))
            CloseContext(context);
        break;
    case 45:
        CloseAllContexts();
        break;
    default:
        break;
    }
}

} // namespace

// Call this before the first context is created: the size applies to later allocations only, and
// existing contexts keep theirs. A tool's larger context has to begin with SessionContext; smaller
// sizes are raised to it.
void SetContextSize(size_t size, ContextCallback creation, ContextCallback closing) {
    g_family.contextSize = std::max(size, sizeof(SessionContext));
    g_family.creation = creation;
    g_family.closing = closing;
}

// Returns 1, or 0 when an allocation or a registration fails. Calling it again for the same atom
// set merges: listed atoms replace their entries, others stay, and a null defaultHandler keeps the
// earlier one.
int RegisterAtomTable(uint16_t atomSet, const AtomEntry* list, DefaultAtomHandler defaultHandler) {
    AtomSetTable* table = FindTable(atomSet);
    if (table == nullptr) {
        table = static_cast<AtomSetTable*>(TagAlloc(kTableTag, sizeof(AtomSetTable), 1));
        if (table == nullptr)
            return 0;
        void* owner = const_cast<char*>(kKernelOwner);
        if (!RegisterToolHandler(TOOL_KIND_ATOM, atomSet, AtomDispatcher, owner, 0)) {
            TagFree(kTableTag, table);
            return 0;
        }
        // One broadcast registration serves all tables. If it fails, the atom registration is
        // undone; the table is linked only after both succeed, so a failure leaves no trace in
        // g_family.
        if (!g_family.broadcastRegistered) {
            if (!RegisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, BroadcastHandler, owner,
                                     0)) {
                UnregisterToolHandler(TOOL_KIND_ATOM, atomSet, AtomDispatcher);
                TagFree(kTableTag, table);
                return 0;
            }
            g_family.broadcastRegistered = true;
        }
        table->atomSet = atomSet;
        table->next = g_family.tables;
        g_family.tables = table;
    }
    if (defaultHandler != nullptr)
        table->defaultHandler = defaultHandler;
    // The list ends at the first entry with kind 0 or a null handler; later ones are not read.
    // Atoms beyond the table are skipped.
    for (const AtomEntry* entry = list;
         entry != nullptr && entry->kind != 0 && entry->handler != nullptr; ++entry) {
        if (entry->atom < kAtomsPerTable)
            table->entries[entry->atom] = {entry->kind, entry->handler};
    }
    return 1;
}

// Tables go before contexts: without a table Dispatch returns early, so an atom arriving during
// the closing callbacks cannot create a new context. Clearing broadcastRegistered lets a later
// RegisterAtomTable start again.
void CloseAllContexts() {
    if (g_family.broadcastRegistered) {
        UnregisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, BroadcastHandler);
        g_family.broadcastRegistered = false;
    }
    while (AtomSetTable* table = g_family.tables) {
        g_family.tables = table->next;
        UnregisterToolHandler(TOOL_KIND_ATOM, table->atomSet, AtomDispatcher);
        TagFree(kTableTag, table);
    }
    // The head is read anew each time, since a closing callback may itself close other contexts.
    while (SessionContext* context = g_family.contexts) {
        ToolReportAt(1, "Force closing context for SID %lu",
                     static_cast<unsigned long>(context->sid));
        CloseContext(context);
    }
}

// Unlike ContextFor, neither creates a context nor changes the order of the list.
SessionContext* FindSessionContext(uint32_t sid) {
    for (SessionContext* context = g_family.contexts; context != nullptr; context = context->next) {
        if (context->sid == sid)
            return context;
    }
    return nullptr;
}

// Contexts closed under a running handler are already unlinked and not counted, even while their
// memory still exists.
size_t LiveSessionContexts() {
    size_t count = 0;
    for (SessionContext* context = g_family.contexts; context != nullptr; context = context->next)
        ++count;
    return count;
}

size_t LiveAtomTables() {
    size_t count = 0;
    for (AtomSetTable* table = g_family.tables; table != nullptr; table = table->next)
        ++count;
    return count;
}
