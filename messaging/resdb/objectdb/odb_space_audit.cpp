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
    uint32_t rounded = (length + 7u) & ~7u;
    uint64_t end = uint64_t(mark) + rounded;
    // The same record written again claims the same block; any other block that shares a byte
    // with this one is a second record in the same place. Later moves release their old block
    // first, so what overlaps here stays overlapping.
    auto it = fClaims.lower_bound(mark);
    if (it != fClaims.end() && it->first == mark) {
        if (it->second != rounded)
            fOverlap = true;
        ++it;
    }
    if (it != fClaims.end() && it->first < end)
        fOverlap = true;
    auto before = fClaims.lower_bound(mark);
    if (before != fClaims.begin() &&
        uint64_t(std::prev(before)->first) + std::prev(before)->second > mark)
        fOverlap = true;
    fClaims[mark] = rounded;
}

void OdbSpaceAudit::release(uint32_t mark) {
    fClaims.erase(mark);
}

std::vector<std::pair<uint32_t, uint32_t>> OdbSpaceAudit::freeBlocks() {
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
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
    return blocks;
}

void OdbSpaceAudit::begin() {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, fDatabase);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
    fFreeAtStart = freeBlocks();
    fLengthAtStart = fDatabase->getLength();
}

void OdbSpaceAudit::noteOrigin(uint32_t mark) {
    if (mark != 0)
        fOrigins.insert(mark);
}

std::string OdbSpaceAudit::verify() {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, fDatabase);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
    // What followed each free block when the commit began: a record, another free block or the
    // end. Bytes after it that no record held were lost by the block.
    std::set<uint32_t> freeStarts;
    for (const auto& block : fFreeAtStart)
        freeStarts.insert(block.first);
    for (const auto& [mark, length] : fFreeAtStart) {
        if (!fDatabase->fLostSpaceIsDamage)
            break;
        uint64_t end = uint64_t(mark) + length;
        if (end < fLengthAtStart && fOrigins.count(uint32_t(end)) == 0 &&
            freeStarts.count(uint32_t(end)) == 0)
            return "bytes after a free block belong to no record";
    }
    std::vector<std::pair<uint32_t, uint32_t>> blocks = freeBlocks();
    blocks.insert(blocks.end(), fClaims.begin(), fClaims.end());
    if (fOverlap)
        return "two records share bytes";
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

void OdbNoteOrigin(uint32_t mark) {
    if (gOdbSpaceAudit != nullptr && gOdbSpaceAudit->database() == gOdbCurrentDatabase)
        gOdbSpaceAudit->noteOrigin(mark);
}

void OdbReleaseClaim(uint32_t mark) {
    if (gOdbSpaceAudit != nullptr && gOdbSpaceAudit->database() == gOdbCurrentDatabase)
        gOdbSpaceAudit->release(mark);
}
