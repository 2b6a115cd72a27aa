// Destructors and clean-up paths of the foundation under a heap that refuses everything: none
// may ask for memory (a refusal there could only be raised out of a destructor, which ends the
// process) and none may raise.
#include "refused_heap.h"
#include "vq_alloc.h"
#include "vq_archive.h"
#include "vq_blocking_stream_surrogate.h"
#include "vq_class_info.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_id_map.h"
#include "vq_map_ptr_to_ptr.h"
#include "vq_memory_stream.h"
#include "vq_object_container.h"
#include "vq_ptr_array.h"
#include "vq_ptr_list.h"
#include "vq_stream_complex.h"
#include "vq_stream_surrogate.h"
#include "vq_string.h"
#include "vq_string_list.h"
#include "vq_sub_stream.h"
#include "vq_t_list.h"
#include "vq_temp_file_stream.h"
#include "vq_unknown_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Owned = std::unique_ptr<VqExceptionAware>;

// A new stream holding the given number of bytes. It comes back as a raw pointer, for the caller
// to hand to a container or wrap in a smart pointer.
VqMemoryStream* StreamOf(size_t bytes) {
    auto* stream = new VqMemoryStream();
    std::vector<char> fill(bytes, 'x');
    stream->Write(fill.data(), static_cast<uint32_t>(fill.size()));
    return stream;
}

