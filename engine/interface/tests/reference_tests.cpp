// References, the object container and the archive forms of ids.
#include "archive_bytes.h"

#include "test_object.h"
#include "vq_alloc.h"
#include "vq_archive_forms.h"
#include "vq_exception.h"
#include "vq_object_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Drives an archive, an object container and references together, then compares written bytes,
// entry and waiting counts, and resolvers. On reading, a reference takes its id from the stream
// and waits in the container until EnterObject fills that entry and a resolve step hands it the
// object. Waiting is a link in both directions: the container lists the reference and the
// reference names the container as its resolver, so the tests check both ends. CheckInvariants
// answers null for a sound container and a text otherwise.
TEST(References, AForwardReferenceGivesTheObjectItsIdFirst) {
    VqMemoryStream stream;
    VqObjectContainer container;
    VqArchive archive(&stream, 0, 0);
    archive.SetObjectContainer(&container);
    TestObject first, later;
    VqObjRef toLater(&later);
    ArchiveRegisterForWriting(archive, &first); // id 0
    ArchiveWriteReference(archive, toLater);    // later gets id 1 now
    ArchiveRegisterForWriting(archive, &later); // and writes it again
    VqObjRef none;
    ArchiveWriteReference(archive, none);
    // A small id takes one byte that holds the id plus 16: 0x10 for first, 0x11 for the reference
    // to later and again for later itself, and 0x0F for the -1 of an empty reference. If
    // registering later handed out a fresh id, the third byte would be 0x12.
    EXPECT_EQ(Hex("10 11 11 0F"), Contents(stream));
    EXPECT_EQ(nullptr, container.CheckInvariants());
}

TEST(References, ANullReferenceReadsBackWithoutWaiting) {
    VqMemoryStream stream;
    Fill(stream, Hex("0F"));
    VqObjectContainer container;
    // The second argument 1 opens the archive for reading; the writing test passes 0.
    VqArchive archive(&stream, 1, 0);
    archive.SetObjectContainer(&container);
    VqObjRef reference;
    ArchiveReadReference(archive, reference);
    EXPECT_EQ(-1, reference.GetId());
    // Id -1 names no entry, so nothing joins a waiting list and the container does not grow.
    EXPECT_EQ(0u, container.GetWaitingCount());
    EXPECT_EQ(0u, container.GetCount());
}

TEST(References, AnIdBeyondTheEntriesMakesAnEmptyEntryThatLaterObjectsFill) {
    VqMemoryStream stream;
    // An id read from a stream has to be below the stream's length, so 64 bytes leave room for id
    // 5.
    Fill(stream, Bytes(64, 0x10));
    VqObjectContainer container;
    VqArchive archive(&stream, 1, 0);
    archive.SetObjectContainer(&container);
    TestObject a, b, c;
    container.EnterObject(0, &a);
    container.EnterObject(1, &b);
    stream.Write(Hex("15").data(), 1); // a reference to id 5
    stream.Seek(0);
    VqObjRef reference;
    ArchiveReadReference(archive, reference);
    // Entries 0 and 1 existed before; waiting on id 5 grows the container to 5 + 1 = 6 entries, of
    // which 2 to 5 hold no object yet.
    EXPECT_EQ(6u, container.GetCount());
    EXPECT_EQ(nullptr, container.Lookup(5));
    container.EnterObject(5, &c);
    container.EnterObject(5, &a); // an entry with an object keeps it
    container.ResolveAll(1);
    EXPECT_EQ(&c, reference.GetObject());
    // A resolved reference no longer waits, so it stops naming the container.
    EXPECT_EQ(nullptr, reference.GetResolver());
    EXPECT_EQ(nullptr, container.CheckInvariants());
}

