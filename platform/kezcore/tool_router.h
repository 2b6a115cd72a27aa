// Routing of tool messages: handlers kept per (kind, id), called newest first.
//
// Invariants (CheckInvariants):
// - no two live entries share (kind, id, handler); no entry has a null handler;
// - entries marked removed exist only while a walk runs (walkDepth_ > 0);
// - walkDepth_ is never negative.
// A walk calls only the entries present at its start, skipping those removed or dormant at
// their turn. Entries carry the token of the tool that made them; those a tool makes while its
// own ToolInit runs stay dormant until the tool is activated.
// Threads: the user-interface thread only (the exports check it).
#pragma once

#include "kezcore_contract.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kezcore {

class ToolRouter {
public:
    struct Registration {
        int kind;
        int id;
        ToolHandler handler;
        void* owner;
        uint32_t token; // token of the tool that made it, 0 when none
    };

    ToolRouter() = default;
    ToolRouter(const ToolRouter&) = delete;
    ToolRouter& operator=(const ToolRouter&) = delete;

    // False for a null handler or a duplicate (kind, id, handler).
    bool Register(int kind, int id, ToolHandler handler, void* owner, uint32_t token, bool dormant);
    // False when absent.
    bool Unregister(int kind, int id, ToolHandler handler);
    // Runs the walk; args holds kMaxToolArgs slots. *status receives the answer's status.
    intptr_t Send(int kind, int id, int message, int32_t* status, intptr_t* args);

    // Wakes the dormant entries of token.
    void Activate(uint32_t token);
    // Removes every entry matching pred and answers them.
    std::vector<Registration> RemoveIf(const std::function<bool(const Registration&)>& pred);
    // Removes everything.
    void Clear();

    size_t Count() const;
    bool CheckInvariants() const;

private:
    struct Entry {
        Registration reg;
        bool removed;
        bool dormant;
    };
    using Key = std::pair<int, int>;
    using List = std::vector<std::unique_ptr<Entry>>; // oldest first

    void PurgeIfIdle();

    std::map<Key, List> table_;
    int walkDepth_ = 0;
    bool purgePending_ = false;
};

// The process's router.
ToolRouter& Router();

// The user-interface thread (0 before KezInit).
DWORD UiThread();
void SetUiThread(DWORD thread);

} // namespace kezcore
