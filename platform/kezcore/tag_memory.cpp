/*
 * Hands out memory that sits just behind a header and keeps the addresses of live blocks in a set
 * under one mutex. Freeing, leak reports and the self-check go by that set before they step back
 * to a header. TagAlloc, TagFree and TagReportLeaks catch exceptions, so none crosses their C
 * interface.
 */
#include "tag_memory.h"

#include "core_log.h"
#include "kezcore.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace kezcore {
namespace {

constexpr uint32_t kTagMagic = 0x4B5A5447; // "GTZK"
constexpr size_t kAlign = 16;

struct alignas(kAlign) TagHeader {
    uint32_t magic;
    uint32_t reserved;
    size_t size;
    char tag[16];
};
// HeaderOf steps back exactly one header, so a block keeps the allocation's 16-byte alignment only
// while the header's size is a multiple of 16.
static_assert(sizeof(TagHeader) % kAlign == 0);

struct TagTable {
    std::mutex lock;
    std::unordered_set<void*> live;
};

TagTable& Table() {
    static TagTable* table = new TagTable; // lives until the process ends
    return *table;
}

std::atomic<TagAllocHook> g_allocHook{nullptr};

TagHeader* HeaderOf(void* block) {
    return static_cast<TagHeader*>(block) - 1;
}

} // namespace

size_t LiveTagBlocks() {
    std::lock_guard<std::mutex> hold(Table().lock);
    return Table().live.size();
}

void SetTagAllocHook(TagAllocHook hook) {
    g_allocHook.store(hook);
}

bool CheckTagMemory() {
    std::lock_guard<std::mutex> hold(Table().lock);
    for (void* block : Table().live) {
        if (reinterpret_cast<uintptr_t>(block) % kAlign != 0 || HeaderOf(block)->magic != kTagMagic)
            return false;
    }
    return true;
}

} // namespace kezcore

using namespace kezcore;

extern "C" void* TagAlloc(const char* tag, size_t size, int zeroFill) {
    try {
        // Without this bound a huge size would wrap the sum below to a small allocation, and the
        // fill would run past its end.
        if (size > SIZE_MAX - sizeof(TagHeader) - kAlign)
            return nullptr;
        // The hook runs before the lock is taken, so it may itself ask for LiveTagBlocks.
        if (TagAllocHook hook = g_allocHook.load(); hook != nullptr && !hook(tag, size))
            return nullptr;
        void* raw = _aligned_malloc(sizeof(TagHeader) + size, kAlign);
        if (raw == nullptr)
            return nullptr;
        auto* header = static_cast<TagHeader*>(raw);
        header->magic = kTagMagic;
        header->reserved = 0;
        header->size = size;
        std::memset(header->tag, 0, sizeof header->tag);
        // The zeroed field keeps its last byte, so a longer tag is cut to 15 characters and still
        // ends in a null.
        if (tag != nullptr)
            std::strncpy(header->tag, tag, sizeof header->tag - 1);
        void* block = header + 1;
        if (zeroFill)
            std::memset(block, 0, size);
        {
            std::lock_guard<std::mutex> hold(Table().lock);
            Table().live.insert(block);
        }
        return block;
    } catch (...) {
        return nullptr;
    }
}

extern "C" void TagFree(const char* tag, void* block) {
    try {
        if (block == nullptr)
            return;
        {
            std::lock_guard<std::mutex> hold(Table().lock);
            // Looking up and removing are one step under the lock, so of two frees of one address
            // only the first goes on to the header.
            if (Table().live.erase(block) == 0) {
                LogLine("KEZCORE", "TagFree refused: block not allocated or already freed (%s)",
                        tag != nullptr ? tag : "");
                return;
            }
        }
        TagHeader* header = HeaderOf(block);
        header->magic = 0;
        _aligned_free(header);
    } catch (...) {
    }
}

extern "C" int TagReportLeaks(void) {
    try {
        std::lock_guard<std::mutex> hold(Table().lock);
        int count = 0;
        for (void* block : Table().live) {
            const TagHeader* header = HeaderOf(block);
            LogLine("KEZCORE", "leak tag=%s size=%zu", header->tag, header->size);
            ++count;
        }
        return count;
    } catch (...) {
        return 0;
    }
}

extern "C" char* CopyTagText(const char* text, const char* tag, int zeroFill) {
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    // The size counts the terminator: "abc" asks for 4 bytes.
    auto* copy = static_cast<char*>(TagAlloc(tag, size, zeroFill));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}
