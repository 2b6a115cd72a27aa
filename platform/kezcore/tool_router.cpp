/*
 * Keeps tool handlers in lists by kind and id and passes messages to them. Handlers may register,
 * unregister or send again while Send is walking a list, so removal only marks an entry, and
 * PurgeIfIdle frees it once the outermost walk has ended. Register, Unregister, RemoveIf and Send
 * all share the table, the walk depth and the purge flag that make this work.
 */
#include "tool_router.h"

#include "core_log.h"
#include "kezcore.h"

#include <algorithm>

namespace kezcore {
namespace {

DWORD g_uiThread;

} // namespace

DWORD UiThread() {
    return g_uiThread;
}
void SetUiThread(DWORD thread) {
    g_uiThread = thread;
}

ToolRouter& Router() {
    static ToolRouter* router = new ToolRouter; // lives until the process ends
    return *router;
}

bool ToolRouter::Register(int kind, int id, ToolHandler handler, void* owner, uint32_t token,
                          bool dormant) {
    if (handler == nullptr)
        return false;
    List& list = table_[{kind, id}];
    for (const auto& entry : list) {
        // Entries marked removed don't count as duplicates, so a handler can unregister and
        // register again within one walk. The new entry joins the next walk.
        if (!entry->removed && entry->reg.handler == handler)
            return false;
    }
    // Each entry has its own allocation, so its address stays the same when the list grows during
    // a walk.
    list.push_back(
        std::make_unique<Entry>(Entry{{kind, id, handler, owner, token}, false, dormant}));
    return true;
}

bool ToolRouter::Unregister(int kind, int id, ToolHandler handler) {
    auto found = table_.find({kind, id});
    if (found == table_.end())
        return false;
    for (auto& entry : found->second) {
        if (!entry->removed && entry->reg.handler == handler) {
            entry->removed = true;
            // The flag is set before the call, which frees the entry at once when no walk runs;
            // otherwise the guard in Send does it later.
            purgePending_ = true;
            PurgeIfIdle();
            return true;
        }
    }
    return false;
}

intptr_t ToolRouter::Send(int kind, int id, int message, int32_t* status, intptr_t* args) {
    *status = 0;
    auto found = table_.find({kind, id});
    if (found == table_.end())
        return 0;
    // Only the entries present now take part; entries are not freed while a walk runs, so
    // the raw pointers stay valid.
    std::vector<Entry*> walk;
    walk.reserve(found->second.size());
    // Lists are kept oldest first, so walking backwards calls the newest handler first.
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
        walk.push_back(it->get());

    const bool broadcast = id == TOOL_ID_BROADCAST;
    intptr_t result = 0;
    // This is a depth, not a flag, because a handler may call Send itself; the inner walk must not
    // free entries the outer one still points to.
    ++walkDepth_;
    // The destructor runs on the early return and on an exception too, so the depth always comes
    // back down.
    struct DepthGuard {
        ToolRouter* router;
        ~DepthGuard() {
            --router->walkDepth_;
            router->PurgeIfIdle();
        }
    } guard{this};
    for (Entry* entry : walk) {
        // Both marks are read at the entry's turn, since a handler called earlier in this walk may
        // have changed them.
        if (entry->removed || entry->dormant)
            continue;
        int32_t handled = 0;
        const intptr_t answer =
            entry->reg.handler(static_cast<uint32_t>(message), &handled, 0, args);
        if (broadcast) {
            // A broadcast reaches every live entry but keeps the first handled answer: statuses 0,
            // 3, 5 give status 3 and the answer that came with it.
            if (handled != 0 && *status == 0) {
                *status = handled;
                result = answer;
            }
        } else {
            // Outside a broadcast the first handler that sets a status ends the walk. If none
            // does, the status stays 0 and the result is the answer of the last one called, the
            // oldest.
            result = answer;
            if (handled != 0) {
                *status = handled;
                return answer;
            }
        }
    }
    return result;
}

void ToolRouter::Activate(uint32_t token) {
    for (auto& [key, list] : table_) {
        for (auto& entry : list) {
            if (entry->reg.token == token)
                entry->dormant = false;
        }
    }
}

std::vector<ToolRouter::Registration>
ToolRouter::RemoveIf(const std::function<bool(const Registration&)>& pred) {
    std::vector<Registration> removed;
    for (auto& [key, list] : table_) {
        for (auto& entry : list) {
            // The predicate must not register handlers, as that could grow the list being looped
            // over.
            if (!entry->removed && pred(entry->reg)) {
                entry->removed = true;
                purgePending_ = true;
                // The registration is copied out, because the purge below may free the entry.
                removed.push_back(entry->reg);
            }
        }
    }
    PurgeIfIdle();
    return removed;
}

void ToolRouter::Clear() {
    RemoveIf([](const Registration&) { return true; });
}

size_t ToolRouter::Count() const {
    size_t count = 0;
    for (const auto& [key, list] : table_) {
        count += static_cast<size_t>(std::count_if(
            list.begin(), list.end(), [](const auto& entry) { return !entry->removed; }));
    }
    return count;
}

void ToolRouter::PurgeIfIdle() {
    // Inside a walk nothing is freed and the flag stays set, so the purge is tried again when the
    // depth returns to 0.
    if (walkDepth_ != 0 || !purgePending_)
        return;
    purgePending_ = false;
    for (auto it = table_.begin(); it != table_.end();) {
        List& list = it->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const auto& entry) { return entry->removed; }),
                   list.end());
        // Emptied lists leave the table as well; erase gives the next position, which keeps the
        // loop valid.
        it = list.empty() ? table_.erase(it) : std::next(it);
    }
}

bool ToolRouter::CheckInvariants() const {
    if (walkDepth_ < 0)
        return false;
    for (const auto& [key, list] : table_) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Entry& a = *list[i];
            if (a.reg.handler == nullptr || a.reg.kind != key.first || a.reg.id != key.second)
                return false;
            if (a.removed && walkDepth_ == 0)
                return false;
            // Comparing each entry only with later ones covers each pair once. Entries marked
            // removed may share a handler with a live one.
            for (size_t j = i + 1; j < list.size(); ++j) {
                if (!a.removed && !list[j]->removed && list[j]->reg.handler == a.reg.handler)
                    return false;
            }
        }
    }
    return true;
}

} // namespace kezcore
