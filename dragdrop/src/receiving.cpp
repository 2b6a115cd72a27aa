// The 13 receiving exports. Each answers, in this order, from the OLE drop being delivered, from
// the shell drop being delivered, or from the window drag's source over the protocol, with some
// answers taken from this process's own store when it sent the drag.
#include "dndkit.h"
#include "dnd_state.h"
#include "drag_seam.h"
#include "export_guard.h"
#include "protocol.h"
#include "type_codes.h"

#include <algorithm>
#include <cstring>

using namespace dnd;

namespace {

// The store answers locally when this process sent the drag being received (or nothing has
// arrived yet from another sender).
const DragItemStore* LocalStore() {
    DndState& st = State();
    if (!st.store)
        return nullptr;
    uint32_t from = st.receiver.record.source;
    if (from != 0 && from != FromHandle(st.sender.source))
        return nullptr;
    // The pointer borrows from the state. Do not keep it, or records found through it, across a
    // SendQuery: the send procedure may end the drag meanwhile.
    return st.store.get();
}

// Shell items are numbered from 1, as GetDragItemReferenceNumber hands them out, so item 1 is
// entries[0]. 0 and numbers past the end give null, which the callers answer with 6.
const ShellDropEntry* ShellEntry(uint32_t item) {
    auto& entries = State().shell.entries;
    if (item == 0 || item > entries.size())
        return nullptr;
    return &entries[item - 1];
}

// A bridged drop has no source window to ask, so the current cursor position stands for both
// points. A point stored by SetDragMouse is not used here.
void BridgeMouse(POINT* mouse, POINT* pinned) {
    POINT point{};
    Seam().CursorPos(&point);
    if (mouse)
        *mouse = point;
    if (pinned)
        *pinned = point;
}

} // namespace

extern "C" int32_t __cdecl CountDragItems(uint32_t, uint16_t* count) {
    return Guarded([&]() -> int32_t {
        if (!count)
            return 6;
        DndState& st = State();
        if (st.ole.active) {
            *count = 1;
            return 0;
        }
        if (st.shell.active) {
            *count = uint16_t(st.shell.entries.size());
            return 0;
        }
        // An empty local store does not settle the count; the source is asked then.
        if (const DragItemStore* store = LocalStore(); store && store->ItemCount() > 0) {
            *count = uint16_t(store->ItemCount());
            return 0;
        }
        int32_t r = SendQuery(kQueryItemCount);
        if (r == 0)
            *count = st.receiver.record.itemCount;
        return r;
    });
}

// The index counts from 1. Bridged drops use the position itself as the item's reference, while a
// window drag answers the reference stored with the item.
extern "C" int32_t __cdecl GetDragItemReferenceNumber(uint32_t, uint16_t index, uint32_t* item) {
    return Guarded([&]() -> int32_t {
        if (!item || index == 0)
            return 6;
        DndState& st = State();
        if (st.ole.active) {
            if (index != 1)
                return 6;
            *item = 1;
            return 0;
        }
        if (st.shell.active) {
            if (index > st.shell.entries.size())
                return 6;
            *item = index;
            return 0;
        }
        // This limit holds for window drags only; a shell drop is bounded by its own entries
        // above. The store and the protocol count from 0, so index 1 is sent as itemIndex 0.
        if (index > 1000)
            return 6;
        if (const DragItemStore* store = LocalStore()) {
            const DragItemRecord* record = store->ItemAt(index - 1u);
            // A stored reference of 0 is not taken as an answer; the query decides then.
            if (record && record->reference != 0) {
                *item = record->reference;
                return 0;
            }
        }
        st.receiver.record.itemIndex = uint16_t(index - 1);
        int32_t r = SendQuery(kQueryItemReference);
        if (r == 0)
            *item = st.receiver.record.item;
        return r;
    });
}

extern "C" int32_t __cdecl CountDragItemFlavors(uint32_t, uint32_t item, uint16_t* count) {
    return Guarded([&]() -> int32_t {
        if (!count)
            return 6;
        DndState& st = State();
        // The item number is not checked for an OLE drop. A secondType of 0 means that there is
        // one flavor.
        if (st.ole.active) {
            *count = st.ole.secondType ? 2 : 1;
            return 0;
        }
        if (st.shell.active) {
            const ShellDropEntry* entry = ShellEntry(item);
            if (!entry)
                return 6;
            *count = entry->type ? 2 : 1;
            return 0;
        }
        // The local store is only a shortcut: an unknown item, or one without flavors, still goes
        // to the source, whose result code the caller then sees.
        if (const DragItemStore* store = LocalStore()) {
            const DragItemRecord* record = store->FindItem(item);
            if (record && !record->flavors.empty()) {
                *count = uint16_t(record->flavors.size());
                return 0;
            }
        }
        st.receiver.record.item = item;
        int32_t r = SendQuery(kQueryFlavorCount);
        if (r == 0)
            *count = st.receiver.record.flavorCount;
        return r;
    });
}

