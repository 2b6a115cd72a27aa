// VqObjectDirectory: a document's table of the objects registered with it, keyed by the
// object's ObjectKey (its own address, the whole pointer-sized word, so two live objects never
// share a key on 64-bit Windows). The semaphore is part of the interface; the document is used
// from one thread and the lock guards nothing more.
#pragma once

#include "vq_map_ptr_to_ptr.h"
#include "vq_object.h"
#include "vq_semaphore.h"

class VqObjectDirectory {
public:
    // The map: VqIdMap's operations over pointer-sized keys.
    class Map {
    public:
        Map() = default;
        Map(const Map&) = delete;
        Map& operator=(const Map&) = delete;

        // Sets the key's object, adding the key when absent.
        void Put(ObjectKey key, VqObject* object) { map_.SetAt(AsPointer(key), object); }
        int Contains(ObjectKey key) const { return map_.Find(AsPointer(key), nullptr); }
        // 1 and the object in *object (when not null) when present, else 0.
        int Get(ObjectKey key, VqObject** object) const {
            void* value = nullptr;
            if (!map_.Find(AsPointer(key), &value))
                return 0;
            if (object)
                *object = static_cast<VqObject*>(value);
            return 1;
        }
        int Remove(ObjectKey key) { return map_.RemoveKey(AsPointer(key)); }
        void RemoveAll() { map_.RemoveAll(); }
        size_t GetCount() const { return map_.GetCount(); }

    private:
        static const void* AsPointer(ObjectKey key) {
            return reinterpret_cast<const void*>(key.address);
        }
        VqMapPtrToPtr map_;
    };

    VqSemaphore semaphore;
    Map map;
};
