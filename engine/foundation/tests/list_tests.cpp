/*
 * Checks the pointer list, its typed form, the string list and their iterators by editing a list
 * and comparing what a walk yields with the expected values. Most cases store small integers cast
 * to pointers, so the contents read as plain numbers. The recurring subject is a cursor whose
 * element disappears: it has to remember its neighbours, follow further removals, and answer null
 * once the list is cleared or destroyed. An allocation hook, installed around selected steps,
 * counts or refuses heap requests. The randomized case at the end of the pointer list tests
 * repeats the same rules against a std::list model.
 */
#include "vq_alloc.h"
#include "vq_exception.h"
#include "vq_ptr_list.h"
#include "vq_ptr_list_iterator.h"
#include "vq_string_list.h"
#include "vq_string_list_iterator.h"
#include "vq_t_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The result is a number in pointer form that must not be dereferenced, so lists filled through P
// are emptied with the Remove calls and not with FreeAll or DeleteAll.
void* P(uintptr_t n) {
    return reinterpret_cast<void*>(n);
}
uintptr_t N(void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Follows the raw next links from the head instead of using an iterator, so the check does not
// depend on the cursor code under test.
std::vector<uintptr_t> Contents(const VqPtrList& list) {
    std::vector<uintptr_t> out;
    for (VqPtrListNode* node = list.GetHead(); node; node = node->next)
        out.push_back(N(node->data));
    return out;
}

// Appends 1 to n without clearing first; on an empty list value v therefore sits at index v - 1.
void Fill(VqPtrList& list, int n) {
    for (int i = 1; i <= n; ++i)
        list.Append(P(i));
}

// The list grows as 2; 1 2; 1 2 4; 1 2 3 4; and the two calls with a null node then add the ends.
TEST(PtrList, InsertionsPlaceElementsWhereAsked) {
    VqPtrList list(3);
    VqPtrListNode* two = list.Append(P(2));
    list.Prepend(P(1));
    VqPtrListNode* four = list.InsertAfterNode(two, P(4));
    list.InsertBeforeNode(four, P(3));
    // A null node stands for the list's edge: inserting after it appends 5, inserting before it
    // prepends 0. P(0) is itself a null pointer, so this also shows that null data counts as an
    // element.
    list.InsertAfterNode(nullptr, P(5));
    list.InsertBeforeNode(nullptr, P(0));
    EXPECT_EQ(Contents(list), (std::vector<uintptr_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(list.GetCount(), 6u);
    EXPECT_EQ(N(list.NodeAtIndex(3)->data), 3u);
    EXPECT_EQ(list.NodeAtIndex(6), nullptr);
    EXPECT_EQ(list.CheckInvariants(), nullptr);
}

TEST(PtrList, RemovalsAnswerDataAndIgnoreAbsentElements) {
    VqPtrList list(2);
    EXPECT_EQ(list.RemoveFirst(), nullptr);
    EXPECT_EQ(list.RemoveLast(), nullptr);
    list.Append(P(7));
    list.Append(P(8));
    list.Append(P(7));
    list.Append(P(9));
    list.Remove(P(42));
    list.Remove(P(7)); // the first 7 only
    EXPECT_EQ(Contents(list), (std::vector<uintptr_t>{8, 7, 9}));
    // After the first 7 is gone the list is 8 7 9, so the remaining 7 is at index 1.
    EXPECT_EQ(list.FindNode(P(7)), list.NodeAtIndex(1));
    // The search begins behind the given node: index 1 holds a 7 itself, yet only 9 is examined
    // and the answer is null.
    EXPECT_EQ(list.FindNode(P(7), list.NodeAtIndex(1)), nullptr);
    EXPECT_EQ(N(list.RemoveFirst()), 8u);
    EXPECT_EQ(N(list.RemoveLast()), 9u);
    EXPECT_EQ(list.CheckInvariants(), nullptr);
}

struct WalkCase {
    const char* name;
    std::vector<int> removeAtThree; // elements removed when the walk stands on 3
    bool clear;                     // RemoveAll when the walk stands on 3
    std::vector<uintptr_t> rest;    // what Next yields afterwards
};

// Removing the current element leaves the cursor between its old neighbours. With {3, 4}, removing
// 3 saves 4 as the next element, and removing 4 must then advance that to 5, so Next yields 5 and
// 6.
TEST(PtrListIterator, WalksSurviveRemovalsAndClears) {
    const WalkCase cases[] = {
        {"removing the current element", {3}, false, {4, 5, 6}},
        {"removing the current and the next", {3, 4}, false, {5, 6}},
        {"removing the next first, then the current", {4, 3}, false, {5, 6}},
        {"removing the next two and the current", {3, 4, 5}, false, {6}},
        {"removing an earlier element", {1}, false, {4, 5, 6}},
        {"removing the tail while standing on it", {3, 4, 5, 6}, false, {}},
        {"RemoveAll during the walk", {}, true, {}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        VqPtrList list(4);
        Fill(list, 6);
        VqPtrListIterator it(list);
        ASSERT_EQ(N(it.First()), 1u);
        ASSERT_EQ(N(it.Next()), 2u);
        ASSERT_EQ(N(it.Next()), 3u);
        for (int r : c.removeAtThree)
            list.Remove(P(r));
        if (c.clear)
            list.RemoveAll();
        // Reused nodes must not mislead the cursor.
        if (!c.clear)
            list.Append(P(99)), list.RemoveLast();
        std::vector<uintptr_t> rest;
        // Null ends the walk, which works here because the values start at 1 and none of them is a
        // null pointer.
        while (void* p = it.Next())
            rest.push_back(N(p));
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(list.CheckInvariants(), nullptr);
    }
}

// The backward counterpart: the cursor stands on 4, removing 4 saves 3 as the previous element,
// and removing 3 moves that on to 2.
TEST(PtrListIterator, PreviousAfterRemovalGoesToTheNeighbourBefore) {
    VqPtrList list(10);
    Fill(list, 5);
    VqPtrListIterator it(list);
    it.Last();
    EXPECT_EQ(N(it.Previous()), 4u);
    list.Remove(P(4));
    list.Remove(P(3));
    EXPECT_EQ(N(it.Previous()), 2u);
    EXPECT_EQ(N(it.Previous()), 1u);
    EXPECT_EQ(it.Previous(), nullptr);
}

TEST(PtrListIterator, SixtyIteratorsAllSurviveRemovalOfTheirCurrentNode) {
    VqPtrList list(10);
    Fill(list, 70);
    std::vector<std::unique_ptr<VqPtrListIterator>> its;
    for (int i = 0; i < 60; ++i) {
        its.push_back(std::make_unique<VqPtrListIterator>(list));
        its.back()->First();
        for (int k = 0; k < i; ++k)
            its.back()->Next(); // iterator i stands on element i + 1
    }
    // Elements go in ascending order, so a detached cursor's saved successor is itself removed
    // next. Iterator 0 is pushed from 2 to 3 and so on up to 61, the first survivor, where the
    // other iterators end up too.
    for (int i = 0; i < 60; ++i)
        list.Remove(P(i + 1));
    EXPECT_EQ(list.CheckInvariants(), nullptr);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(N(its[i]->Next()), 61u) << "iterator " << i;
    // Destroying iterators out of order keeps the registration chain sound.
    for (int i = 0; i < 60; i += 2)
        its[i].reset();
    EXPECT_EQ(list.CheckInvariants(), nullptr);
}

TEST(PtrListIterator, DestroyingTheListDetachesLiveIterators) {
    auto list = std::make_unique<VqPtrList>(10);
    Fill(*list, 3);
    // One iterator gets positioned and the other stays unpositioned, so detaching is checked for
    // both states.
    VqPtrListIterator a(*list), b(*list);
    a.First();
    list.reset();
    EXPECT_EQ(a.GetList(), nullptr);
    EXPECT_EQ(a.Next(), nullptr);
    EXPECT_EQ(b.First(), nullptr);
    EXPECT_EQ(b.Last(), nullptr);
    // The cast gives the null a list pointer type; an iterator built on no list answers like one
    // whose list has died.
    VqPtrListIterator detached(static_cast<VqPtrList*>(nullptr));
    EXPECT_EQ(detached.First(), nullptr);
} // a and b are destroyed after their list: nothing is touched

// The elements are real heap objects here, because FreeAll releases the memory behind the stored
// pointers as well as the nodes.
TEST(PtrList, FreeAllFreesElementsAllocatedWithNew) {
    VqPtrList list(10);
    for (int16_t code : {3, 8, 10})
        list.Append(new int16_t(code));
    VqPtrListIterator it(list);
    it.First();
    list.FreeAll(); // the allocator's own bookkeeping catches a wrong free
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(list.CheckInvariants(), nullptr);
}

// Counts destructor runs in an int owned by the test, which must outlive every Counted object.
struct Counted : VqExceptionAware {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(PtrList, DeleteAllDeletesEveryElementThroughItsDestructor) {
    int deaths = 0;
    VqPtrList list(10);
    // The list keeps untyped pointers, so the cast settles which address is stored: that of the
    // VqExceptionAware base, whose virtual destructor leads to ~Counted.
    for (int i = 0; i < 5; ++i)
        list.Append(static_cast<VqExceptionAware*>(new Counted(&deaths)));
    list.DeleteAll();
    EXPECT_EQ(deaths, 5);
    // The typed list accepts Counted pointers without a cast; its two deletions bring the total
    // from 5 to 7.
    VqTList<Counted> typed;
    typed.Append(new Counted(&deaths));
    typed.Append(new Counted(&deaths));
    typed.DeleteAll();
    EXPECT_EQ(deaths, 7);
    EXPECT_EQ(typed.GetCount(), 0u);
}

// Two elements fill the first block of a list built with block size 2, so the third Append has to
// ask the heap and meets the refusal.
TEST(PtrList, RefusedBlockRaisesAndLeavesTheListUnchanged) {
    VqPtrList list(2);
    list.Append(P(1));
    list.Append(P(2));
    VqAllocHook hook;
    hook.failAt = 1;
    VqAllocHook::Install(&hook);
    EXPECT_THROW(list.Append(P(3)), VqAllocationException);
    VqAllocHook::Remove();
    EXPECT_EQ(Contents(list), (std::vector<uintptr_t>{1, 2}));
    EXPECT_EQ(list.CheckInvariants(), nullptr);
    // With the hook gone the same Append succeeds, which shows that the failed attempt left the
    // list usable.
    list.Append(P(3));
    EXPECT_EQ(list.GetCount(), 3u);
}

// Fixed blocks of 10 would need 10000 requests for 100000 elements. Staying under 100 requires
// growing blocks, while the second bound caps one block at 64 KiB plus 64 bytes of overhead.
TEST(PtrList, BlocksGrowSoLargeListsTakeFewHeapRequests) {
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    {
        VqPtrList list(10);
        Fill(list, 100000);
    }
    VqAllocHook::Remove();
    EXPECT_LT(hook.requests, 100u);
    EXPECT_LE(hook.largest, 64u * 1024u + 64u);
}

// An emptied list hands its nodes out again: refilling it asks the heap for nothing, and the
// positions it answers stay valid, in order, through removals and reuse.
TEST(PtrList, AListEmptiedAndFilledAgainReusesItsNodesAndKeepsPositions) {
    // Captureless lambdas convert to this plain function pointer, so each way of emptying the list
    // is one table row.
    struct Case {
        const char* name;
        void (*empty)(VqPtrList&);
    };
    const Case cases[] = {
        {"RemoveAll", [](VqPtrList& list) { list.RemoveAll(); }},
        {"RemoveFirst to the end",
         [](VqPtrList& list) {
             while (list.RemoveFirst()) {
             }
         }},
        {"RemoveLast to the end",
         [](VqPtrList& list) {
             while (list.RemoveLast()) {
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqPtrList list(10);
        std::vector<VqPtrListNode*> first;
        for (int i = 1; i <= 1000; ++i)
            first.push_back(list.Append(P(i)));
        c.empty(list);
        ASSERT_EQ(list.CheckInvariants(), nullptr);

        std::vector<VqPtrListNode*> again;
        // Reserved before the hook goes in, so the vector does not allocate inside the measured
        // loop.
        again.reserve(1000);
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        for (int i = 1; i <= 1000; ++i)
            again.push_back(list.Append(P(i)));
        VqAllocHook::Remove();
        EXPECT_EQ(hook.requests, 0u);
        // The order in which freed nodes come back is not part of the contract, so sorted copies
        // are compared and the original order is kept for the index checks below.
        std::vector<VqPtrListNode*> a = first, b = again;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "the same nodes come back";

        // Every third element goes, new ones take their nodes; the others keep theirs.
        for (int i = 0; i < 1000; i += 3)
            list.RemoveNode(again[i]);
        // Indexes 0, 3, ... 999 make 334 removals, and 1001 to 1334 are 334 appends, so the new
        // elements fit exactly into the freed nodes.
        for (int i = 1001; i <= 1334; ++i)
            list.Append(P(i));
        std::vector<uintptr_t> expected;
        for (int i = 0; i < 1000; ++i) {
            if (i % 3 == 0)
                continue;
            // Node i was filled with value i + 1: index 1 must still hold 2, while index 3, which
            // held 4, was removed.
            EXPECT_EQ(N(again[i]->data), uintptr_t(i + 1)) << i;
            expected.push_back(i + 1);
        }
        for (int i = 1001; i <= 1334; ++i)
            expected.push_back(i);
        EXPECT_EQ(Contents(list), expected);
        EXPECT_EQ(list.CheckInvariants(), nullptr);
    }
}

TEST(PtrList, DestroyingTheListGivesEveryBlockBack) {
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    {
        VqPtrList list(10);
        Fill(list, 100000);
        list.RemoveAll();
        Fill(list, 150000);
        // Leaves 10 live elements beside a large number of freed nodes, so the destructor has to
        // return blocks in both conditions.
        while (list.GetCount() > 10)
            list.RemoveFirst();
    }
    VqAllocHook::Remove();
    EXPECT_GT(hook.requests, 0u);
    EXPECT_EQ(hook.releases, hook.requests);
}

// Random edits and walks against a model: a std::list of distinct values, and for each cursor
// the value it stands on, or the neighbours it will move to after its element was removed.
struct ModelCursor {
    // Held by pointer so that a ModelCursor can be moved while the iterator registered with the
    // list keeps its address.
    std::unique_ptr<VqTListIterator<void>> it;
    uintptr_t on = 0; // value of the current element; 0: none
    bool pending = false;
    // Meaningful only while pending is set; 0 means that there is no neighbour on that side.
    uintptr_t savedNext = 0, savedPrevious = 0;
};

// The value v must be in the model, since stepping past end() would be undefined. Returns 0 at
// either edge of the list.
uintptr_t Neighbour(const std::list<uintptr_t>& model, uintptr_t v, bool after) {
    auto pos = std::find(model.begin(), model.end(), v);
    if (after)
        return std::next(pos) == model.end() ? 0 : *std::next(pos);
    return pos == model.begin() ? 0 : *std::prev(pos);
}

TEST(PtrList, RandomSequencesMatchAModel) {
    std::mt19937 rng(12345);
    VqTList<void> list(3);
    std::list<uintptr_t> model;
    std::vector<ModelCursor> cursors(4);
    for (ModelCursor& c : cursors)
        c.it = std::make_unique<VqTListIterator<void>>(list);
    // Starts at 1 because 0 means no element, and no value is used twice, so removing by value
    // hits the same element in list and model.
    uintptr_t fresh = 1;
    // Neighbours are read before v leaves the model. With 1 2 3 4 and a cursor on 2, removing 2
    // saves 1 and 3; removing 3 then changes the saved next to 4.
    auto removeFromModel = [&](uintptr_t v) {
        uintptr_t after = Neighbour(model, v, true), before = Neighbour(model, v, false);
        for (ModelCursor& c : cursors) {
            if (c.pending) {
                if (c.savedNext == v)
                    c.savedNext = after;
                if (c.savedPrevious == v)
                    c.savedPrevious = before;
            } else if (c.on == v) {
                c.pending = true;
                c.on = 0;
                c.savedNext = after;
                c.savedPrevious = before;
            }
        }
        model.remove(v);
    };
    for (int step = 0; step < 20000; ++step) {
        // Of the twelve outcomes 0 to 3 insert, 4 to 6 remove by value, 7 removes the tail, 8
        // clears the list one time in 50, and the rest move a cursor. An empty model always
        // inserts, because the removals need an element to pick.
        unsigned op = rng() % 12;
        if (op < 4 || model.empty()) {
            // Insertions do not touch the cursors. A pending one keeps its saved neighbours even
            // if the new element lands between them, whereas a cursor on an element looks up its
            // neighbour when it moves.
            uintptr_t v = fresh++;
            if (op % 2) {
                list.Append(P(v));
                model.push_back(v);
            } else if (op == 2 && !model.empty()) {
                auto pos = model.begin();
                std::advance(pos, rng() % model.size());
                list.InsertBeforeNode(list.FindNode(P(*pos)), P(v));
                model.insert(pos, v);
            } else {
                list.Prepend(P(v));
                model.push_front(v);
            }
        } else if (op < 7) {
            auto pos = model.begin();
            std::advance(pos, rng() % model.size());
            uintptr_t v = *pos;
            list.Remove(P(v));
            removeFromModel(v);
        } else if (op == 7) {
            uintptr_t v = model.back();
            EXPECT_EQ(N(list.RemoveLast()), v);
            removeFromModel(v);
        } else if (op == 8 && rng() % 50 == 0) {
            list.RemoveAll();
            model.clear();
            // Pending with two zero neighbours models a cleared list: Next and Previous yield
            // nothing, even after new insertions, until the cursor is placed again.
            for (ModelCursor& c : cursors)
                c = ModelCursor{std::move(c.it), 0, true, 0, 0};
        } else {
            ModelCursor& c = cursors[rng() % cursors.size()];
            unsigned move = rng() % 6;
            void* got;
            uintptr_t want;
            if (move == 0) {
                got = c.it->First();
                want = model.empty() ? 0 : model.front();
            } else if (move == 1) {
                got = c.it->Last();
                want = model.empty() ? 0 : model.back();
            } else if (move < 4) {
                got = c.it->Next();
                // A removed element answers from the saved value, a live one from the model, and a
                // cursor that has run off an end stays at 0.
                want = c.pending ? c.savedNext : (c.on ? Neighbour(model, c.on, true) : 0);
            } else {
                got = c.it->Previous();
                want = c.pending ? c.savedPrevious : (c.on ? Neighbour(model, c.on, false) : 0);
            }
            ASSERT_EQ(N(got), want) << "step " << step;
            // The move settles the cursor on the element it returned, so the saved neighbours no
            // longer apply.
            c.on = want;
            c.pending = false;
        }
        if (step % 97 == 0) {
            ASSERT_EQ(list.CheckInvariants(), nullptr) << "step " << step;
        }
        // At most one element is added per step, so this triggers at 301 and trims to 201,
        // removing from the front and thereby exercising cursors that stand there.
        if (model.size() > 300)
            for (int k = 0; k < 100; ++k) {
                uintptr_t v = model.front();
                EXPECT_EQ(N(list.RemoveFirst()), v);
                removeFromModel(v);
            }
    }
    EXPECT_EQ(Contents(list), std::vector<uintptr_t>(model.begin(), model.end()));
    EXPECT_EQ(list.CheckInvariants(), nullptr);
}

// Copies the text out, so the result stays valid after the list changes.
std::vector<std::string> Strings(VqStringList& list) {
    std::vector<std::string> out;
    VqStringListIterator it(list);
    for (VqString* s = it.First(); s; s = it.Next())
        out.push_back(s->Text());
    return out;
}

TEST(StringList, AppendsCopiesAndRemovesAll) {
    VqStringList list(2);
    std::string source = "alpha";
    list.Append(source.c_str());
    // Changing the source after Append proves that the list holds its own copy of the text.
    source[0] = 'X';
    list.Append(VqString("beta"));
    // The cast selects the character pointer form of Append; a null pointer is stored as an empty
    // string.
    list.Append(static_cast<const char*>(nullptr));
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"alpha", "beta", ""}));
    EXPECT_TRUE(list.Remove("beta"));
    EXPECT_FALSE(list.Remove("gamma"));
    EXPECT_EQ(list.CheckInvariants(), nullptr);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(Strings(list), std::vector<std::string>{});
}

TEST(StringListIterator, WalkSurvivesRemovingTheCurrentAndTheNextString) {
    VqStringList list(3);
    for (const char* s : {"a", "b", "c", "d", "e"})
        list.Append(s);
    VqStringListIterator it(list);
    std::vector<std::string> seen;
    for (VqString* s = it.First(); s; s = it.Next()) {
        seen.push_back(s->Text());
        // Once the current node is removed, s must not be read again; its text is already in seen,
        // and the loop's Next call replaces it. The saved next goes from c to d, and f, appended
        // at the tail, is reached after e.
        if (*s == "b") {
            list.RemoveNode(it.CurrentNode()); // the current string
            list.Remove("c");                  // and the one after it
            list.Append("f");                  // reuses a freed node
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "d", "e", "f"}));
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"a", "d", "e", "f"}));
    EXPECT_EQ(list.CheckInvariants(), nullptr);

    // A second cursor, placed on the first string, checks that clearing the list ends its walk.
    VqStringListIterator walker(list);
    walker.First();
    list.RemoveAll();
    EXPECT_EQ(walker.Next(), nullptr);
}

// Both calls must answer null without reaching into the dead list, whether they continue a walk or
// start one.
TEST(StringListIterator, DestroyingTheListDetachesTheIterator) {
    auto list = std::make_unique<VqStringList>(4);
    list->Append("x");
    VqStringListIterator it(*list);
    it.First();
    list.reset();
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.First(), nullptr);
}

} // namespace