extern "C" int32_t __cdecl GetFlavorType(uint32_t, uint32_t item, uint16_t index, uint32_t* type) {
    return Guarded([&]() -> int32_t {
        if (!type || index == 0)
            return 6;
        DndState& st = State();
        // Bridged drops have a fixed flavor order. For OLE it is firstType, then secondType; for a
        // shell item it is the path as kTypeFile, then the entry's own type. A type of 0 means the
        // flavor is absent and gives 6.
        if (st.ole.active) {
            if (index == 1 && st.ole.firstType) {
                *type = st.ole.firstType;
                return 0;
            }
            if (index == 2 && st.ole.secondType) {
                *type = st.ole.secondType;
                return 0;
            }
            return 6;
        }
        if (st.shell.active) {
            const ShellDropEntry* entry = ShellEntry(item);
            if (!entry)
                return 6;
            if (index == 1) {
                *type = kTypeFile;
                return 0;
            }
            if (index == 2 && entry->type) {
                *type = entry->type;
                return 0;
            }
            return 6;
        }
        if (index > 1000)
            return 6;
        if (const DragItemStore* store = LocalStore()) {
            if (const DragFlavorRecord* flavor = store->FlavorAt(item, index - 1u)) {
                *type = flavor->type;
                return 0;
            }
        }
        // SendQuery encodes the whole receiver record, so the fields that select the flavor must
        // be set before the call. The answer comes back in the same record.
        st.receiver.record.item = item;
        st.receiver.record.flavorIndex = uint16_t(index - 1);
        int32_t r = SendQuery(kQueryFlavorType);
        if (r == 0)
            *type = st.receiver.record.type;
        return r;
    });
}

extern "C" int32_t __cdecl GetFlavorFlags(uint32_t, uint32_t item, uint32_t type, uint32_t* flags) {
    return Guarded([&]() -> int32_t {
        if (!flags)
            return 6;
        DndState& st = State();
        if (st.ole.active) {
            // 0 is refused first because secondType is 0 when there is one flavor, and a caller's
            // 0 would match it.
            if (type == 0 || (type != st.ole.firstType && type != st.ole.secondType))
                return 6;
            *flags = 0;
            return 0;
        }
        if (st.shell.active) {
            const ShellDropEntry* entry = ShellEntry(item);
            if (!entry || (type != kTypeFile && (entry->type == 0 || type != entry->type)))
                return 6;
            *flags = 0;
            return 0;
        }
        if (const DragItemStore* store = LocalStore()) {
            if (const DragFlavorRecord* flavor = store->FindFlavor(item, type)) {
                *flags = flavor->flags;
                return 0;
            }
        }
        st.receiver.record.item = item;
        st.receiver.record.type = type;
        int32_t r = SendQuery(kQueryFlavorFlags);
        if (r == 0)
            *flags = st.receiver.record.flagsOrOffset;
        return r;
    });
}

extern "C" int32_t __cdecl GetFlavorDataSize(uint32_t, uint32_t item, uint32_t type,
                                             uint32_t* size) {
    return Guarded([&]() -> int32_t {
        if (!size)
            return 6;
        DndState& st = State();
        if (st.ole.active) {
            // *size is written on failure as well: an unknown type or an empty flavor gives size 0
            // with the answer 1.
            uint32_t found = 0;
            if (type != 0 && type == st.ole.firstType)
                found = st.ole.firstSize;
            else if (type != 0 && type == st.ole.secondType)
                found = st.ole.secondSize;
            *size = found;
            return found ? 0 : 1;
        }
        if (st.shell.active) {
            const ShellDropEntry* entry = ShellEntry(item);
            if (!entry)
                return 6;
            // The path is counted without a terminating null, which matches what ShellData copies.
            if (type == kTypeFile) {
                *size = uint32_t(entry->path.size());
                return 0;
            }
            if (entry->type != 0 && type == entry->type) {
                *size = entry->size;
                return 0;
            }
            *size = 0;
            return 6;
        }
        // The local store is not consulted here, even when this process sent the drag. The query
        // lets the source run its send procedure for a flavor that has no size yet, which a look
        // into the store would not do.
        st.receiver.record.item = item;
        st.receiver.record.type = type;
        int32_t r = SendQuery(kQueryDataSize);
        if (r == 0)
            *size = st.receiver.record.sizeOrWanted;
        return r;
    });
}