// Runs the same bytes through both readers of ids, the one for references (form 0) and the one for
// objects (form 1). Of the values tried, -1, -2 and 0 pass, and the others throw VqCorruptArchive.
TEST(References, IdsFromDataAreChecked) {
    struct Case {
        const char* bytes;
        bool accepted;
    } cases[] = {
        {"0F", true},              // -1
        {"0E", true},              // -2
        {"10", true},              // 0
        {"8F 80 80 80 08", false}, // 2^31 - 1
        {"0B", false},             // -5
        {"FF FF FF FF 0F", false}, // -17
        {"80 FF FF FF 0F", false}, // 0xFFFFFFF0
        {"30", false},             // 32: not below the stream's length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        for (int form = 0; form < 2; ++form) {
            VqMemoryStream stream;
            Bytes bytes = Hex(c.bytes);
            // The padding gives the one-byte cases a stream of 21 bytes, so 0x30, which is id 32,
            // fails the length limit while id 0 stays below it.
            bytes.resize(bytes.size() + 20, 0x10);
            Fill(stream, bytes);
            VqObjectContainer container;
            VqArchive archive(&stream, 1, 0);
            archive.SetObjectContainer(&container);
            TestObject object;
            VqObjRef reference;
            auto read = [&] {
                if (form == 0)
                    ArchiveReadReference(archive, reference);
                else
                    ArchiveRegisterForReading(archive, &object);
            };
            if (c.accepted)
                EXPECT_NO_THROW(read());
            else
                EXPECT_THROW(read(), VqCorruptArchive);
            // Only a reference that waits in the container has it as resolver.
            const bool waits = form == 0 && c.accepted && reference.GetId() >= 0;
            EXPECT_EQ(waits ? &container : nullptr, reference.GetResolver());
            // The input bounds the container: five bytes asking for id 2^31 - 1 must not make it
            // grow to that many entries.
            EXPECT_LE(container.GetCount(), stream.Length());
            EXPECT_EQ(nullptr, container.CheckInvariants());
        }
    }
}

// A reference whose wait could not be recorded has no resolver, so it never reaches back into
// a container that does not know it.
TEST(References, AReferenceThatCouldNotWaitHasNoResolver) {
    bool refused = false;
    // Moves the failing allocation further back each round, so the read is refused at different
    // points and can complete in later rounds.
    for (size_t failAt = 1; failAt < 20; ++failAt) {
        SCOPED_TRACE(failAt);
        VqMemoryStream stream;
        // The first byte is id 3, the largest that a stream of four bytes allows.
        Fill(stream, Hex("13 10 10 10"));
        auto container = std::make_unique<VqObjectContainer>();
        VqArchive archive(&stream, 1, 0);
        archive.SetObjectContainer(container.get());
        VqObjRef reference;
        // The hook goes in after the stream, container and archive exist, so it covers the read
        // and not their setup. Both outcomes take it out before their checks run.
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        try {
            ArchiveReadReference(archive, reference);
            VqAllocHook::Remove();
            EXPECT_EQ(container.get(), reference.GetResolver());
            EXPECT_EQ(1u, container->GetWaitingCount());
        } catch (const VqAllocationException&) {
            VqAllocHook::Remove();
            refused = true;
            EXPECT_EQ(nullptr, reference.GetResolver());
            EXPECT_EQ(0u, container->GetWaitingCount());
        }
        EXPECT_EQ(nullptr, container->CheckInvariants());
        // The reference outlives the container here, and whichever way the read ended it must be
        // left without a resolver.
        container.reset();
        EXPECT_EQ(nullptr, reference.GetResolver());
    }
    // Without at least one refused allocation the catch branch would have gone untested.
    EXPECT_TRUE(refused);
}

TEST(References, LookupAndEnterCheckBounds) {
    VqObjectContainer container;
    TestObject a;
    EXPECT_EQ(nullptr, container.Lookup(-5));
    EXPECT_EQ(nullptr, container.Lookup(0x7FFFFFFF));
    // A negative id is ignored, while one that is far too large throws. Neither adds an entry, so
    // a bad id costs no storage.
    container.EnterObject(-5, &a);
    EXPECT_EQ(0u, container.GetCount());
    EXPECT_THROW(container.EnterObject(0x7FFFFFFF, &a), VqCorruptArchive);
    EXPECT_EQ(0u, container.GetCount());
}

TEST(References, ResolutionAndTheMustFlag) {
    VqObjectContainer container;
    TestObject a;
    VqObjRef waiting;
    waiting.SetId(3);
    container.AddWaiting(3, &waiting);
    container.AddWaiting(3, &waiting); // once only
    EXPECT_EQ(1u, container.GetEntry(3)->waiting.GetCount());
    // With the flag set, resolving against an empty entry throws but keeps the reference's tie to
    // the container, so the same call succeeds once entry 3 has its object.
    EXPECT_THROW(waiting.Resolve(1), VqReferenceException);
    container.EnterObject(3, &a);
    waiting.Resolve(1);
    EXPECT_EQ(&a, waiting.GetObject());
    // Clearing the object also resets the id to -1, so the reference names neither an object nor
    // an entry.
    waiting.SetObject(nullptr);
    EXPECT_EQ(-1, waiting.GetId());
    EXPECT_EQ(0u, container.GetWaitingCount());
}

