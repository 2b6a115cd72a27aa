/*
 * Keeps the registered classes in hash chains and creates objects from them. The records
 * themselves are the chain nodes, so registering allocates nothing: a ClassInfo hooks itself in
 * when constructed and out when destroyed. CreateObject finds a record and runs its factory;
 * MakeObject builds on it to tell an unknown class from a failed creation.
 */
#include "vq_class_info.h"

#include "vq_checked_alloc.h"

#include <cstddef>
#include <new>

namespace {
// Zero before any dynamic initialiser runs.
constinit ClassInfo* gBuckets[ClassInfo::kBucketCount] = {};

constexpr int32_t kMediaItemId = 0x1181;
constexpr uint32_t kGenericMediaMask = 0xFFFFFFC0u;
constexpr uint32_t kGenericMediaIds = 0x840;
} // namespace

ClassInfo::ClassInfo(const ClassKey& key, ClassFactory factory) : key_(key), factory_(factory) {
    // Walking the address of each link, not the record, lets the same assignment serve an empty
    // bucket and the end of a chain.
    ClassInfo** link = &gBuckets[key_.Bucket()];
    while (*link) {
        if ((*link)->key_ == key_)
            return;
        link = &(*link)->next_;
    }
    *link = this;
    linked_ = true;
}

ClassInfo::~ClassInfo() {
    if (!linked_)
        return;
    // Unlinking compares addresses, not keys, so exactly this record leaves; a duplicate refused
    // earlier is not put in its place.
    for (ClassInfo** link = &gBuckets[key_.Bucket()]; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
    next_ = nullptr;
    linked_ = false;
}

const ClassInfo* ClassInfo::Find(const ClassKey& key) {
    for (const ClassInfo* info = gBuckets[key.Bucket()]; info; info = info->next_) {
        if (info->key_ == key)
            return info;
    }
    return nullptr;
}

VqObject* ClassInfo::CreateObject(ClassKey key, uint16_t* version) {
    uint16_t ignored = 0;
    if (!version)
        version = &ignored;
    *version = 0;
    // Clearing the low six bits maps the whole range to one value: 0x87F gives 0x840, while 0x880
    // stays as it is.
    if ((static_cast<uint32_t>(key.id) & kGenericMediaMask) == kGenericMediaIds)
        key = ClassKey(kMediaItemId);
    const ClassInfo* info = Find(key);
    if (!info || !info->factory_)
        return nullptr;
    try {
        return info->factory_(version);
    } catch (const std::bad_alloc&) {
        // A factory's nothrow new covers only the object itself; what its constructor
        // allocates fails as the engine's own allocation failure.
        VqRaiseAllocation(0);
    }
}

VqObject* ClassInfo::MakeObject(ClassKey key, uint16_t* version) {
    if (VqObject* object = CreateObject(key, version))
        return object;
    // CreateObject took the key by value, so the remapping has to be repeated here before asking
    // whether a factory exists.
    if ((static_cast<uint32_t>(key.id) & kGenericMediaMask) == kGenericMediaIds)
        key = ClassKey(kMediaItemId);
    const ClassInfo* info = Find(key);
    if (info && info->factory_)
        VqRaiseAllocation(0);
    return nullptr;
}

bool ClassInfo::CheckRegistry() {
    // A chain longer than this has a cycle: no process registers that many classes.
    constexpr size_t kMaxChain = 4096;
    for (unsigned bucket = 0; bucket < kBucketCount; ++bucket) {
        size_t length = 0;
        for (const ClassInfo* info = gBuckets[bucket]; info; info = info->next_) {
            // The count is tested first, so a cyclic chain ends the walk with false.
            if (++length > kMaxChain || !info->linked_ || info->key_.Bucket() != bucket)
                return false;
        }
        // The chain is finite now, so the pairwise walk ends.
        for (const ClassInfo* info = gBuckets[bucket]; info; info = info->next_) {
            for (const ClassInfo* later = info->next_; later; later = later->next_) {
                if (later->key_ == info->key_)
                    return false;
            }
        }
    }
    return true;
}