namespace {

// *count is the room in the buffer on entry and the bytes copied on return. The path comes from
// memory; the entry's other flavor is the content of the file itself, opened again for each call.
// The answer 2 means that nothing was read at this offset. For a type the entry lacks, *count
// stays as it was.
int32_t ShellData(const ShellDropEntry& entry, uint32_t type, uint8_t* buffer, uint32_t* count,
                  uint32_t offset) {
    if (type == kTypeFile) {
        uint64_t length = entry.path.size();
        // Example: a path of 10 bytes, read from offset 4 with room for 20, gives 6 bytes. Testing
        // the offset first keeps the subtraction from wrapping.
        uint32_t n = offset >= length ? 0 : uint32_t(std::min<uint64_t>(*count, length - offset));
        if (n)
            std::memcpy(buffer, entry.path.data() + offset, n);
        *count = n;
        return n ? 0 : 2;
    }
    if (entry.type == 0 || type != entry.type)
        return 6;
    // The offset plays no part in this limit, as ReadFile stops at the end of the file by itself.
    // For a file of 100 bytes, offset 90 and room for 50, n is 50 and got becomes 10.
    uint32_t n = std::min(*count, entry.size);
    HANDLE file = CreateFileA(entry.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *count = 0;
        return int32_t(GetLastError());
    }
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD got = 0;
    int32_t r = 0;
    // Seeking past the end of a file succeeds and the read then delivers 0 bytes, so such an
    // offset ends in the answer 2 below, not in a system error.
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        (n > 0 && !ReadFile(file, buffer, n, &got, nullptr))) {
        // The error is fetched before CloseHandle, which could replace it. got is reset so that a
        // failed read reports no bytes.
        r = int32_t(GetLastError());
        got = 0;
    }
    CloseHandle(file);
    *count = got;
    if (r == 0 && got == 0)
        return 2;
    return r;
}

} // namespace

extern "C" int32_t __cdecl GetFlavorData(uint32_t, uint32_t item, uint32_t type, void* buffer,
                                         uint32_t* count, uint32_t offset) {
    return Guarded([&]() -> int32_t {
        // A null buffer is accepted only together with a count of 0.
        if (!count || (!buffer && *count != 0))
            return 6;
        auto* out = static_cast<uint8_t*>(buffer);
        DndState& st = State();
        if (st.ole.active) {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            if (type != 0 && type == st.ole.firstType) {
                data = st.ole.firstData;
                size = st.ole.firstSize;
            } else if (type != 0 && type == st.ole.secondType) {
                data = st.ole.secondData;
                size = st.ole.secondSize;
            }
            if (!data || size == 0)
                return 1;
            // An offset at or past the end is a success with a count of 0 here, whereas ShellData
            // answers 2 for it and a window drag's source answers 6.
            uint32_t n = offset >= size ? 0 : std::min(*count, size - offset);
            if (n)
                std::memcpy(out, data + offset, n);
            *count = n;
            return 0;
        }
        if (st.shell.active) {
            const ShellDropEntry* entry = ShellEntry(item);
            if (!entry)
                return 6;
            return ShellData(*entry, type, out, count, offset);
        }
        // An empty request is settled here, because the source would refuse it with 6.
        if (*count == 0)
            return 0;
        // Read in pieces, each copied straight into its place; a short piece is the end.
        uint32_t wanted = *count;
        uint64_t done = 0;
        while (done < wanted) {
            // Added in 64 bits so that offset plus done cannot wrap back to the start of the data.
            // The record carries a 32-bit offset, so the loop ends with what it has once that
            // range is used up.
            uint64_t at = uint64_t(offset) + done;
            if (at > 0xFFFFFFFFu)
                break;
            // Example: 600000 wanted bytes are asked for as 262144, 262144 and 75712.
            uint32_t piece = uint32_t(std::min<uint64_t>(wanted - done, kMaxPiece));
            // Filled in again for every piece: SendQuery sends the shared record, and code that
            // runs while it waits may have changed these fields.
            st.receiver.record.item = item;
            st.receiver.record.type = type;
            st.receiver.record.flagsOrOffset = uint32_t(at);
            st.receiver.record.sizeOrWanted = piece;
            uint32_t got = 0;
            int32_t r = SendQuery(kQueryData, out + done, piece, &got);
            if (r != 0) {
                // Example: with 524288 bytes of data and 600000 wanted, two full pieces arrive and
                // the third query starts exactly at the end, so its 6 closes a successful read. A
                // 6 on the first piece is a failure. Any other error discards the count, although
                // earlier pieces are already in the buffer.
                if (done > 0 && r == 6)
                    break; // the previous piece ended exactly at the end of the data
                *count = 0;
                return r;
            }
            // HandleReply accepts from 1 to piece bytes, so done grows with every round and cannot
            // pass wanted.
            done += got;
            if (got < piece)
                break;
        }
        *count = uint32_t(done);
        return 0;
    });
}