TEST(References, AReferenceOutlivingItsContainerIsSafe) {
    // On the heap, so that the test can destroy the reference at a chosen moment after the
    // container is gone.
    auto reference = std::make_unique<VqObjRef>();
    {
        VqObjectContainer container;
        reference->SetId(2);
        container.AddWaiting(2, reference.get());
        EXPECT_EQ(&container, reference->GetResolver());
    }
    // A reference leaves its list when it is destroyed. The dying container therefore has to clear
    // the resolver first, or the reset below would reach into freed memory.
    EXPECT_EQ(nullptr, reference->GetResolver());
    reference.reset(); // touches no freed container

    // DeleteAll lets go of its waiting references the same way, and the container stays usable.
    VqObjRef waiting;
    VqObjectContainer container;
    waiting.SetId(3);
    container.AddWaiting(3, &waiting);
    ASSERT_EQ(&container, waiting.GetResolver());
    container.DeleteAll();
    EXPECT_EQ(nullptr, waiting.GetResolver());
    EXPECT_EQ(nullptr, container.CheckInvariants());
}

TEST(References, FindOrAddHandsOutIdsInOrderWithoutScanning) {
    VqObjectContainer container;
    std::vector<std::unique_ptr<TestObject>> objects(5000);
    for (auto& object : objects)
        object = std::make_unique<TestObject>();
    // The first pass adds 5000 keys and expects ids 0 to 4999. The second asks in reverse and must
    // get the same ids back, so a known key is found and not added again.
    for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(static_cast<ArchiveId>(i), container.FindOrAddObject(objects[i]->GetKey()));
    // The decrement sits in the condition because the index is unsigned: the body sees 4999 down
    // to 0, whereas a test for i >= 0 would always hold.
    for (size_t i = objects.size(); i-- > 0;)
        ASSERT_EQ(static_cast<ArchiveId>(i), container.FindOrAddObject(objects[i]->GetKey()));
    EXPECT_TRUE(container.Holds(objects[17].get()));
    EXPECT_EQ(nullptr, container.CheckInvariants());
}

// A waiting reference leaves its list whatever its id says when it goes, and a reference
// waiting in one container moves when it waits in another: no list keeps a reference that is
// gone or a reference that waits elsewhere.
TEST(References, AWaitingReferenceLeavesItsListWhenItGoesOrMoves) {
    VqObjectContainer first, second;
    TestObject a;
    {
        VqObjRef gone;
        gone.SetId(3);
        first.AddWaiting(3, &gone);
        gone.SetId(kNoArchiveId); // the id no longer names the entry it waits in
    }
    // Destroying gone has to unlink it from entry 3 although its id was changed, so unlinking
    // cannot rely on the id to find the list.
    EXPECT_EQ(0u, first.GetWaitingCount());
    EXPECT_EQ(0u, first.GetEntry(3)->waiting.GetCount());
    first.EnterObject(3, &a);
    first.ResolveAll(1); // walks no freed reference
    EXPECT_EQ(nullptr, first.CheckInvariants());

    VqObjRef moving;
    moving.SetId(2);
    first.AddWaiting(2, &moving);
    // A reference has a single resolver, so waiting in second must first take it out of first's
    // list.
    second.AddWaiting(5, &moving);
    EXPECT_EQ(0u, first.GetWaitingCount());
    EXPECT_EQ(1u, second.GetWaitingCount());
    EXPECT_EQ(&second, moving.GetResolver());
    first.RemoveWaiting(5, &moving); // not this container's: nothing
    EXPECT_EQ(1u, second.GetWaitingCount());
    EXPECT_EQ(nullptr, first.CheckInvariants());
    EXPECT_EQ(nullptr, second.CheckInvariants());
}

