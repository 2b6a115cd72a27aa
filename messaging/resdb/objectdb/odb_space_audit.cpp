#include "odb_space_audit.h"

#include "odb_app.h"
#include "odb_database.h"
#include "odb_format.h"
#include "odb_free_list.h"

#include <algorithm>
#include <cstdio>
#include <vector>

OdbSpaceAudit* gOdbSpaceAudit = nullptr;

void OdbSpaceAudit::claim(uint32_t mark, uint32_t length) {
    if (mark == 0 || length == 0)
        return;
    fClaims[mark] = (length + 7u) & ~7u;
}

void OdbSpaceAudit::release(uint32_t mark) {
    fClaims.erase(mark);
}

std::string OdbSpaceAudit::verify() {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, fDatabase);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
    std::vector<std::pair<uint32_t, uint32_t>> blocks(fClaims.begin(), fClaims.end());
    if (COdbNode* root = fDatabase->getFreeList()) {
        OdbHold hold(root);
        for (COdbNode* node = root->firstLeaf(); node != nullptr; node = node->nextLeaf()) {
            auto* leaf = static_cast<COdbFreeList*>(node);
            for (int32_t i = 0; i < leaf->fCount; ++i)
                blocks.emplace_back(leaf->fEntries[i].fPosition, leaf->fEntries[i].fLength);
        }
    }
    // Releases queued while the list was busy reach it at the next commit; their blocks are
    // free all the same.
    if (COdbApp* app = gOdbApp) {
        for (int32_t i = 0; i < app->taskCount(); ++i) {
            COdbTask* task = app->taskAt(i);
            if (task == nullptr || task->getKind() != kOdbTaskFreeList)
                continue;
            auto* release = static_cast<COdbFreeListTask*>(task);
            if (release->fDatabase == fDatabase)
                blocks.emplace_back(release->fPosition, release->fLength);
        }
    }
    std::sort(blocks.begin(), blocks.end());
    const COdbFormat* format = fDatabase->getWriteFormat();
    uint64_t end = format ? format->fHeaderSize : kOdbMinimumFileLength;
    char text[160];
    for (const auto& [mark, length] : blocks) {
        if (mark < end) {
            std::snprintf(text, sizeof text, "block at %u overlaps the one before (to %u)", mark,
                          uint32_t(end));
            return text;
        }
        end = std::max<uint64_t>(end, uint64_t(mark) + length);
    }
    return "";
}

void OdbClaimSpace(uint32_t mark, uint32_t length) {
    if (gOdbSpaceAudit != nullptr && gOdbSpaceAudit->database() == gOdbCurrentDatabase)
        gOdbSpaceAudit->claim(mark, length);
}

void OdbReleaseClaim(uint32_t mark) {
    if (gOdbSpaceAudit != nullptr && gOdbSpaceAudit->database() == gOdbCurrentDatabase)
        gOdbSpaceAudit->release(mark);
}