// Answered from local state alone, without a query. The order of the tests matters: a window that
// is both source and target can have a store in this process too, and would get 3 instead of 6 if
// the store were tested first.
extern "C" int32_t __cdecl GetDragAttributes(uint32_t, uint32_t* attributes) {
    return Guarded([&]() -> int32_t {
        if (!attributes)
            return 6;
        DndState& st = State();
        const DragRecord& last = st.receiver.record;
        if (st.ole.active || st.shell.active)
            *attributes = 1;
        else if (last.source != 0 && last.source == last.target)
            *attributes = 6;
        else if (st.store)
            *attributes = 3;
        else
            *attributes = 1;
        return 0;
    });
}

extern "C" int32_t __cdecl GetDragMouse(uint32_t, POINT* mouse, POINT* pinned) {
    return Guarded([&]() -> int32_t {
        if (!mouse || !pinned)
            return 6;
        DndState& st = State();
        if (st.ole.active || st.shell.active) {
            BridgeMouse(mouse, pinned);
            return 0;
        }
        // One mouse block carries the position, the origin and the modifiers, so GetDragOrigin and
        // GetDragModifiers send this same query. Each call asks the source again and does not
        // reuse an earlier block.
        int32_t r = SendQuery(kQueryMouse);
        if (r != 0)
            return r;
        mouse->x = st.receiver.mouse.mouseX;
        mouse->y = st.receiver.mouse.mouseY;
        // A pinned point of (0, 0) counts as not set, and the mouse position is then reported for
        // both.
        if (st.receiver.pinned.x != 0 && st.receiver.pinned.y != 0)
            *pinned = st.receiver.pinned;
        else
            *pinned = *mouse;
        return 0;
    });
}

extern "C" int32_t __cdecl SetDragMouse(uint32_t, int32_t x, int32_t y) {
    return Guarded([&]() -> int32_t {
        // The point is kept on the receiving side and not sent to the source. GetDragMouse reports
        // it for window drags.
        State().receiver.pinned = POINT{x, y};
        return 0;
    });
}

extern "C" int32_t __cdecl GetDragOrigin(uint32_t, POINT* origin) {
    return Guarded([&]() -> int32_t {
        if (!origin)
            return 6;
        DndState& st = State();
        // A bridged drop has no origin to report, so (0, 0) is answered as a success.
        if (st.ole.active || st.shell.active) {
            *origin = POINT{0, 0};
            return 0;
        }
        int32_t r = SendQuery(kQueryMouse);
        if (r == 0)
            *origin = POINT{st.receiver.mouse.originX, st.receiver.mouse.originY};
        return r;
    });
}

extern "C" int32_t __cdecl GetDragModifiers(uint32_t, uint16_t* modifiers, uint16_t* downModifiers,
                                            uint16_t* upModifiers) {
    return Guarded([&]() -> int32_t {
        if (!modifiers || !downModifiers || !upModifiers)
            return 6;
        DndState& st = State();
        if (st.ole.active || st.shell.active) {
            *modifiers = *downModifiers = *upModifiers = 0;
            return 0;
        }
        int32_t r = SendQuery(kQueryMouse);
        // The three values are written together and only after a successful query, so a failure
        // leaves the caller's variables untouched.
        if (r == 0) {
            *modifiers = st.receiver.mouse.modifiers;
            *downModifiers = st.receiver.mouse.downModifiers;
            *upModifiers = st.receiver.mouse.upModifiers;
        }
        return r;
    });
}

extern "C" int32_t __cdecl GetDragItemBounds(uint32_t, uint32_t item, RECT* bounds) {
    return Guarded([&]() -> int32_t {
        if (!bounds)
            return 6;
        DndState& st = State();
        // Bridged drops answer an empty rectangle for any item number, without checking that the
        // item exists.
        if (st.ole.active || st.shell.active) {
            *bounds = RECT{0, 0, 0, 0};
            return 0;
        }
        // An item found in the local store answers with its stored bounds, even when they are
        // empty. Only an item that is not found there goes to the source.
        if (const DragItemStore* store = LocalStore()) {
            if (const DragItemRecord* record = store->FindItem(item)) {
                const DragBounds& b = record->bounds;
                *bounds = RECT{b.left, b.top, b.right, b.bottom};
                return 0;
            }
        }
        st.receiver.record.item = item;
        int32_t r = SendQuery(kQueryBounds);
        if (r == 0) {
            const DragBounds& b = st.receiver.bounds;
            *bounds = RECT{b.left, b.top, b.right, b.bottom};
        }
        return r;
    });
}