// References waiting on one id resolve in the order they started waiting, each once, and a
// container with many entries and waiting references empties and refills cleanly.
TEST(References, ManyWaitingReferencesResolveAndTheContainerRefills) {
    constexpr int kObjects = 3000;
    std::vector<std::unique_ptr<TestObject>> objects(kObjects);
    for (auto& object : objects)
        object = std::make_unique<TestObject>();
    std::vector<std::unique_ptr<VqObjRef>> references(2 * kObjects);
    for (auto& reference : references)
        reference = std::make_unique<VqObjRef>();
    VqObjectContainer container;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 2 * kObjects; ++i) {
            // 7 and 3000 share no factor, so each run of 3000 steps hits every id once and each id
            // gets two references, 3000 apart. For example, i = 1 gives 7 and i = 3001 gives 21007
            // % 3000, which is 7 again.
            const ArchiveId id = (i * 7) % kObjects;
            references[i]->SetId(id);
            container.AddWaiting(id, references[i].get());
        }
        for (int i = 0; i < kObjects; ++i)
            container.EnterObject(i, objects[i].get());
        // Entering objects fills the entries but resolves nothing, so all 6000 references still
        // wait until ResolveAll.
        ASSERT_EQ(static_cast<size_t>(2 * kObjects), container.GetWaitingCount());
        ASSERT_EQ(nullptr, container.CheckInvariants());
        const VqWaitingReferences& list = container.GetEntry(7 % kObjects)->waiting;
        ASSERT_EQ(2u, list.GetCount());
        EXPECT_EQ(references[1].get(), list.GetHead());
        EXPECT_EQ(references[1 + kObjects].get(), VqWaitingReferences::Next(list.GetHead()));
        container.ResolveAll(1);
        for (int i = 0; i < 2 * kObjects; ++i) {
            ASSERT_EQ(objects[(i * 7) % kObjects].get(), references[i]->GetObject()) << i;
            ASSERT_EQ(nullptr, references[i]->GetResolver());
            // Empties the reference so that the next pass can give it an id and let it wait again.
            references[i]->SetObject(nullptr);
        }
        EXPECT_EQ(0u, container.GetWaitingCount());
        // This drops the entries but not the objects: the unique pointers above own those, and the
        // second pass enters them again.
        container.DeleteAll();
        EXPECT_EQ(0u, container.GetCount());
    }
}

// An entry refused its storage leaves the container as it was.
TEST(References, ARefusedEntryLeavesTheContainerAsItWas) {
    TestObject a;
    for (size_t failAt = 1; failAt < 8; ++failAt) {
        VqObjectContainer container;
        VqObjRef waiting;
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        bool refused = false;
        try {
            // The two calls need room for entry 4 and then for entry 70, which gives the failing
            // allocation different places to strike. Entry 4 may already be filled when the second
            // call is refused.
            container.EnterObject(4, &a);
            container.AddWaiting(70, &waiting);
        } catch (const VqAllocationException&) {
            refused = true;
        }
        // Placed after the try block so that both outcomes remove the hook before the checks run
        // and before it goes out of scope.
        VqAllocHook::Remove();
        const char* broken = container.CheckInvariants();
        EXPECT_EQ(nullptr, broken) << failAt << ": " << (broken ? broken : "");
        if (refused)
            EXPECT_EQ(nullptr, waiting.GetResolver()) << failAt;
        else
            EXPECT_EQ(&container, waiting.GetResolver()) << failAt;
    }
}

// Random sequences of container operations checked against a plain model.
TEST(References, RandomSequencesKeepTheContainersInvariants) {
    // A fixed seed makes every run take the same steps, so a failing step number can be
    // reproduced.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat with short periods, so they are dropped;
        // 15 higher bits remain, giving 0 to 32767.
        return (seed >> 16) & 0x7FFF;
    };
    TestObject objects[8];
    std::vector<std::unique_ptr<VqObjRef>> references(16);
    for (auto& r : references)
        r = std::make_unique<VqObjRef>();
    // Declared after the references, so it is destroyed before them, possibly while some still
    // wait in it.
    VqObjectContainer container;
    std::vector<VqObject*> model(40, nullptr);
    for (int step = 0; step < 3000; ++step) {
        ArchiveId id = static_cast<ArchiveId>(next() % 40);
        VqObjRef& reference = *references[next() % 16];
        switch (next() % 5) {
        case 0: {
            VqObject* object = &objects[next() % 8];
            container.EnterObject(id, object);
            // The model keeps the first object given for an id, matching the rule that a filled
            // entry ignores later ones.
            if (!model[id])
                model[id] = object;
            break;
        }
        case 1:
            reference.LeaveResolver();
            reference.SetId(id);
            container.AddWaiting(id, &reference);
            break;
        case 2:
            reference.LeaveResolver();
            break;
        case 3:
            // Resolving changes references and not entries, so the model stays as it is.
            container.ResolveAll(next() % 2);
            break;
        case 4:
            // Emptying happens in about one step in 250, which lets entries and waiting references
            // build up in between.
            if (next() % 50 == 0) {
                container.DeleteAll();
                std::fill(model.begin(), model.end(), nullptr);
            }
            break;
        }
        ASSERT_EQ(nullptr, container.CheckInvariants()) << "step " << step;
        // All 40 ids are looked up, including those past the container's current end, where null
        // is expected.
        for (ArchiveId i = 0; i < 40; ++i)
            ASSERT_EQ(model[i], container.Lookup(i)) << "step " << step << " id " << i;
    }
}

} // namespace