TEST(Teardown, NoDestructorAsksForMemory) {
    // Objects that references wait for outlive the containers under test.
    std::vector<std::unique_ptr<VqObjRef>> waiting;
    // Each case is a function, not a finished object, so that the loop builds it with the heap
    // working and only its destruction meets the refusals.
    const struct {
        const char* what;
        std::function<Owned()> make;
    } cases[] = {
        {"pointer list",
         [] {
             // The element stored is the address of a local that is gone once the lambda returns.
             // It is a mere value, so the list's destructor must not look through it.
             auto list = std::make_unique<VqPtrList>(10);
             for (int i = 0; i < 55; ++i)
                 list->Append(&list);
             return Owned(std::move(list));
         }},
        {"pointer array",
         [] {
             auto array = std::make_unique<VqPtrArray>(3, 7);
             for (size_t i = 0; i < 25; ++i)
                 array->PutAt(i, &array);
             return Owned(std::move(array));
         }},
        {"word array",
         [] {
             auto array = std::make_unique<VqDWordArray>();
             // Puts a value at index 40 of an array that has received nothing at 0 to 39.
             array->PutAt(40, 7);
             return Owned(std::move(array));
         }},
        {"string", [] { return Owned(std::make_unique<VqString>("a string of some length")); }},
        {"string list",
         [] {
             auto list = std::make_unique<VqStringList>(4);
             for (int i = 0; i < 21; ++i)
                 list->Append("text");
             return Owned(std::move(list));
         }},
        {"pointer map",
         [] {
             auto map = std::make_unique<VqMapPtrToPtr>(8);
             // Static, so that the keys still exist when the map is destroyed, after the lambda
             // has returned. Their addresses differ, which gives 300 separate entries.
             static int keys[300];
             for (int& key : keys)
                 map->SetAt(&key, &key);
             return Owned(std::move(map));
         }},
        {"id map",
         [] {
             auto map = std::make_unique<VqIdMap>();
             // Multiplying by 7 spreads the keys with gaps, from 0 to 2093.
             for (uint32_t key = 0; key < 300; ++key)
                 map->Put(key * 7, key);
             return Owned(std::move(map));
         }},
        {"object container",
         [&waiting] {
             auto container = std::make_unique<VqObjectContainer>();
             // Static for the same reason as the map's keys: the container holds plain pointers to
             // these objects until its destructor runs.
             static VqUnknownObject objects[12];
             // Only the even ids from 0 to 22 are entered, so among the references to ids 0 to 29
             // some name an entered object and others name none.
             for (int i = 0; i < 12; ++i)
                 container->EnterObject(i * 2, &objects[i]);
             for (int i = 0; i < 30; ++i) {
                 // Ownership stays with the outer vector; the container gets the bare pointer, so
                 // it is destroyed while the references still live.
                 waiting.push_back(std::make_unique<VqObjRef>());
                 waiting.back()->SetId(i);
                 container->AddWaiting(i, waiting.back().get());
             }
             return Owned(std::move(container));
         }},
        {"memory stream", [] { return Owned(StreamOf(70000)); }},
        {"stream complex",
         [] {
             // The indexes leave gaps, so the destructor has to cope with empty places between
             // streams.
             auto set = std::make_unique<VqStreamComplex>();
             for (int32_t index : {0, 5, 9, 23})
                 set->Put(StreamOf(10), index);
             return Owned(std::move(set));
         }},
        {"shared stream", [] { return Owned(std::make_unique<VqSharedStream>(StreamOf(10), 3)); }},
        {"sub-stream",
         [] {
             // Must outlive the sub-stream, which is destroyed only after the lambda has returned;
             // hence static.
             static VqMemoryStream target;
             return Owned(std::make_unique<VqSubStream>(&target, 0, 10, 1));
         }},
        {"blocking surrogate", [] { return Owned(std::make_unique<VqBlockingStreamSurrogate>()); }},
        {"archive",
         [] {
             // Static, as the archive's destructor runs after the lambda is left and its target
             // must still be there.
             static VqMemoryStream target;
             return Owned(std::make_unique<VqArchive>(&target, 0, VqArchive::kDocument));
         }},
        {"temporary file stream",
         [] {
             // The stream is made through the class registry by its id, which yields a VqObject;
             // the cast gives access to Write, so the stream has content when it is destroyed.
             uint16_t version = 0;
             VqObject* made =
                 ClassInfo::CreateObject(ClassKey(VqTempFileStream::kClassId), &version);
             static_cast<VqStream*>(made)->Write("abc", 3);
             return Owned(made);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built outside the refusing call below, so requests made by the construction are not
        // counted.
        Owned object = c.make();
        ASSERT_NE(nullptr, object);
        // The explicit reset runs the destructor inside the refusing call; left to the end of the
        // scope, it would run with the heap working again and prove nothing.
        EXPECT_EQ(0u, RequestsWhileRefused([&] { object.reset(); }));
    }
    // The container is gone by now, so a resolver still set here would be a pointer to a destroyed
    // object.
    for (const auto& reference : waiting)
        EXPECT_EQ(nullptr, reference->GetResolver());
}

TEST(Teardown, CleanUpPathsAskForNoMemory) {
    // The steps share one signature so that a single loop can run them; each uses just the object
    // it is about.
    const struct {
        const char* what;
        std::function<void(VqStreamComplex&, VqMemoryStream&, VqPtrList&)> step;
    } cases[] = {
        {"emptying a stream complex",
         [](VqStreamComplex& set, VqMemoryStream&, VqPtrList&) { set.RemoveAll(); }},
        {"removing one stream",
         [](VqStreamComplex& set, VqMemoryStream&, VqPtrList&) { set.Remove(5); }},
        {"freeing a stream's contents",
         [](VqStreamComplex&, VqMemoryStream& stream, VqPtrList&) { stream.FreeContents(); }},
        {"shortening a stream",
         [](VqStreamComplex&, VqMemoryStream& stream, VqPtrList&) { stream.SetLength(0); }},
        {"emptying a list",
         [](VqStreamComplex&, VqMemoryStream&, VqPtrList& list) { list.RemoveAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set, stream and list are made afresh for each case, as a step empties or shortens what
        // it is given.
        VqStreamComplex set;
        for (int32_t index : {0, 5, 9})
            set.Put(StreamOf(10), index);
        std::unique_ptr<VqMemoryStream> stream(StreamOf(5000));
        VqPtrList list(4);
        for (int i = 0; i < 9; ++i)
            list.Append(&list);
        EXPECT_EQ(0u, RequestsWhileRefused([&] { c.step(set, *stream, list); }));
        // Asked after each case: the set must be consistent whether the step emptied it, took one
        // stream out or did not touch it.
        EXPECT_EQ(nullptr, set.CheckInvariants());
    }
}

} // namespace
