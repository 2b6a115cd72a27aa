// Every export under allocation failure: each call answers its failure value, nothing escapes,
// what was made stays whole, and shutdown gives back every byte. Stale references stay stale.
#include "heap_failure.h"
#include "kit_object.h"
#include "kit_refs.h"
#include "kit_test_util.h"

#include <cstring>
#include <string>

using namespace kittest;

namespace {

// What one run of the script left behind.
struct ScriptRun {
    std::string escaped; // the step an exception came out of; empty when none did
    bool valid = true;   // the objects' invariants held before shutdown
    KitMemGlobals mem{};
};

// Calls every export that allocates, then shuts down with objects, scraps, undo records,
// blocks and shapes still live.
void Script(ScriptRun& run) {
    KitMemGlobals& mem = run.mem;
    KitGlobals g{};
    // Names the group of calls in progress. Most answers go unchecked: after a failure later calls
    // may get zero references, and they too must return without throwing.
    const char* step = "startup";
    try {
        pgMemStartup(&mem, 0);
        pgInit(&g, &mem);
        step = "shapes";
        KitRect rect{0, 0, 200, 300};
        KitRef shape = pgRectToShape(&mem, &rect);
        KitRef obj = pgNew(&g, 0, shape, shape, 0, 0);
        KitRef other = pgNew(&g, 0, 0, 0, 0, 0);
        step = "edits";
        KitRef undo = pgPrepareUndo(obj, KIT_UNDO_TYPING, nullptr);
        pgInsert(obj, "alpha beta\rgamma delta\r", 23, 0, 2, 0, 0);
        // Mode 0 treats the bytes as keys: x and y are typed, 0x08 removes y, then come z and a
        // break, which leaves xz and the break.
        pgInsert(obj, "xy\x08z\r", 5, -1, 0, 0, 0);
        step = "formats";
        KitStyle s = ZeroStyle(), sm = ZeroStyle();
        s.styles[0] = sm.styles[0] = 1;
        select_pair range{2, 9};
        pgSetStyleInfo(obj, &range, &s, &sm, 0);
        KitPar p = ZeroPar(), pm = ZeroPar();
        p.justification = pm.justification = 2;
        pgSetParInfo(obj, &range, &p, &pm, 0);
        KitFont f = ZeroFont(), fm = ZeroFont();
        const char face[] = "Courier New";
        // A length byte leads the name: 11 for Courier New, as sizeof counts the closing zero too.
        // The mask fills its whole name field with 0xFF to select the name.
        f.name[0] = sizeof face - 1;
        std::memcpy(f.name + 1, face, sizeof face - 1);
        std::memset(fm.name, 0xFF, sizeof fm.name);
        pgSetFontInfo(obj, &range, &f, &fm, 0);
        KitTab tab{};
        tab.position = 40;
        pgSetTab(obj, &range, &tab, 0);
        KitStyle gs, gm;
        pgGetStyleInfo(obj, nullptr, &gs, &gm, 0);
        step = "scraps";
        KitRef copy = pgCopy(obj, &range);
        select_pair cutRange{0, 3};
        KitRef cut = pgCut(obj, &cutRange, 1, 0);
        pgPaste(obj, copy, 4, 0, 0);
        pgPaste(other, cut, 0, 1, 0);
        KitRef text = pgCopyText(obj, nullptr, 0);
        KitRef block = pgAllocateNewRef(&mem, 8, 4, 0, 0);
        step = "tab lists";
        KitRef tabs = pgAllocateNewRef(&mem, sizeof(KitTab), 1, 0, 0);
        // The allocation of tabs may be the one that failed, so the pointer is tested before the
        // write, and UnuseMemory pairs with a UseMemory that gave one.
        if (KitTab* t = static_cast<KitTab*>(UseMemory(tabs))) {
            t->position = 72;
            UnuseMemory(tabs);
        }
        pgSetTabList(obj, nullptr, tabs, 0, 0);
        pgGetTabList(obj, &range, tabs, 0, 0);
        step = "sharing";
        KitRef sharer = pgNew(&g, 0, 0, 0, 0, 0);
        pgShareRefs(sharer, obj, 0);
        pgInsert(sharer, "shared", 6, 0, 2, 0, 0);
        pgSetStyleInfo(sharer, nullptr, &s, &sm, 0);
        step = "walk";
        KitStyleWalk walk;
        // A negative answer ends the walk; the bound of 100 ends it even if that answer does not
        // come.
        if (pgPrepareStyleWalk(obj, 0, &walk, 1) == 0)
            for (int i = 0; i < 100 && pgWalkNextStyle(&walk) >= 0; ++i) {
            }
        step = "layout";
        pgPaginateNow(obj, -1, 0);
        KitRect hole{2, 40, 30, 90};
        pgInsertExclusion(obj, &hole, 0, 1, 0);
        pgAttachParExclusion(obj, 12, 1, 0);
        KitRect box{};
        pgTextRect(obj, &range, 0, 0, &box);
        KitPoint point{5, 60};
        pgPtToChar(obj, &point, 0);
        pgDragSelect(obj, &point, 0, 0x02, 0, 0);
        pgScrollToView(obj, 20, 0, 0, 1, 0);
        pgTotalTextHeight(obj, 1);
        step = "undo";
        // Undo hands back a record that reverts it, so the second call redoes the change.
        KitRef redo = pgUndo(obj, undo, 1, 0);
        pgUndo(obj, redo, 1, 0);
        char name[64] = "Arial";
        pgMapFontName(&g, name);
        (void)text;
        (void)block;
        step = "check";
        // The checks may allocate too and must not use up the counted failure. What is left of the
        // count is saved, injection is off while they run, and the rest is set again for shutdown:
        // with 3 left here, the third allocation from then on fails.
        uint64_t left = folio::HeapFailurePending(); // 0 once spent
        folio::FailHeapAllocation(0);
        for (KitRef o : {obj, other, copy, cut, sharer}) {
            if (o == 0)
                continue;
            // A layout cut short by the failure is made whole again by the next query.
            pgTotalTextHeight(o, 1);
            if (!Valid(o) || !pgkit::KitObject::From(o).lines.CheckInvariants())
                run.valid = false;
        }
        folio::FailHeapAllocation(left);
        step = "shutdown";
        pgShutdown(&g);
        pgMemShutdown(&mem);
    } catch (...) {
        run.escaped = step;
        // Injection goes off first, so the cleanup after an exception does not meet a failure of
        // its own.
        folio::FailHeapAllocation(0);
        pgShutdown(&g);
        pgMemShutdown(&mem);
    }
}

// Fails the first allocation in run 1, the second in run 2 and so on, until a run ends with its
// failure still pending, which shows that the script made fewer than n allocations. Were there 50,
// run 51 would be the last.
TEST(AllocationFailure, EveryStepFailsCleanlyAndShutdownFreesEverything) {
    uint64_t n = 1;
    for (;; ++n) {
        ScriptRun run;
        folio::FailHeapAllocation(n);
        Script(run);
        bool hit = folio::HeapFailurePending() == 0;
        folio::FailHeapAllocation(0);
        ASSERT_EQ(run.escaped, "") << "allocation " << n;
        EXPECT_TRUE(run.valid) << "allocation " << n;
        EXPECT_EQ(run.mem.allocatedBytes, 0u) << "allocation " << n;
        EXPECT_EQ(run.mem.liveObjects + run.mem.liveBlocks + run.mem.liveShapes + run.mem.liveUndo,
                  0)
            << "allocation " << n;
        if (!hit)
            break;
    }
    // At least 20 runs must have met their failure; if injection did not reach the kit's
    // allocations, the loop would end at 1.
    EXPECT_GT(n, 20u) << "the script allocates";
}

// A layout that runs out of memory half-way through a paragraph is made whole at the next
// query: the same lines and height as a layout that never failed.
TEST(AllocationFailure, ALayoutCutShortIsMadeWholeAtTheNextQuery) {
    // Three paragraphs of 40 times 20 characters and a break, 2403 in all. On a page 120 wide each
    // wraps into many lines, so a failure can strike in the middle of one.
    std::string text;
    for (int par = 0; par < 3; ++par) {
        for (int i = 0; i < 40; ++i)
            text += "word and more words ";
        text += "\r";
    }
    uint64_t n = 1;
    for (;; ++n) {
        KitMemGlobals mem{};
        KitGlobals g{};
        pgMemStartup(&mem, 0);
        pgInit(&g, &mem);
        KitRect rect{0, 0, 100000, 120};
        KitRef shape = pgRectToShape(&mem, &rect);
        KitRef reference = pgNew(&g, 0, shape, shape, 0, 0);
        KitRef obj = pgNew(&g, 0, shape, shape, 0, 0);
        pgDisposeShape(shape);
        pgInsert(reference, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
        pgInsert(obj, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
        const int32_t whole = pgTotalTextHeight(reference, 1); // obj is not laid out yet
        const int32_t lines = pgNumLines(reference);
        folio::FailHeapAllocation(n);
        // First layout of obj, in which allocation n fails. The answer is dropped; what counts is
        // that the same query gives the full result once allocation works again.
        pgTotalTextHeight(obj, 1);
        const bool hit = folio::HeapFailurePending() == 0;
        folio::FailHeapAllocation(0);
        EXPECT_EQ(pgTotalTextHeight(obj, 1), whole) << "allocation " << n;
        EXPECT_EQ(pgNumLines(obj), lines) << "allocation " << n;
        EXPECT_TRUE(pgkit::KitObject::From(obj).lines.CheckInvariants()) << "allocation " << n;
        pgDispose(obj);
        pgDispose(reference);
        pgShutdown(&g);
        pgMemShutdown(&mem);
        if (!hit || ::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(n, 3u) << "the layout allocates";
}

// The limit grows by an eighth each round, 64, 72, 81, 91 and so on to below 65536, so small
// limits are tried more closely than large ones.
TEST(AllocationFailure, TheMemoryLimitFailsCleanlyAtEverySize) {
    // The same script with the kit's own limit in place of the heap failing.
    for (size_t limit = 64; limit < 64 * 1024; limit += limit / 8) {
        KitMemGlobals mem{};
        KitGlobals g{};
        pgMemStartup(&mem, limit);
        pgInit(&g, &mem);
        KitRef obj = pgNew(&g, 0, 0, 0, 0, 0);
        pgInsert(obj, "alpha beta\rgamma delta\r", 23, 0, 2, 0, 0);
        KitStyle s = ZeroStyle(), sm = ZeroStyle();
        s.styles[1] = sm.styles[1] = 1;
        select_pair range{2, 9};
        pgSetStyleInfo(obj, &range, &s, &sm, 0);
        KitRef undo = pgPrepareUndo(obj, KIT_UNDO_CUT, nullptr);
        KitRef scrap = pgCut(obj, &range, 1, 0);
        pgPaste(obj, scrap, 1, 0, 0);
        pgUndo(obj, undo, 1, 0);
        if (obj != 0) {
            EXPECT_TRUE(Valid(obj)) << limit;
        }
        // Checked before shutdown, while whatever was made still counts against the limit. Under a
        // limit too small for pgNew, obj is 0 and the calls above ran on a zero reference.
        EXPECT_LE(mem.allocatedBytes, limit);
        pgShutdown(&g);
        pgMemShutdown(&mem);
        EXPECT_EQ(mem.allocatedBytes, 0u) << limit;
    }
}

TEST(AllocationFailure, SharingTablesFailsWholeOrNotAtAll) {
    // An empty object whose insertion style is a record its own tables have and the shared
    // tables do not.
    for (uint64_t n = 1;; ++n) {
        KitMemGlobals mem{};
        KitGlobals g{};
        pgMemStartup(&mem, 0);
        pgInit(&g, &mem);
        KitRef source = pgNew(&g, 0, 0, 0, 0, 0);
        KitRef sharer = pgNew(&g, 0, 0, 0, 0, 0);
        KitStyle s = ZeroStyle(), m = ZeroStyle();
        // The fields add up: pass 1 sets styles[0], and by pass 6 styles 0 to 5 are set. This
        // gives sharer style records that the tables of source lack.
        for (int i = 0; i < 6; ++i) {
            s.styles[i] = m.styles[i] = 1;
            pgSetStyleInfo(sharer, nullptr, &s, &m, 0);
        }
        folio::FailHeapAllocation(n);
        // Either answer is accepted, as n decides whether sharing succeeds. The object must be
        // valid in both cases, and the insert that follows uses the insertion style, so an index
        // left over from the other tables would show there.
        int32_t shared = pgShareRefs(sharer, source, 0);
        bool hit = folio::HeapFailurePending() == 0;
        folio::FailHeapAllocation(0);
        EXPECT_TRUE(Valid(sharer)) << "allocation " << n << ", answer " << shared;
        EXPECT_NE(pgInsert(sharer, "abc", 3, 0, 2, 0, 0), 0) << "allocation " << n;
        EXPECT_TRUE(Valid(sharer)) << "allocation " << n;
        pgShutdown(&g);
        pgMemShutdown(&mem);
        EXPECT_EQ(mem.allocatedBytes, 0u);
        if (!hit)
            break;
    }
}

// Dispose, then reuse the table this many times: the disposed reference must stay refused.
constexpr int kCycles = 100000;

TEST(StaleReferences, StayRefusedThroughManyReusesOfTheKit) {
    KitMemGlobals mem{};
    pgMemStartup(&mem, 0);
    KitRef old = pgAllocateNewRef(&mem, 4, 1, 0, 0);
    ASSERT_NE(old, 0u);
    DisposeMemory(old);
    // One reference is alive at a time, so its place in the table can be used again and again. The
    // number given out must still differ from old, and old must read as size 0.
    for (int i = 0; i < kCycles; ++i) {
        KitRef ref = pgAllocateNewRef(&mem, 4, 1, 0, 0);
        ASSERT_NE(ref, old) << "cycle " << i;
        ASSERT_EQ(GetMemorySize(old), 0) << "cycle " << i;
        DisposeMemory(ref);
    }
    EXPECT_EQ(UseMemory(old), nullptr);
    pgMemShutdown(&mem);
}

// A payload that counts its own destruction.
struct Counted : pgkit::KitHeld {
    int* destroyed;
    explicit Counted(int* d) : destroyed(d) {}
    void DestroySelf() noexcept override {
        // The counter lies outside the payload and outlives the delete. Since the payload deletes
        // itself, it must be made with new.
        ++*destroyed;
        delete this;
    }
};

TEST(StaleReferences, StayRefusedWithThirtyTwoBitReferences) {
    for (unsigned bits : {32u, 64u}) {
        pgkit::RefTable table(bits);
        int destroyed = 0;
        auto add = [&] {
            return table.Register(nullptr, pgkit::RefKind::Block, new Counted(&destroyed));
        };
        auto drop = [&](KitRef ref) {
            // The payload is fetched before Release, after which the reference finds nothing.
            // Release leaves the payload alone, so destroying it falls to the caller.
            pgkit::KitHeld* held = table.Find(ref)->held;
            table.Release(ref);
            held->DestroySelf();
        };
        KitRef keep = add(); // another owner's block
        KitRef old = add();
        drop(old);
        for (int i = 0; i < kCycles; ++i) {
            KitRef ref = add();
            ASSERT_LE(uint64_t{ref}, bits == 32 ? uint64_t{UINT32_MAX} : UINT64_MAX);
            ASSERT_EQ(table.Find(old), nullptr) << bits << " bits, cycle " << i;
            drop(ref);
        }
        EXPECT_NE(table.Find(keep), nullptr);
        // 100000 cycles in fewer than 1000 slots mean that a slot serves more than 100 times on
        // average.
        EXPECT_LT(table.SlotCount(), 1000u) << bits << ": spent slots are few";
        drop(keep);
        EXPECT_EQ(destroyed, kCycles + 2);
    }
}

TEST(StaleReferences, FreedSlotsComeBackOldestFirst) {
    pgkit::RefTable table(32);
    int destroyed = 0;
    KitRef refs[4];
    for (KitRef& r : refs)
        r = table.Register(nullptr, pgkit::RefKind::Block, new Counted(&destroyed));
    for (KitRef r : refs) {
        pgkit::KitHeld* held = table.Find(r)->held;
        table.Release(r);
        held->DestroySelf();
    }
    for (KitRef r : refs) {
        // The released slots form a queue. Releasing the new reference puts its slot at the end,
        // so the next pass gets the slot of the next r and not the one just freed.
        KitRef again = table.Register(nullptr, pgkit::RefKind::Block, new Counted(&destroyed));
        // The low 22 bits name the slot and the rest tells its uses apart: the same slot comes
        // back under a different reference, and the old one finds nothing.
        EXPECT_EQ(again & 0x3FFFFF, r & 0x3FFFFF) << "the slot released first comes back first";
        EXPECT_NE(again, r);
        EXPECT_EQ(table.Find(r), nullptr);
        pgkit::KitHeld* held = table.Find(again)->held;
        table.Release(again);
        held->DestroySelf();
    }
    EXPECT_EQ(destroyed, 8);
}

} // namespace
