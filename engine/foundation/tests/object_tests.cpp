#include "vq_class_info.h"
#include "vq_object.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Plain : public VqObject {
public:
    VqObject* Clone() const override { return new Plain(*this); }
    const ClassInfo& GetClassInfo() const override {
        static const ClassInfo unregistered(ClassKey(0x1FE0), nullptr);
        return unregistered;
    }
    void SerializeBody(VqArchive&, uint32_t) override {}
};

// The archive-free base operations never touch the archive they are given.
VqArchive& NoArchive() {
    static int storage;
    return *reinterpret_cast<VqArchive*>(&storage);
}

TEST(VqObject, CopyTakesThePersistModeAndAssignmentCopiesNothing) {
    Plain source;
    EXPECT_EQ(source.GetPersistMode(), 0);
    source.SetPersistMode(2);
    Plain copy(source);
    EXPECT_EQ(copy.GetPersistMode(), 2);
    Plain target;
    target.SetPersistMode(3);
    target = source;
    EXPECT_EQ(target.GetPersistMode(), 3);
}

TEST(VqObject, ArchivePassesReturnTheModeToUndetermined) {
    using Pass = void (*)(VqObject&);
    const Pass passes[] = {
        [](VqObject& o) { o.ResolveAfterLoad(NoArchive()); },
        [](VqObject& o) { o.EndArchive(NoArchive()); },
    };
    for (Pass pass : passes) {
        Plain object;
        object.SetPersistMode(3);
        object.BeginArchive(NoArchive());
        object.SerializeMembers(NoArchive(), 0);
        object.WriteReferencedObjects(NoArchive());
        object.OnStreamChanged(nullptr);
        EXPECT_EQ(object.GetPersistMode(), 3);
        pass(object);
        EXPECT_EQ(object.GetPersistMode(), 0);
    }
}

TEST(VqObject, KeyIsTheObjectsOwnAddress) {
    Plain a;
    Plain b;
    EXPECT_EQ(a.GetKey().address, reinterpret_cast<uintptr_t>(&a));
    EXPECT_EQ(a.GetKey(), a.GetKey());
    EXPECT_FALSE(a.GetKey() == b.GetKey());
    EXPECT_EQ(a.GetStoredClassKey().id, 0);
}

#if defined(__GXX_ABI_VERSION) && !defined(__arm__) && !defined(__aarch64__)
// Index of a virtual function in the virtual table, from the common C++ ABI's representation of
// a pointer to a virtual member: 1 + the byte offset of its entry.
template <class F> ptrdiff_t TableIndex(F member) {
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(F) == sizeof(Representation));
    std::memcpy(&representation, &member, sizeof representation);
    if ((representation.pointer & 1) == 0)
        return -1;
    return static_cast<ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

// Subclasses in other modules add their slots behind these, so the order is part of the class.
TEST(VqObject, VirtualOperationsKeepTheirSlotOrder) {
    // Slot 0, the destructor, takes two table entries in this ABI.
    const ptrdiff_t slots[] = {
        TableIndex(&VqObject::Clone),
        TableIndex(&VqObject::GetClassInfo),
        TableIndex(&VqObject::GetStoredClassKey),
        TableIndex(&VqObject::GetPersistMode),
        TableIndex(&VqObject::ResolvePersistMode),
        TableIndex(&VqObject::BeginArchive),
        TableIndex(&VqObject::ResolveAfterLoad),
        TableIndex(&VqObject::SerializeBody),
        TableIndex(&VqObject::EndArchive),
        TableIndex(&VqObject::Serialize),
        TableIndex(&VqObject::SerializeMembers),
        TableIndex(&VqObject::WriteReferencedObjects),
        TableIndex(&VqObject::OnStreamChanged),
    };
    for (size_t slot = 1; slot <= std::size(slots); ++slot)
        EXPECT_EQ(slots[slot - 1], static_cast<ptrdiff_t>(slot + 1)) << "slot " << slot;
}
#endif

} // namespace
